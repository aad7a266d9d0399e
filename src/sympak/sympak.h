// SYMPAK's program state and its two formats: adding symbols from the command line, and
// rebuilding a library from its library text file.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace sympak {

struct ProgramState {
  std::vector<std::string> arguments;  // the command tail's words; a missing one reads as ""
  std::string library_name;
  std::array<std::string, 8> symbol_names;
  int symbol_count = 0;
  int not_added = 0;               // symbols found whose copy failed
  bool comspec_explained = false;  // the line on COMSPEC's form has been shown
  std::string bundled_shell;       // the host file of the dosshell beside the program, for a COMSPEC unset

  const std::string& argument(size_t number) const;  // 1-based
};
ProgramState& state();

// The whole program from the command tail on; ends through DOS, never returns.
[[noreturn]] void sympak_main(const std::string& command_tail);

[[noreturn]] void add_symbols();
[[noreturn]] void rebuild_library();

}  // namespace sympak
