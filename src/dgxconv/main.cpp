// dgxconv: converts drawings to PCX and PNG and those images to drawings in batches, with TRAXIM's
// exact output, tells what files are and shows them in the terminal.
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "dgxconv/batch.h"
#include "dgxconv/command_line.h"
#include "dgxconv/host_files.h"
#include "dgxconv/info.h"
#include "dgxconv/show_program.h"
#include "host_files/standard_descriptors.h"

namespace {

// Kept apart from 1, which reports files that failed, so that a script can tell a mistyped command
// from a bad input.
constexpr int kUsageError = 2;
constexpr const char* kMoreInformation = "dgxconv: Run with --help for more information.\n";

std::string subcommand_list(CLI::App& app);

CLI::App* subcommand_named(CLI::App& app, const std::string& word) {
  // With an empty filter get_subcommands returns every subcommand defined; without an argument it
  // returns only those parsed.
  for (CLI::App* command : app.get_subcommands({})) {
    if (command->check_name(word)) return command;
  }
  return nullptr;
}

// What is wrong with the words before the subcommand, where CLI11 would say only that one is
// required, or list an option there among arguments it did not expect (in reverse order):
// the first word that is neither the subcommand nor dgxconv's own --help or --version.
std::optional<std::string> problem_before_subcommand(CLI::App& app, int argc, char** argv) {
  CLI::App* named = nullptr;
  // Looks ahead for the subcommand so that its own options are tried first below: "--negative
  // from-png" then suggests from-png, although to-png has that flag too and was defined earlier.
  for (int i = 1; i < argc && named == nullptr; ++i) named = subcommand_named(app, argv[i]);
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    // Nothing before the subcommand was at fault, so the caller has to look for the problem
    // elsewhere.
    if (subcommand_named(app, word) != nullptr) return std::nullopt;
    // A lone "-" stands for a stream rather than an option, so it counts as a word in the
    // subcommand's place.
    if (!word.starts_with("-") || word == "-") {
      return word + ": unknown subcommand; the subcommands are " + subcommand_list(app);
    }
    // "--type=bw640" is looked up as "--type".
    std::string name = word.substr(0, word.find('='));
    if (app.get_option_no_throw(name) != nullptr) continue;
    std::vector<CLI::App*> commands = app.get_subcommands({});
    // The named subcommand is now in the list twice, which does no harm because the first match
    // returns.
    if (named != nullptr) commands.insert(commands.begin(), named);
    for (CLI::App* command : commands) {
      if (command->get_option_no_throw(name) != nullptr) {
        // "dgxconv --json info" gives "--json: options go after the subcommand, as in: dgxconv
        // info --json ...".
        return name + ": options go after the subcommand, as in: dgxconv " + command->get_name() + " " + name + " ...";
      }
    }
    return name + ": no such option";
  }
  return std::nullopt;
}

// The first argument a subcommand did not expect, in the order given.
std::optional<std::string> unexpected_argument(CLI::App& app) {
  // Only parsed subcommands are visited here, unlike in subcommand_named.
  for (CLI::App* command : app.get_subcommands()) {
    std::vector<std::string> extras = command->remaining();
    if (extras.empty()) continue;
    const std::string& word = extras.front();
    // The value is cut off, so "--size=3" is reported as "--size"; a lone "-" is reported as a
    // surplus word.
    if (word.starts_with("-") && word != "-") {
      return word.substr(0, word.find('=')) + ": no such option for " + command->get_name();
    }
    return word + ": not expected";
  }
  return std::nullopt;
}

// CLI11's text for a line of ours: the arguments it quotes masked, "inputs is required" said
// as a user would.
std::string usage_text(const CLI::Error& error) {
  // The cases below match both the error's type and the library's wording. Should that wording
  // change, they stop matching and the library's own text is shown, masked.
  std::string text = error.what();
  constexpr std::string_view kRequired = " is required";
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && text.ends_with(kRequired) &&
      (text.starts_with("inputs") || text.starts_with("files"))) {
    // "inputs is required" becomes "no inputs given".
    return "no " + text.substr(0, text.size() - kRequired.size()) + " given";
  }
  // "--jobs: 1 required UINT:N missing": an option given last, without its value.
  size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos &&
      text.ends_with(" missing") && text.find(" required ", colon) != std::string::npos) {
    return dgxconv::printable_name(text.substr(0, colon)) + ": wants a value";
  }
  // "Could not convert: --json = maybe": a flag given a value it cannot take.
  constexpr std::string_view kNotConverted = "Could not convert: ";
  size_t equals = text.find(" = ");
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr && text.starts_with(kNotConverted) &&
      equals != std::string::npos) {
    // The 3 skips " = ", so the sample above becomes: --json: takes no value, not "maybe".
    return dgxconv::printable_name(text.substr(kNotConverted.size(), equals - kNotConverted.size())) +
           ": takes no value, not \"" + dgxconv::printable_name(text.substr(equals + 3)) + "\"";
  }
  return dgxconv::printable_name(text);
}

