// dgxconv-completions FOLDER: writes dgxconv's completions for bash, zsh and fish into
// FOLDER/bash/dgxconv, FOLDER/zsh/_dgxconv and FOLDER/fish/dgxconv.fish, at build time.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "dgxconv/command_line.h"
#include "dgxconv/completions.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: dgxconv-completions FOLDER\n", stderr);
    return 2;
  }
  CLI::App app{"", "dgxconv"};
  dgxconv::Options options;
  // Nothing is parsed here: options only gives the declarations fields to bind to. The command
  // line must be defined before completed_program reads it from app.
  dgxconv::define_command_line(app, options);
  const dgxconv::CompletedProgram program = dgxconv::completed_program(app);
  const std::filesystem::path folder = argv[1];
  const std::pair<const char*, std::string> files[] = {
      {"bash/dgxconv", dgxconv::bash_completion(program)},
      {"zsh/_dgxconv", dgxconv::zsh_completion(program)},
      {"fish/dgxconv.fish", dgxconv::fish_completion(program)},
  };
  for (const auto& [name, text] : files) {
    const std::filesystem::path path = folder / name;
    std::filesystem::create_directories(path.parent_path());
    // Binary keeps each newline a single byte on every platform.
    std::ofstream out(path, std::ios::binary);
    out << text;
    // A stream that failed to open or write stays failed, and flush pushes out buffered text
    // first, so this one test covers all three. Files already written stay.
    if (!out.flush()) {
      std::fprintf(stderr, "dgxconv-completions: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  return 0;
}
