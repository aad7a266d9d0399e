// Which file a name or an open descriptor is: an output that is the input's file would destroy it.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <compare>
#include <optional>
#include <string>

namespace host_files {

// The host's device and inode: names differing in case or path, links and hard links to one
// file all give the same.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  auto operator<=>(const FileIdentity&) const = default;
};

FileIdentity identity_of(const struct stat& status);
// Links followed; nothing when no file is there (errno says why).
std::optional<FileIdentity> identity_of(const std::string& path);

}  // namespace host_files
