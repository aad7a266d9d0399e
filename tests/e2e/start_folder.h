// A start folder for a program under test whose name DOS shows as it is (8.3), private to
// the test and removed after it.
#pragma once
#include <stdlib.h>

#include <cctype>
#include <filesystem>
#include <string>

namespace e2e {

struct StartFolder {
  StartFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~StartFolder() {
    std::error_code ignored;
    if (!path.empty()) std::filesystem::remove_all(path, ignored);
  }
  StartFolder(const StartFolder&) = delete;
  StartFolder& operator=(const StartFolder&) = delete;

  // The folder as DOS names it on drive C: (the host's root).
  std::string dos_text() const {
    std::string text = "C:" + path;
    for (char& c : text) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  std::string path;
};

}  // namespace e2e
