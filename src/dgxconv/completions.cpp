#include "dgxconv/completions.h"

#include <algorithm>

#include "dgxconv/command_line.h"

namespace dgxconv {

namespace {

using Value = CompletedOption::Value;

// The value an option takes, from the type name its validator gives: "TEXT:{bw640,color320}",
// "TEXT:FILE", "TEXT:DIR", "UINT:N". A flag expects no value, though CLI11 gives it a type size of 1.
void read_value(const CLI::Option& option, CompletedOption& completed) {
  if (option.get_expected_max() == 0) return;
  const std::string type = option.get_type_name();
  const size_t open = type.find('{');
  if (open != std::string::npos) {
    completed.value = Value::choice;
    std::string list = type.substr(open + 1, type.find('}', open) - open - 1);
    for (size_t start = 0; start <= list.size();) {
      size_t comma = std::min(list.find(',', start), list.size());
      completed.choices.push_back(list.substr(start, comma - start));
      start = comma + 1;
    }
  } else if (type.ends_with("DIR")) {
    completed.value = Value::folder;
  } else if (type.ends_with("FILE")) {
    completed.value = Value::file;
  } else {
    completed.value = Value::number;
  }
}

std::vector<std::string> names_of(const CLI::Option& option) {
  std::vector<std::string> names;
  for (const std::string& name : option.get_snames()) names.push_back("-" + name);
  for (const std::string& name : option.get_lnames()) names.push_back("--" + name);
  return names;
}

std::vector<CompletedOption> options_of(const CLI::App& app) {
  std::vector<CompletedOption> options;
  for (const CLI::Option* option : app.get_options()) {
    if (!option->nonpositional()) continue;
    CompletedOption completed{names_of(*option), option->get_description()};
    read_value(*option, completed);
    for (const CLI::Option* other : option->get_excludes()) {
      std::vector<std::string> names = names_of(*other);
      completed.excluded.insert(completed.excluded.end(), names.begin(), names.end());
    }
    options.push_back(std::move(completed));
  }
  return options;
}

std::string lower(std::string text) {
  for (char& c : text) c = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
  return text;
}

std::string joined(const std::vector<std::string>& words, const std::string& between = " ") {
  std::string text;
  for (const std::string& word : words) text += (text.empty() ? "" : between) + word;
  return text;
}

// Text between single quotes in a shell script: a quote closes, is given escaped, and reopens.
std::string single_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> every_name(const std::vector<CompletedOption>& options) {
  std::vector<std::string> names;
  for (const CompletedOption& option : options) names.insert(names.end(), option.names.begin(), option.names.end());
  return names;
}

constexpr const char* kMadeBy = "made from its command line by dgxconv-completions: do not edit";

// bash: the words of the option before the one completed, then options, then input files.
std::string bash_command_case(const CompletedCommand& command) {
  std::string text = "    " + command.name + ")\n      case $previous in\n";
  for (const CompletedOption& option : command.options) {
    if (option.value == Value::none) continue;
    text += "        " + joined(option.names, "|") + ")\n          ";
    switch (option.value) {
      case Value::choice: text += "COMPREPLY=($(compgen -W \"" + joined(option.choices) + "\" -- \"$current\"))"; break;
      case Value::file:
        text += "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -f -- \"$current\")";
        break;
      case Value::folder:
        text += "compopt -o filenames 2>/dev/null; mapfile -t COMPREPLY < <(compgen -d -- \"$current\")";
        break;
      case Value::number:
      case Value::none: text += ":"; break;
    }
    text += "\n          return ;;\n";
  }
  text += "      esac\n";
  text += "      if [[ $current == -* ]]; then\n        COMPREPLY=($(compgen -W \"" +
          joined(every_name(command.options)) + "\" -- \"$current\"))\n      else\n        _" +
          std::string("dgxconv_inputs \"$current\" ") + joined(command.input_extensions) + "\n      fi ;;\n";
  return text;
}

std::string zsh_escaped(const std::string& text) {
  std::string escaped;
  for (char c : text) {
    if (c == '[' || c == ']' || c == ':' || c == '\\') escaped += '\\';
    escaped += c;
  }
  return escaped;
}

// One _arguments form per option: '(excluded)'{-o,--output}'[description]:value:action'.
std::string zsh_option_form(const CompletedOption& option) {
  std::vector<std::string> excluded = option.names;
  excluded.insert(excluded.end(), option.excluded.begin(), option.excluded.end());
  const bool ends_run = std::find(option.names.begin(), option.names.end(), "--help") != option.names.end() ||
                        std::find(option.names.begin(), option.names.end(), "--version") != option.names.end();
  std::string form = single_quoted("(" + (ends_run ? std::string("- *") : joined(excluded)) + ")");
  form += option.names.size() == 1 ? option.names.front() : "{" + joined(option.names, ",") + "}";
  std::string rest = "[" + zsh_escaped(option.description) + "]";
  switch (option.value) {
    case Value::none: break;
    case Value::choice: rest += ":value:(" + joined(option.choices) + ")"; break;
    case Value::file: rest += ":file:_files"; break;
    case Value::folder: rest += ":folder:_files -/"; break;
    case Value::number: rest += ":number: "; break;
  }
  return form + single_quoted(rest);
}

std::string zsh_inputs_form(const CompletedCommand& command) {
  const std::string pattern = command.input_extensions.size() == 1 ? command.input_extensions.front()
                                                                   : "(" + joined(command.input_extensions, "|") + ")";
  return single_quoted("*:input file:_files -g \"*.(#i)" + pattern + "(-.)\"");
}

std::string fish_quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "'";
}

std::string fish_names(const CompletedOption& option) {
  std::string text;
  for (const std::string& name : option.names) {
    text += name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1);
  }
  return text;
}

