// A start folder for a program under test whose name DOS shows as it is (8.3), private to
// the test and removed after it, and the files in it read whole.
#pragma once
#include <filesystem>
#include <string>

namespace e2e {

// The file's bytes; empty when it cannot be read.
std::string read_file(const std::filesystem::path& path);

struct StartFolder {
  StartFolder();
  // Removed with all in it, also what a test made read-only.
  ~StartFolder();
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;

  // The folder as DOS names it on drive C: (the host's root).
  std::string dos_text() const;
  // A name in the folder, and that file's bytes.
  std::filesystem::path at(const std::string& name) const { return std::filesystem::path(path) / name; }
  std::string file(const std::string& name) const { return read_file(at(name)); }

  std::string path;
};

}  // namespace e2e
