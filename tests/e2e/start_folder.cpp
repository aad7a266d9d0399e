/*
 * Makes a uniquely named folder in the system's temporary directory and deletes it with the
 * object; an empty path means it could not be made.
 */
#include "start_folder.h"

#include <stdlib.h>

#include <cctype>
#include <fstream>
#include <iterator>

namespace e2e {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

StartFolder::StartFolder() {
  std::string pattern = (fs::temp_directory_path() / "trXXXXXX").string();
  if (mkdtemp(pattern.data()) != nullptr) path = pattern;
}

StartFolder::~StartFolder() {
  if (path.empty()) return;
  std::error_code ignored;
  // Entries in a directory without owner write permission cannot be deleted, so rights come back
  // before remove_all.
  for (const auto& entry : fs::recursive_directory_iterator(path, ignored))
    fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(path, ignored);
}

std::string StartFolder::dos_text() const {
  std::string text = "C:" + path;
  // /tmp/trAb12Cd gives C:\TMP\TRAB12CD.
  for (char& c : text) c = c == '/' ? '\\' : char(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

}  // namespace e2e
