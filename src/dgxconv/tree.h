// Folder trees for -r: every file below a folder, in sorted order, read one folder at a time so
// that the first files are there before the whole tree is.
#pragma once
#include <functional>
#include <string>
#include <string_view>

#include "host_files/file_identity.h"

namespace dgxconv {

// What the walk found: a file (name relative to the tree's folder, as "2020/plan.dgx"), or a
// folder below it that could not be read (error its errno).
struct TreeEntry {
  std::string relative;
  int error = 0;
};

// Every file below folder whose name wants accepts, in the order of their paths compared folder
// by folder (names as bytes), a folder's files where its name falls among its neighbours'.
// Names starting with '.' are skipped, files and folders alike; a link is taken when it leads to
// a file and never followed to a folder, so no loop is walked; a folder below the one given that
// is skipped (by device and inode) is left out. Holds one descriptor at a time, and none while
// found runs.
void walk_tree(const std::string& folder, const std::function<bool(std::string_view name)>& wants,
               const std::function<void(const TreeEntry&)>& found, const host_files::FileIdentity* skipped = nullptr);

// The path of a name below a folder given as the user gave it: "archive/" and "archive" give
// "archive/2020/plan.dgx" alike.
std::string below(const std::string& folder, const std::string& relative);

// Whether name ends with extension (".DGX"), case ignored.
bool has_extension(std::string_view name, std::string_view extension);

}  // namespace dgxconv
