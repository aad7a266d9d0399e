// dgxconv-show: what `dgxconv show` runs, `dgxconv-show -- FILE...`; it draws the files in
// the terminal through the terminal presenter's graphics output.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dgxconv/host_files.h"
#include "dgxconv/show.h"

int main(int argc, char** argv) {
  dgxconv::hold_closed_standard_descriptors();
  int first = 1;
  if (first < argc && std::strcmp(argv[first], "--") == 0) ++first;
  std::vector<std::string> files(argv + first, argv + argc);
  return dgxconv::run_show(files, stderr);
}