std::string fish_option(const std::string& condition, const CompletedOption& option) {
  std::string line = "complete -c dgxconv -n " + fish_quoted(condition) + fish_names(option);
  switch (option.value) {
    case Value::none: break;
    case Value::choice: line += " -x -a " + fish_quoted(joined(option.choices)); break;
    case Value::file: line += " -r -F"; break;
    case Value::folder: line += " -x -a '(__fish_complete_directories (commandline -ct))'"; break;
    case Value::number: line += " -x"; break;
  }
  return line + " -d " + fish_quoted(option.description) + "\n";
}

}  // namespace

CompletedProgram completed_program(const CLI::App& app) {
  CompletedProgram program{app.get_name(), options_of(app), {}};
  for (const CLI::App* command : app.get_subcommands({})) {
    CompletedCommand completed{command->get_name(), command->get_description(), options_of(*command), {}};
    for (const std::string& extension : input_extensions(*command))
      completed.input_extensions.push_back(lower(extension.substr(1)));
    program.commands.push_back(std::move(completed));
  }
  return program;
}

std::string bash_completion(const CompletedProgram& program) {
  std::vector<std::string> commands;
  for (const CompletedCommand& command : program.commands) commands.push_back(command.name);
  std::string text = "# bash completion for dgxconv, " + std::string(kMadeBy) + "\n\n";
  text +=
      "# Folders, and the files whose names end in one of the extensions given (case ignored).\n"
      "_dgxconv_inputs() {\n"
      "  local current=$1 name extension\n"
      "  shift\n"
      "  compopt -o filenames 2>/dev/null\n"
      "  while IFS= read -r name; do\n"
      "    if [[ -d $name ]]; then\n"
      "      COMPREPLY+=(\"$name\")\n"
      "      continue\n"
      "    fi\n"
      "    for extension; do\n"
      "      if [[ ${name,,} == *.\"$extension\" ]]; then\n"
      "        COMPREPLY+=(\"$name\")\n"
      "        break\n"
      "      fi\n"
      "    done\n"
      "  done < <(compgen -f -- \"$current\")\n"
      "}\n\n"
      "_dgxconv() {\n"
      "  local current=${COMP_WORDS[COMP_CWORD]} previous=${COMP_WORDS[COMP_CWORD - 1]} command='' i\n"
      "  # --type=bw640 is three words where '=' breaks words.\n"
      "  if [[ $current == = ]]; then\n"
      "    current=''\n"
      "  elif [[ $previous == = ]] && ((COMP_CWORD > 1)); then\n"
      "    previous=${COMP_WORDS[COMP_CWORD - 2]}\n"
      "  fi\n"
      "  COMPREPLY=()\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    case ${COMP_WORDS[i]} in\n"
      "      " +
      joined(commands, "|") +
      ")\n"
      "        command=${COMP_WORDS[i]}\n"
      "        break ;;\n"
      "    esac\n"
      "  done\n"
      "  case $command in\n"
      "    '')\n"
      "      if [[ $current == -* ]]; then\n"
      "        COMPREPLY=($(compgen -W \"" +
      joined(every_name(program.options)) +
      "\" -- \"$current\"))\n"
      "      else\n"
      "        COMPREPLY=($(compgen -W \"" +
      joined(commands) +
      "\" -- \"$current\"))\n"
      "      fi ;;\n";
  for (const CompletedCommand& command : program.commands) text += bash_command_case(command);
  text += "  esac\n}\n\ncomplete -F _dgxconv dgxconv\n";
  return text;
}

