// Chains of symbolic links followed to the file they name, and the folder a path lies in.
#pragma once
#include <string>

namespace host_files {

// What the host itself follows in one path: a chain of this many is followed, one more is not.
constexpr int kMostLinks = 40;

struct LinkEnd {
  std::string path;      // where the chain ends: no link, or nothing there yet
  int error = 0;         // ELOOP for a loop or a chain too long; else the errno of a link not read
  bool stopped = false;  // ends at a link that the caller's filter kept
};

// For a caller whose links may name something that is no place (a descriptor in /proc):
// true keeps the link, which then ends the chain.
using LinkFilter = bool (*)(const std::string& link);

// Writing through a link, even one to nothing, writes the file it names and the link stays:
// this is that file. A link's relative text is taken from the link's own folder.
LinkEnd follow_links(const std::string& path, LinkFilter keep = nullptr);

// The folder of a path: "." for a bare name, "/" for one in the root.
std::string folder_of(const std::string& path);
// The last component of a path.
std::string name_of(const std::string& path);

}  // namespace host_files
