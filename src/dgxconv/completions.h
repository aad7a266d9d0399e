// Shell completions for dgxconv, made from the command line it parses (command_line.h): the
// subcommands, their options and values, and input files of each subcommand's kinds.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace dgxconv {

// An option as the completions offer it.
struct CompletedOption {
  std::vector<std::string> names;  // "-o", "--output"
  std::string description;
  enum class Value { none, file, folder, number, choice } value = Value::none;
  std::vector<std::string> choices;
  std::vector<std::string> excluded;  // the names of options it cannot be given with
};

struct CompletedCommand {
  std::string name;
  std::string description;
  std::vector<CompletedOption> options;
  std::vector<std::string> input_extensions;  // lower case, without the dot: "dgx"
};

struct CompletedProgram {
  std::string name;
  std::vector<CompletedOption> options;  // before any subcommand
  std::vector<CompletedCommand> commands;
};

// What app (defined by define_command_line) takes, as the completions need it.
CompletedProgram completed_program(const CLI::App& app);

// The completion scripts: for bash (bash-completion's completions folder), zsh (a #compdef
// file) and fish (vendor_completions.d).
std::string bash_completion(const CompletedProgram& program);
std::string zsh_completion(const CompletedProgram& program);
std::string fish_completion(const CompletedProgram& program);

}  // namespace dgxconv
