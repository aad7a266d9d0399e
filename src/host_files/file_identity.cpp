/*
 * Reduces a stat result to device and inode; the path form runs stat first, then uses the other.
 */
#include "host_files/file_identity.h"

namespace host_files {

FileIdentity identity_of(const struct stat& status) { return {status.st_dev, status.st_ino}; }

std::optional<FileIdentity> identity_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return identity_of(status);
}

}  // namespace host_files
