// Which graphics the terminal gets: the override, tmux and the console, and the replies
// to the probe sorted out from keys typed meanwhile.
#include "terminal_graphics/terminal_probe.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using pc::host::GraphicsKind;

// Writes the escape character as \e, so that a failure message shows the sequence instead of
// sending it to the terminal the tests run in.
std::string printable(std::string_view bytes) {
  std::string out;
  for (char c : bytes) out += c == '\033' ? std::string("\\e") : std::string(1, c);
  return out;
}

// The reply to DA1 sets answered, and the parameter 4 in it, compared as a whole number, sets
// sixel. Kitty needs an OK for image 31. What is neither goes to other in its order, even a
// complete sequence of another kind, but a reply cut off in the middle is dropped and not taken
// for keys.
TEST(ProbeReplies, SortsRepliesFromKeys) {
  const struct {
    const char* bytes;
    bool answered, kitty, sixel;
    const char* other;
  } cases[] = {
      {"\033[?63;1;2;4;6;9;15;16;22;28c", true, false, true, ""},  // xterm -ti vt340
      {"\033[?1;2c", true, false, false, ""},                      // tmux
      {"\033[?6c", true, false, false, ""},                        // the Linux console
      {"\033[?62;14;44c", true, false, false, ""},                 // 14 and 44 are not 4
      {"\033[?4c", true, false, true, ""},
      {"\033_Gi=31;OK\033\\\033[?62;22c", true, true, false, ""},  // kitty
      {"\033_Gi=31;EINVAL:bad\033\\\033[?62c", true, false, false, ""},
      {"\033_Gi=7;OK\033\\\033[?62c", true, false, false, ""},  // someone else's image
      {"a\033[?1;2cb", true, false, false, "ab"},
      {"\033OA\033[?64;4c", true, false, true, "\033OA"},  // an arrow typed first
      {"\033[?6", false, false, false, ""},                // cut off by the timeout
      {"\033_Gi=31;O", false, false, false, ""},
      {"\033[?1;2R", false, false, false, "\033[?1;2R"},  // not DA1
      {"", false, false, false, ""},
  };
  for (const auto& c : cases) {
    const pc::host::ProbeReplies got = pc::host::parse_probe_replies(c.bytes);
    EXPECT_EQ(got.answered, c.answered) << printable(c.bytes);
    EXPECT_EQ(got.kitty, c.kitty) << printable(c.bytes);
    EXPECT_EQ(got.sixel, c.sixel) << printable(c.bytes);
    // Both sides are made printable first, so the message can be read when the leftover bytes hold
    // an escape.
    EXPECT_EQ(printable(got.other), printable(c.other)) << printable(c.bytes);
  }
}

// XTSMGRAPHICS: item 2 (sixel geometry), status 0, then the width and height.
TEST(ProbeReplies, TheLargestSixelImageWhereTheTerminalSaysIt) {
  using pc::host::PixelLimit;
  const struct {
    const char* bytes;
    // Empty when no usable size was told. Such a reply is still taken out of the bytes: no case
    // here leaves it in other.
    std::optional<PixelLimit> limit;
    const char* other;
  } cases[] = {
      {"\033[?2;0;1000;1000S\033[?63;4c", PixelLimit{1000, 1000}, ""},  // xterm's default
      {"\033[?2;0;4096;2160S\033[?62;4c", PixelLimit{4096, 2160}, ""},
      {"\033[?2;3;0S\033[?63;4c", std::nullopt, ""},      // a failure: nothing told
      {"\033[?1;0;1024S\033[?63;4c", std::nullopt, ""},   // colour registers, not the size
      {"\033[?2;0;0;480S\033[?63;4c", std::nullopt, ""},  // no width is no answer
      {"x\033[?2;0;800;600Sy\033[?63;4c", PixelLimit{800, 600}, "xy"},
      {"\033[?63;4c", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    const pc::host::ProbeReplies got = pc::host::parse_probe_replies(c.bytes);
    // Each case ends with a DA1 reply, so a failed or odd answer about the size must not stop the
    // parser from reaching it.
    EXPECT_TRUE(got.answered) << printable(c.bytes);
    EXPECT_EQ(got.sixel_limit, c.limit) << printable(c.bytes);
    EXPECT_EQ(printable(got.other), printable(c.other)) << printable(c.bytes);
  }
}

// The flags are added one by one to the same replies, so sixel is still set when kitty is expected
// to win.
TEST(ProbeReplies, KittyWinsOverSixelAndNeitherMeansSymbols) {
  pc::host::ProbeReplies replies;
  EXPECT_EQ(pc::host::graphics_from_replies(replies), GraphicsKind::symbols);
  replies.sixel = true;
  EXPECT_EQ(pc::host::graphics_from_replies(replies), GraphicsKind::sixel);
  replies.kitty = true;
  EXPECT_EQ(pc::host::graphics_from_replies(replies), GraphicsKind::kitty);
}

// An empty result means that the terminal has to be asked. A valid override comes first, even in
// tmux or on the console; those two come next. A word that is not a value acts as if unset:
// "pixels" in tmux still gives symbols.
TEST(GraphicsSetting, OverrideThenTmuxAndTheConsoleThenAsk) {
  const struct {
    const char* forced;
    bool in_tmux, text_terminal;
    std::optional<GraphicsKind> expected;
  } cases[] = {
      {nullptr, false, false, std::nullopt},
      {nullptr, true, false, GraphicsKind::symbols},
      {nullptr, false, true, GraphicsKind::symbols},
      {"sixel", true, false, GraphicsKind::sixel},  // the user knows best, tests too
      {"kitty", false, true, GraphicsKind::kitty},
      {"symbols", false, false, GraphicsKind::symbols},
      {"SIXEL", false, false, std::nullopt},  // not a value: ask
      {"", false, false, std::nullopt},
      {"pixels", true, false, GraphicsKind::symbols},
  };
  for (const auto& c : cases) {
    const pc::host::ProbeSetting setting{pc::host::graphics_override(c.forced), c.in_tmux, c.text_terminal};
    EXPECT_EQ(pc::host::graphics_without_asking(setting), c.expected)
        << "TRAXIM_GRAPHICS=" << (c.forced ? c.forced : "(unset)") << " tmux " << c.in_tmux << " console "
        << c.text_terminal;
  }
}

TEST(GraphicsProbe, ANonTerminalIsNotAskedAndGetsSymbols) {
  int pipe_ends[2];
  // Non-blocking, because the pipe is expected to stay empty and a plain read would then wait
  // forever while the write end is open.
  ASSERT_EQ(pipe2(pipe_ends, O_NONBLOCK), 0);
  // The probe reads from one end and writes to the other of the same pipe, so anything it sent
  // could be read back below.
  const pc::host::GraphicsProbe probe = pc::host::probe_terminal(pipe_ends[0], pipe_ends[1], {}, 50);
  EXPECT_EQ(probe.kind, GraphicsKind::symbols);
  char sent[8];
  // Read before the write end is closed: after that, an empty pipe gives 0 for the end of the data
  // instead of -1.
  EXPECT_EQ(read(pipe_ends[0], sent, sizeof sent), -1) << "nothing may be written";
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

}  // namespace
