#include "host_files/links.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace host_files {

namespace {

// The path up to and with its last '/', so that a relative link text appended names the place
// beside it ("" for a bare name).
std::string leading_folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// 0 and the link's text, or the errno of reading it.
int read_link(const std::string& path, const struct stat& status, std::string& text) {
  text.assign(size_t(status.st_size > 0 ? status.st_size : 255) + 1, '\0');
  const ssize_t length = ::readlink(path.c_str(), text.data(), text.size());
  if (length < 0) return errno;
  if (size_t(length) == text.size()) return ENAMETOOLONG;  // it grew while read
  text.resize(size_t(length));
  return 0;
}

}  // namespace

LinkEnd follow_links(const std::string& path, LinkFilter keep) {
  LinkEnd end{path};
  for (int followed = 0;; ++followed) {
    struct stat status {};
    if (::lstat(end.path.c_str(), &status) != 0) {
      if (errno != ENOENT && errno != ENOTDIR) end.error = errno;  // else: a file not there yet
      return end;
    }
    if (!S_ISLNK(status.st_mode)) return end;
    if (keep != nullptr && keep(end.path)) {
      end.stopped = true;
      return end;
    }
    if (followed == kMostLinks) {
      end.error = ELOOP;
      return end;
    }
    std::string text;
    if ((end.error = read_link(end.path, status, text)) != 0) return end;
    end.path = text.starts_with('/') ? text : leading_folder(end.path) + text;
  }
}

std::string folder_of(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('/') + 1); }

}  // namespace host_files
