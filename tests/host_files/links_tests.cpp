/*
 * Checks that following symbolic links ends at the last name in the chain, whether or not a file
 * is there, and that a path splits into its folder and its name. One folder holds every kind of
 * link, and a table runs each starting name through follow_links with the same filter.
 */
#include "host_files/links.h"

#include <cerrno>
#include <cstring>

#include "folder_fixture.h"

namespace {

using namespace host_files_testing;

class Links : public FolderTest {};

// The slash makes this match the last name whole: "/TOGATE" does not end with "/GATE", so that
// link is followed.
bool keeps_gate(const std::string& link) { return link.ends_with("/GATE"); }

TEST_F(Links, AChainEndsAtTheFileItNamesThereOrNot) {
  fs::create_directory(folder_ / "real");
  write_file("real/target.dgx", "");
  fs::create_symlink(folder_ / "real" / "target.dgx", folder_ / "ABSOLUTE");
  fs::create_symlink("nothere.lib", folder_ / "DANGLING");
  fs::create_symlink("STEP", folder_ / "CHAIN");
  fs::create_symlink("real/made.lib", folder_ / "STEP");
  fs::create_symlink("inside.lib", folder_ / "real" / "RELATIVE");  // read from its own folder
  fs::create_symlink("LOOPB", folder_ / "LOOPA");
  fs::create_symlink("LOOPA", folder_ / "LOOPB");
  // GATE leads to a real file, so only the filter can make TOGATE end at GATE.
  fs::create_symlink("real/target.dgx", folder_ / "GATE");
  fs::create_symlink("GATE", folder_ / "TOGATE");
  // Makes L0 to L40, each naming the next, with L41 left out. The table spells out L41, so it must
  // change along with kMostLinks.
  for (int i = 0; i <= host_files::kMostLinks; ++i)
    fs::create_symlink("L" + std::to_string(i + 1), folder_ / ("L" + std::to_string(i)));
  const struct {
    const char* name;
    std::string end;  // in the folder
    int error;
    bool stopped;
  } cases[] = {
      {"real/target.dgx", "real/target.dgx", 0, false},
      {"ABSOLUTE", (folder_ / "real" / "target.dgx").string(), 0, false},
      {"DANGLING", "nothere.lib", 0, false},
      {"CHAIN", "real/made.lib", 0, false},
      {"real/RELATIVE", "real/inside.lib", 0, false},
      {"real/target.dgx/below", "real/target.dgx/below", 0, false},  // not there, as a folder
      {"L1", "L41", 0, false},                                       // 40 links are followed
      {"L0", "", ELOOP, false},                                      // 41 are not
      {"LOOPA", "", ELOOP, false},
      {"TOGATE", "GATE", 0, true},  // the caller's filter keeps it
  };
  for (const auto& c : cases) {
    const host_files::LinkEnd end = host_files::follow_links(path(c.name), keeps_gate);
    EXPECT_EQ(end.error, c.error) << c.name << ": " << std::strerror(end.error);
    EXPECT_EQ(end.stopped, c.stopped) << c.name;
    // A failed walk has no end to compare; the empty end in those rows is never read.
    if (c.error != 0) continue;
    EXPECT_EQ(fs::path(end.path), c.end.starts_with('/') ? fs::path(c.end) : folder_ / c.end) << c.name;
  }
}

// A bare name gives "." and a name in the root gives "/", never an empty folder.
TEST(PathParts, FolderAndName) {
  const struct {
    const char* path;
    const char* folder;
    const char* name;
  } cases[] = {
      {"PLAN.PCX", ".", "PLAN.PCX"},
      {"/PLAN.PCX", "/", "PLAN.PCX"},
      {"out/sub/PLAN.PCX", "out/sub", "PLAN.PCX"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host_files::folder_of(c.path), c.folder) << c.path;
    EXPECT_EQ(host_files::name_of(c.path), c.name) << c.path;
  }
}

}  // namespace
