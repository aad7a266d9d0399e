// traxim's command line: --help or --version alone print and end the program; it takes no
// other arguments.
#pragma once
#include <cstdio>

namespace shell {

// What the arguments ask for: -1 to run the program; otherwise the exit status, the usage or
// the version printed to `out` (0), or the first argument that does not belong named on
// `errors` with the usage (2).
int command_line(int argc, const char* const* argv, std::FILE* out, std::FILE* errors);

}  // namespace shell
