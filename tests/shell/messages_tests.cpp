/*
 * Checks the texts of the messages, the box that shows one until a key or click, and the status
 * window. Most tests queue input, call show_message and then read shown_lines, the rows as they
 * stood while the box was up, because the call takes the box down before it returns. Input queued
 * before a pause counts as typed ahead, and input after it as the answer. Page snapshots and the
 * count of blocks in use show that a window gives back both the screen and its memory.
 */
#include "shell/messages.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "convert/messages.h"
#include "host_base/key_words.h"
#include "pc/dos/runtime.h"
#include "shell_fixture.h"

namespace {

using shell_testing::ShellTest;
using shell_testing::shown_lines;
namespace keys = pc::keys;

TEST(MessageText, TableAndBeyond) {
  struct Case {
    int code;
    const char* text;
  };
  // Codes the table does not reach, such as 40 and 300, still keep their number in front of the
  // fallback text.
  const Case cases[] = {{1, "1 - Invalid DOS function"},
                        {8, "8 - Insufficient memory"},
                        {14, "14 - N.A."},
                        {19, "19 - unknown error"},
                        {22, "22 - Can't open DIAGRIX file"},
                        {26, "26 - PCX file is not black & white"},
                        {28, "28 - Conversion successfully completed"},
                        {33, "33 - Truncating length for DIAGRIX"},
                        {39, "39 - TBA"},
                        {40, "40 - Unknown message"},
                        {300, "300 - Unknown message"}};
  for (const Case& c : cases) EXPECT_EQ(shell::message_text(c.code), c.text) << c.code;
  for (int code = 0; code < convert::kMessageCount; ++code) {
    // rfind with position 0 tests the start of the string only, so each text must begin with its
    // own code.
    EXPECT_EQ(shell::message_text(code).rfind(std::to_string(code) + " - ", 0), 0u) << code;
  }
}

class MessageTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    textui::animation_step = 80;
  }
};

TEST_F(MessageTest, BoxLayoutAndRestore) {
  const auto before = shell_testing::page_zero(pc.machine);
  pc.presenter.pause(2);
  pc.presenter.push_key(keys::kEnter);
  shell::show_message(2, "PLAN.DGX");
  EXPECT_EQ(shell_testing::page_zero(pc.machine), before);
  ASSERT_EQ(shown_lines.size(), 25u);
  // Window row 0 stays blank; the texts start on window rows 1, 2 and 3.
  EXPECT_EQ(shown_lines[12], std::string(20, ' ') + "│" + std::string(41, ' ') + "│" + std::string(17, ' '));
  EXPECT_EQ(shown_lines[13],
            std::string(20, ' ') + "│  2 - File not found" + std::string(21, ' ') + "│" + std::string(17, ' '));
  EXPECT_EQ(shown_lines[14],
            std::string(20, ' ') + "│       PLAN.DGX" + std::string(26, ' ') + "│" + std::string(17, ' '));
  EXPECT_EQ(shown_lines[15], std::string(20, ' ') + "│       Press any key to continue..." + std::string(6, ' ') + "│" +
                                 std::string(17, ' '));
  // 29 bytes are 20 blanks and three box characters of 3 bytes each.
  EXPECT_EQ(shown_lines[16].substr(0, 29), std::string(20, ' ') + "└──");
}

TEST_F(MessageTest, EmptyExtraLeavesItsRowBlank) {
  pc.presenter.pause(2);
  // ESC ends the wait like any other key.
  pc.presenter.push_key(keys::kEscape);
  shell::show_message(28, "");
  EXPECT_EQ(shown_lines[14], std::string(20, ' ') + "│" + std::string(41, ' ') + "│" + std::string(17, ' '));
}

TEST_F(MessageTest, KeysTypedAheadDoNotDismissIt) {
  // Both keys are there before the box starts to wait, so they must be thrown away. Otherwise x
  // would end the wait and more than the z would be left in the buffer.
  pc.presenter.type("xy");
  pc.presenter.pause(3);
  pc.presenter.push_key(keys::kUp);
  pc.presenter.push_key(keys::for_ascii('z'));
  shell::show_message(30, nullptr);
  EXPECT_EQ(pc.machine.key_buffer().size(), 1u);  // the extended key ended the wait
  ASSERT_EQ(shown_lines.size(), 25u);
  EXPECT_NE(shown_lines[13].find("30 - No files found for this name"), std::string::npos);
}

// A click is a key here: either button ends the wait, but not one made before the box.
TEST_F(MessageTest, AClickDismissesItButNotOneMadeBeforeIt) {
  for (uint8_t button : {0, 1}) {
    pc.presenter.click(13, 30);
    pc.presenter.type("x");
    pc.presenter.pause(2);
    // Row 2, column 70 lies outside the box: where the click lands does not matter.
    pc.presenter.click(2, 70, button);
    pc.presenter.type("z");
    shell::show_message(30, nullptr);
    // The z is still unread, so it was the click that ended the wait. In the second round the z
    // left by the first is dropped as typed ahead, and the count is 1 again.
    EXPECT_EQ(pc.presenter.keys_left(), 1u) << "button " << int(button);
    ASSERT_EQ(shown_lines.size(), 25u);
    EXPECT_NE(shown_lines[13].find("30 - No files found for this name"), std::string::npos);
  }
}

