#include "dgxconv/tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace dgxconv {

namespace {

enum class Kind { file, folder, other };

struct Entry {
  std::string name;
  Kind kind;
};

// What an entry is, from the folder's own record where it says; a link by what it leads to,
// except that a link to a folder is never one to walk.
Kind kind_of(int folder, const char* name, unsigned char type) {
  if (type == DT_REG) return Kind::file;
  if (type == DT_DIR) return Kind::folder;
  struct stat status;
  if (type == DT_LNK)
    return ::fstatat(folder, name, &status, 0) == 0 && S_ISREG(status.st_mode) ? Kind::file : Kind::other;
  if (type != DT_UNKNOWN || ::fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) != 0) return Kind::other;
  if (S_ISLNK(status.st_mode)) return kind_of(folder, name, DT_LNK);
  return S_ISREG(status.st_mode) ? Kind::file : S_ISDIR(status.st_mode) ? Kind::folder : Kind::other;
}

// A folder's entries, sorted, hidden ones left out, and none of the skipped folder's; the folder
// is closed again before the caller goes below it. 0 or the errno of opening it.
int read_folder(const std::string& path, bool follow, const host_files::FileIdentity* skipped,
                std::vector<Entry>& entries) {
  int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW));
  if (descriptor < 0) return errno;
  struct stat status;
  if (skipped != nullptr && ::fstat(descriptor, &status) == 0 && host_files::identity_of(status) == *skipped) {
    ::close(descriptor);
    return 0;
  }
  DIR* folder = ::fdopendir(descriptor);
  if (folder == nullptr) {
    const int error = errno;
    ::close(descriptor);
    return error;
  }
  while (const struct dirent* entry = ::readdir(folder)) {
    if (entry->d_name[0] == '.') continue;
    const Kind kind = kind_of(descriptor, entry->d_name, entry->d_type);
    if (kind != Kind::other) entries.push_back({entry->d_name, kind});
  }
  ::closedir(folder);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return 0;
}

void walk_below(const std::string& root, const std::string& relative,
                const std::function<bool(std::string_view)>& wants, const std::function<void(const TreeEntry&)>& found,
                const host_files::FileIdentity* skipped) {
  std::vector<Entry> entries;
  // The folder given is followed when it is a link, and walked even when it is the skipped one;
  // the ones below it never are.
  if (int error = read_folder(relative.empty() ? root : below(root, relative), relative.empty(),
                              relative.empty() ? nullptr : skipped, entries)) {
    found({relative, error});
    return;
  }
  for (const Entry& entry : entries) {
    std::string path = relative.empty() ? entry.name : relative + "/" + entry.name;
    if (entry.kind == Kind::folder) {
      walk_below(root, path, wants, found, skipped);
    } else if (wants(entry.name)) {
      found({std::move(path), 0});
    }
  }
}

}  // namespace

void walk_tree(const std::string& folder, const std::function<bool(std::string_view name)>& wants,
               const std::function<void(const TreeEntry&)>& found, const host_files::FileIdentity* skipped) {
  walk_below(folder, "", wants, found, skipped);
}

std::string below(const std::string& folder, const std::string& relative) {
  if (relative.empty()) return folder;
  if (folder.empty()) return relative;
  return folder.back() == '/' ? folder + relative : folder + "/" + relative;
}

bool has_extension(std::string_view name, std::string_view extension) {
  if (name.size() < extension.size()) return false;
  std::string_view end = name.substr(name.size() - extension.size());
  return std::equal(end.begin(), end.end(), extension.begin(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

}  // namespace dgxconv
