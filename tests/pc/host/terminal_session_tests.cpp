// What the terminal session holds for its signal handlers fits their buffers for every
// terminal it can meet: a piece left out would leave that terminal unrestored.
#include "pc/host/terminal_session.h"

#include <curses.h>
#include <gtest/gtest.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/host/graphics_face.h"
#include "terminal_graphics/pixel_protocol.h"

namespace {

// Every entry of the terminfo databases this machine has, as toe lists them.
std::vector<std::string> terminfo_entries() {
  std::vector<std::string> names;
  std::FILE* listing = popen("toe -a 2>/dev/null", "r");
  if (listing == nullptr) return names;
  char line[512];
  while (std::fgets(line, sizeof line, listing) != nullptr) {
    const std::string text(line);
    const size_t end = text.find_first_of(" \t\n");
    if (!text.starts_with("-") && end != 0) names.push_back(text.substr(0, end));
  }
  pclose(listing);
  return names;
}

TEST(TerminalSession, EveryTerminalsRestoreFitsTheHandlersBuffer) {
  const std::vector<std::string> names = terminfo_entries();
  ASSERT_FALSE(names.empty()) << "no terminfo entries listed";
  size_t longest = 0;
  std::string longest_name;
  for (const std::string& name : names) {
    int status = 0;
    if (setupterm(name.c_str(), STDOUT_FILENO, &status) != 0) continue;  // 0 is curses' OK
    const std::string bytes = pc::host::terminal_restore_bytes();
    del_curterm(cur_term);
    EXPECT_EQ(bytes.find("$<"), std::string::npos) << name << ": padding is for tputs alone";
    if (bytes.size() > longest) {
      longest = bytes.size();
      longest_name = name;
    }
  }
  EXPECT_LE(longest, pc::host::kTerminalRestoreCapacity) << longest_name << " of " << names.size() << " entries";
}

TEST(TerminalSession, EveryPixelProtocolsCleanupFitsTheHandlersBuffer) {
  for (auto kind : {pc::host::GraphicsKind::sixel, pc::host::GraphicsKind::kitty}) {
    const pc::host::PixelProtocol* pixels = pc::host::pixel_protocol(kind);
    ASSERT_NE(pixels, nullptr);
    const std::string cleanup = pc::host::pixels_cleanup(*pixels);
    EXPECT_TRUE(pc::host::terminal_set_graphics_cleanup(cleanup)) << cleanup.size() << " bytes";
  }
  EXPECT_TRUE(pc::host::terminal_set_graphics_cleanup({}));
}

}  // namespace