TEST_F(MessageTest, CodeZeroShowsTheRunTimeTextOfErrno) {
  pc.presenter.pause(2);
  pc.presenter.push_key(keys::kEnter);
  // Set right before the call, so that no other library call can change errno in between.
  errno = ERANGE;
  shell::show_message(0, nullptr);
  const std::string expected = pc::dos::runtime::error_text(ERANGE);
  // Makes sure that the run-time text differs from the table's entry for code 0; otherwise the
  // next check could not tell them apart.
  EXPECT_NE(expected, "0 - No error");
  // 25 bytes come before the text: 20 blanks, the 3-byte bar and 2 blanks.
  EXPECT_EQ(shown_lines[13].substr(0, 25 + expected.size()), std::string(20, ' ') + "│  " + expected);
}

// A step's failure: its message or the system's text for its own errno (never the global one),
// and the detail, when it has one, in place of the extra line.
TEST_F(MessageTest, AStatusShowsItsMessageAndWhatSaysMore) {
  const struct {
    convert::Status status;
    std::string text;
    std::string line;
  } cases[] = {
      {convert::Status::failure(convert::message::kCannotOpenDrawing), "22 - Can't open DIAGRIX file", "OUT.DGX"},
      {convert::Status::failure_because(convert::message::kCannotOpenPcx, "read-only file"), "23 - Can't open PCX file",
       "read-only file"},
      {convert::Status::system_error(ENOSPC), pc::dos::runtime::error_text(ENOSPC), "OUT.DGX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    pc.presenter.pause(2);
    pc.presenter.push_key(keys::kEnter);
    // A decoy: the ENOSPC case must show the error kept in the status and not this one.
    errno = ERANGE;
    shell::show_message(c.status, "OUT.DGX");
    ASSERT_EQ(shown_lines.size(), 25u);
    // Pads by bytes, so the text inside must be ASCII and at most 41 characters long.
    const auto boxed = [](const std::string& inside) {
      return std::string(20, ' ') + "│" + inside + std::string(41 - inside.size(), ' ') + "│" + std::string(17, ' ');
    };
    EXPECT_EQ(shown_lines[13], boxed("  " + c.text));
    EXPECT_EQ(shown_lines[14], boxed("       " + c.line));
    EXPECT_EQ(pc.presenter.keys_left(), 0u);
  }
}

// The toolkit's failed allocation was told with no message: no box, no key taken, no beep.
TEST_F(MessageTest, AStatusWithoutAMessageShowsNothing) {
  const auto before = shell_testing::page_zero(pc.machine);
  pc.presenter.push_key(keys::kEnter);
  shell::show_message(convert::Status::failure(convert::message::kUntold), "X");
  EXPECT_EQ(pc.presenter.keys_left(), 1u);
  EXPECT_TRUE(pc.presenter.tones().empty());
  EXPECT_EQ(shell_testing::page_zero(pc.machine), before);
}

TEST_F(MessageTest, UnknownCodeIsShownAsSuch) {
  pc.presenter.pause(2);
  pc.presenter.push_key(keys::kEnter);
  shell::show_message(41, nullptr);
  EXPECT_NE(shown_lines[13].find("41 - Unknown message"), std::string::npos);
}

TEST_F(MessageTest, WithoutMemoryOnlyBeeps) {
  const auto before = shell_testing::page_zero(pc.machine);
  pc.presenter.push_key(keys::kEnter);
  textui::ui_fail_request(1);
  shell::show_message(5, "X");
  // The refusal is a global setting, so it is switched off again for the tests that follow.
  textui::ui_fail_request(0);
  // The call came back without waiting, since no box was there to dismiss; the single tone is all
  // the user gets.
  EXPECT_EQ(pc.presenter.keys_left(), 1u);
  EXPECT_EQ(pc.presenter.tones(), std::vector<uint32_t>{500});
  EXPECT_EQ(shell_testing::page_zero(pc.machine), before);
}

TEST_F(MessageTest, StatusWindowComesBackAfterAMessage) {
  const auto bare = shell_testing::page_zero(pc.machine);
  shell::status_open("Loading PCX file...");
  EXPECT_EQ(pc::screen_text(pc.machine, 13, 21, 21), "  Loading PCX file...");
  // Taken with the status window open, because that is the screen the message must put back; both
  // windows write on row 13.
  const auto with_status = shell_testing::page_zero(pc.machine);
  pc.presenter.pause(2);
  pc.presenter.push_key(keys::kEnter);
  shell::show_message(8, nullptr);
  EXPECT_NE(shown_lines[13].find("8 - Insufficient memory"), std::string::npos);
  EXPECT_EQ(shell_testing::page_zero(pc.machine), with_status);
  shell::status_close();
  EXPECT_EQ(shell_testing::page_zero(pc.machine), bare);
  EXPECT_EQ(textui::ui_blocks_in_use(), 0);
}

TEST_F(MessageTest, ASecondStatusWindowReplacesTheFirst) {
  const auto bare = shell_testing::page_zero(pc.machine);
  shell::status_open("Loading DIAGRIX file...");
  shell::status_open("Conversion in progress...");
  EXPECT_EQ(pc::screen_text(pc.machine, 13, 21, 27), "  Conversion in progress...");
  // One close has to bring back the bare page. If the second window had been stacked on the first,
  // the first would show again here and its blocks would still be in use.
  shell::status_close();
  EXPECT_EQ(shell_testing::page_zero(pc.machine), bare);
  EXPECT_EQ(textui::ui_blocks_in_use(), 0);
}

}  // namespace
