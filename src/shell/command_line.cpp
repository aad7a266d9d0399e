/*
 * Settles the command line before the program proper starts. Only a lone --help or --version is
 * accepted; each prints to the output stream and gives 0. No arguments give -1, which is not an
 * exit status but the sign to go on, and everything else is an error that names one argument and
 * repeats the usage.
 */
#include "shell/command_line.h"

#include <cstring>

namespace shell {

namespace {

constexpr const char* kUsage =
    "Usage: traxim [--help | --version]\n"
    "Converts DIAGRIX drawings (.DGX) to PCX images and PCX images to drawings,\n"
    "full-screen and driven by the keyboard. It takes no other arguments.\n"
    "Environment: NO_COLOR for a monochrome display, DOS_DRIVES for more drives\n"
    "(for example D=/mnt/data;E=/tmp), TRAXIM_GRAPHICS=sixel, kitty or symbols for how\n"
    "the viewer draws (else the terminal is asked).\n";

bool is_option(const char* argument) {
  return std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "--version") == 0;
}

}  // namespace

int command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* errors) {
  if (argc <= 1) return -1;
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, out);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::fprintf(out, "traxim %s\n", TRAXIM_VERSION);
    return 0;
  }
  // An option comes alone: what follows it is the argument that does not belong.
  const char* unexpected = is_option(argv[1]) ? argv[2] : argv[1];
  // Reading argv[2] is sound here: an option without a second argument has already returned above.
  std::fprintf(errors, "traxim: unexpected argument '%s'\n%s", unexpected, kUsage);
  return 2;
}

}  // namespace shell
