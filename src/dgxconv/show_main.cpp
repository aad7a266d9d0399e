// dgxconv-show: what `dgxconv show` runs, `dgxconv-show -- FILE...`; it draws the files in
// the terminal through the terminal-graphics library, without a machine.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dgxconv/show.h"
#include "host_files/standard_descriptors.h"

int main(int argc, char** argv) {
  host_files::hold_standard_descriptors();
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  std::vector<std::string> files(argv + first, argv + argc);
  return dgxconv::run_show(files, stderr);
}