std::string zsh_completion(const CompletedProgram& program) {
  std::string text = "#compdef dgxconv\n# zsh completion for dgxconv, " + std::string(kMadeBy) + "\n\n_dgxconv() {\n";
  text += "  local curcontext=$curcontext state line\n  typeset -A opt_args\n  _arguments -C";
  for (const CompletedOption& option : program.options) text += " \\\n    " + zsh_option_form(option);
  text += " \\\n    '1: :->command' \\\n    '*:: :->argument' && return\n";
  text += "  case $state in\n    command)\n      local -a commands=(\n";
  for (const CompletedCommand& command : program.commands)
    text += "        " + single_quoted(command.name + ":" + command.description) + "\n";
  text += "      )\n      _describe -t commands 'dgxconv subcommand' commands ;;\n";
  text += "    argument)\n      curcontext=${curcontext%:*:*}:dgxconv-$line[1]:\n      case $line[1] in\n";
  for (const CompletedCommand& command : program.commands) {
    text += "        " + command.name + ")\n          _arguments";
    for (const CompletedOption& option : command.options) text += " \\\n            " + zsh_option_form(option);
    text += " \\\n            " + zsh_inputs_form(command) + " ;;\n";
  }
  text += "      esac ;;\n  esac\n}\n\n_dgxconv \"$@\"\n";
  return text;
}

std::string fish_completion(const CompletedProgram& program) {
  std::string text = "# fish completion for dgxconv, " + std::string(kMadeBy) + "\n\n";
  text +=
      "# Folders, and the files whose names end in one of the extensions given (case ignored).\n"
      "function __dgxconv_inputs\n"
      "    set -l token (commandline -ct)\n"
      "    for path in $token*\n"
      "        if test -d $path\n"
      "            printf '%s/\\n' $path\n"
      "        else if string match -qri -- '\\.('(string join '|' -- $argv)')$' $path\n"
      "            printf '%s\\n' $path\n"
      "        end\n"
      "    end\n"
      "end\n\n"
      "complete -c dgxconv -f\n";
  for (const CompletedOption& option : program.options) text += fish_option("__fish_use_subcommand", option);
  for (const CompletedCommand& command : program.commands) {
    text += "complete -c dgxconv -n __fish_use_subcommand -a " + command.name + " -d " +
            fish_quoted(command.description) + "\n";
  }
  for (const CompletedCommand& command : program.commands) {
    const std::string condition = "__fish_seen_subcommand_from " + command.name;
    text += "\n";
    for (const CompletedOption& option : command.options) text += fish_option(condition, option);
    text += "complete -c dgxconv -n " + fish_quoted(condition) + " -a " +
            fish_quoted("(__dgxconv_inputs " + joined(command.input_extensions) + ")") + "\n";
  }
  return text;
}

}  // namespace dgxconv
