// dgxconv's command line, declared once: the program parses it, and the shell completions are
// generated from it (completions.h).
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

#include "convert/file_format.h"

namespace dgxconv {

struct Options {
  std::string type = "bw640";
  bool reversed = false;
  bool normal = false;
  bool negative = false;
  unsigned threshold = convert::kDefaultPngThreshold;
  bool json = false;
  bool recursive = false;
  bool quiet = false;
  std::string output_file;
  std::string output_folder;
  unsigned jobs = 1;  // the processors, set by define_command_line
  std::vector<std::string> inputs;
};

// The subcommands, each added to app by define_command_line.
struct Subcommands {
  CLI::App* to_pcx;
  CLI::App* to_dgx;
  CLI::App* to_png;
  CLI::App* from_png;
  CLI::App* info;
  CLI::App* show;
};

// Every subcommand, option, value and help text (examples in each footer) into app, the values
// parsed into options.
Subcommands define_command_line(CLI::App& app, Options& options);

// The extensions (".DGX") of the files a subcommand reads; info and show read every kind.
std::vector<std::string> input_extensions(const CLI::App& subcommand);

}  // namespace dgxconv