std::string subcommand_list(CLI::App& app) {
  std::string list;
  std::vector<CLI::App*> commands = app.get_subcommands({});
  for (size_t i = 0; i < commands.size(); ++i) {
    // The separator goes in front of each name but the first, with " and " before the last: "a, b
    // and c".
    if (i > 0) list += i + 1 == commands.size() ? " and " : ", ";
    list += commands[i]->get_name();
  }
  return list;
}

// What the parser cannot say of options given together.
void check_combinations(const dgxconv::Subcommands& commands, const dgxconv::Options& options) {
  if (commands.info->parsed() || commands.show->parsed()) return;
  if (!options.output_file.empty() && options.inputs.size() > 1) {
    throw CLI::ValidationError("-o", "takes one input only");
  }
  const std::optional<int> output_descriptor = dgxconv::descriptor_named(options.output_file);
  if (options.json && output_descriptor == STDOUT_FILENO) {
    throw CLI::ValidationError("--json", "not with an output to standard output: both would be written there");
  }
}

// The usage line for a parse that failed (or --help, --version), and the exit status.
int usage_failure(CLI::App& app, const CLI::ParseError& error, int argc, char** argv) {
  if (error.get_exit_code() != 0) {
    std::optional<std::string> line = problem_before_subcommand(app, argc, argv);
    if (!line && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) line = unexpected_argument(app);
    if (line) {
      std::fprintf(stderr, "dgxconv: %s\n%s", dgxconv::printable_name(*line).c_str(), kMoreInformation);
      return kUsageError;
    }
  }
  int status = app.exit(error);
  return status == 0 ? 0 : kUsageError;
}

dgxconv::BatchSettings batch_settings(const dgxconv::Subcommands& commands, const dgxconv::Options& options) {
  dgxconv::BatchSettings settings;
  settings.direction = commands.to_pcx->parsed()   ? dgxconv::Direction::to_pcx
                       : commands.to_dgx->parsed() ? dgxconv::Direction::to_dgx
                       : commands.to_png->parsed() ? dgxconv::Direction::to_png
                                                   : dgxconv::Direction::from_png;
  settings.conversion.png.negative = options.negative;
  settings.conversion.png.threshold = options.threshold;
  settings.conversion.output_type =
      options.type == "color320" ? convert::OutputType::colour : convert::OutputType::black_and_white;
  settings.conversion.reversed = !options.normal;
  settings.output_file = options.output_file;
  settings.output_folder = options.output_folder;
  settings.jobs = options.jobs;
  settings.recursive = options.recursive;
  settings.quiet = options.quiet;
  return settings;
}

}  // namespace

int main(int argc, char** argv) {
  host_files::hold_standard_descriptors();
  CLI::App app{"Converts DIAGRIX drawings to PCX and PNG images and such images to drawings.", "dgxconv"};
  // Every line of the program starts with its name, CLI11's own too.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return "dgxconv: " + usage_text(error) + "\n" + kMoreInformation;
  });
  dgxconv::Options options;
  const dgxconv::Subcommands commands = dgxconv::define_command_line(app, options);
  try {
    app.parse(argc, argv);
    check_combinations(commands, options);
  } catch (const CLI::ParseError& error) {
    return usage_failure(app, error, argc, argv);
  }

  if (commands.info->parsed()) {
    return dgxconv::run_info({options.inputs, options.recursive}, options.json, options.quiet, stdout, stderr);
  }
  if (commands.show->parsed()) {
    if (!isatty(STDOUT_FILENO)) {
      std::fputs(dgxconv::kShowNeedsATerminal, stderr);
      return kUsageError;
    }
    return dgxconv::run_show_program(options.inputs, stderr);
  }
  return dgxconv::run_batch(options.inputs, batch_settings(commands, options), stderr, options.json ? stdout : nullptr);
}
