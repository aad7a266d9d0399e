/*
 * Looks for the separate drawing program near the running executable and replaces this process
 * with it, so on success nothing after the exec runs and its exit status becomes this process's
 * own.
 */
#include "dgxconv/show_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace dgxconv {

namespace {

constexpr const char* kShowProgram = "dgxconv-show";

}  // namespace

std::string show_program_path() {
  std::error_code error;
  // The link names the running executable itself, so the search depends on neither the working
  // directory nor PATH.
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  const std::filesystem::path folder = self.parent_path();
  for (const std::filesystem::path& candidate : {folder / DGXCONV_SHOW_FOLDER / kShowProgram, folder / kShowProgram}) {
    if (::access(candidate.c_str(), X_OK) == 0) return candidate.string();
  }
  return {};
}

int run_show_program(const std::vector<std::string>& files, std::FILE* errors) {
  const std::string path = show_program_path();
  if (path.empty()) {
    std::fprintf(errors, "dgxconv: show: %s, which draws the files, is in neither %s nor dgxconv's own folder\n",
                 kShowProgram, DGXCONV_SHOW_FOLDER);
    return 1;
  }
  // "--" ends its options: every word after it is a file, whatever it starts with.
  std::vector<char*> arguments = {const_cast<char*>(kShowProgram), const_cast<char*>("--")};
  for (const std::string& file : files) arguments.push_back(const_cast<char*>(file.c_str()));
  arguments.push_back(nullptr);
  // A successful exec discards this process's stdio buffers, so output still held in them must go
  // out first.
  std::fflush(nullptr);
  ::execv(path.c_str(), arguments.data());
  std::fprintf(errors, "dgxconv: show: %s: %s\n", path.c_str(), std::strerror(errno));
  return 1;
}

}  // namespace dgxconv
