// TRAXIM's menu bar in a real terminal: the menus with their help lines, the setting
// commands, the directory and drive dialogues, the ways out, and the terminal as it was
// found after each.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "start_folder.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

using namespace std::chrono_literals;
using e2e::ProgramExit;
using e2e::StartFolder;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// Drives TRAXIM in a tmux session with real key presses and judges it by the text on the screen.
// Each test starts its own session in a fresh folder, waits for the first item's help line as the
// sign that the menu is up, then alternates between sending keys and waiting for the text they
// should bring. Those waits set the pace: a key sent too early may be dropped, so settle() adds a
// pause where the text appears before the program listens. Each test leaves through one of the
// menu's exits and ends in expect_restored(), which checks the exit status and the state of the
// terminal.
constexpr const char* kFirstHelpLine = " Convert DIAGRIX to PCX or PCX to DIAGRIX";

// Rows count from 0. A row below the last captured line reads as empty, so a wait for "" also
// succeeds when the capture is shorter than that row.
std::string line(const TmuxSession& session, int row) {
  const auto lines = session.lines();
  return row < int(lines.size()) ? lines[size_t(row)] : std::string();
}

// The whole row must match, so the expected text carries its leading blanks and a longer line does
// not pass for its beginning. Up to 250 looks are made, 20 ms apart; the time the captures take
// comes on top of the 5 seconds.
bool wait_for_line(const TmuxSession& session, int row, const std::string& text) {
  for (auto waited = 0ms; waited < 5s; waited += 20ms) {
    if (line(session, row) == text) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Dialogues and messages drop keys typed ahead of them: a key goes only once the program
// waits. A key straight after ESC would also arrive with it as one Alt key.
void settle() { std::this_thread::sleep_for(150ms); }

// For keys with no text of their own to wait for, ESC above all: the pause keeps the next key from
// merging with it.
void press(const TmuxSession& session, const char* key) {
  session.send_key(key);
  settle();
}

// The program ended with status 0 and gave the terminal back as it was found.
void expect_restored(const TmuxSession& session, const std::optional<ProgramExit>& ended) {
  // Stops this helper before `ended` is dereferenced; the test that called it goes on.
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 0);
  // The blanks on both sides matter: a mode switched off, written "-echo", or a longer name such
  // as "echoe" must not count as a match.
  EXPECT_NE(ended->terminal_modes.find(" echo "), std::string::npos) << ended->terminal_modes;
  EXPECT_NE(ended->terminal_modes.find(" icanon "), std::string::npos) << ended->terminal_modes;
  EXPECT_EQ(session.pane_format("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
  // The box is 61 cells wide: 26 + 6 + 27 = 59 between its two sides. Its title must be on row 1,
  // so its top edge is on row 0.
  EXPECT_EQ(line(session, 1), "│" + std::string(26, ' ') + "TRAXIM" + std::string(27, ' ') + "│")
      << "the credit box from the top-left corner\n"
      << session.capture();
}

TEST(TraximMenu, MenusAndTheirHelpLines) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(wait_for_line(session, 3, kFirstHelpLine)) << session.capture();
  EXPECT_EQ(line(session, 0).find(" T R A X I M   1.2 "), 30u * 3) << "30 frame cells of 3 bytes before it";
  EXPECT_EQ(line(session, 1), "║ Convert File            Directory           Modify Parameters           Quit ║");

  const struct {
    int column;
    std::string text;
  } helps[] = {{20, "Change Drive, Change Directory"},
               {43, "Change Parameters Used in Conversion"},
               {66, "Return to DOS"},
               {1, "Convert DIAGRIX to PCX or PCX to DIAGRIX"}};
  for (const auto& help : helps) {
    session.send_key("Right");
    EXPECT_TRUE(wait_for_line(session, 3, std::string(size_t(help.column), ' ') + help.text)) << help.text << "\n"
                                                                                              << session.capture();
  }

  // Hot keys open the pull-downs under their items.
  const struct {
    const char* key;
    int row;
    std::string entry;  // with the frame's left side
  } pulls[] = {{"c", 5, "│2 - PCX to DIAGRIX│"},
               {"d", 5, "│2 - Change Directory│"},
               {"m", 9, "│6 - No Files Viewed       │"},
               {"q", 4, "│Exit to DOS│"}};
  for (const auto& pull : pulls) {
    session.send_text(pull.key);
    EXPECT_TRUE(session.wait_for(pull.entry)) << pull.key << "\n" << session.capture();
    EXPECT_NE(line(session, pull.row).find(pull.entry), std::string::npos) << pull.key << "\n" << session.capture();
    press(session, "Escape");
    EXPECT_TRUE(wait_for_line(session, 4, "")) << pull.key << "\n" << session.capture();
  }

  // ESC on the bar, then YES.
  expect_restored(session, e2e::quit_traxim(session));
}

TEST(TraximMenu, SettingCommandsRewriteThePanelAndQThenEEndsAtOnce) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(wait_for_line(session, 3, kFirstHelpLine)) << session.capture();
  const struct {
    const char* item;
    int row;
    std::string shown;
  } commands[] = {
      {"2", 18, "Output type:       Color (320x200)"},        {"4", 19, "Output Color:      Black & White"},
      {"6", 20, "View File:         No Files Viewed"},        {"1", 18, "Output type:       B & W (640x200)"},
      {"3", 19, "Output Color:      Black & White Reversed"}, {"5", 20, "View File:         View Input File"}};
  for (const auto& command : commands) {
    session.send_text("m");
    ASSERT_TRUE(session.wait_for("6 - No Files Viewed")) << session.capture();
    session.send_text(command.item);
    EXPECT_TRUE(wait_for_line(session, command.row, command.shown)) << command.item << "\n" << session.capture();
  }
  // Q then E: no question, the credit box at once.
  const auto ended = e2e::quit_traxim(session, e2e::TraximExit::quit_menu);
  EXPECT_EQ(session.capture().find("Exit to DOS?"), std::string::npos);
  expect_restored(session, ended);
}

TEST(TraximMenu, DirectoryAndDriveChange) {
  StartFolder folder;
  StartFolder drive_d;
  std::filesystem::create_directories(std::filesystem::path(folder.path) / "sub");
  std::filesystem::create_directories(std::filesystem::path(drive_d.path) / "data");
  TmuxSession session({TRAXIM_PATH},
                      TmuxOptions{.environment = {"DOS_DRIVES=D=" + drive_d.path}, .working_directory = folder.path});
  ASSERT_TRUE(wait_for_line(session, 3, kFirstHelpLine)) << session.capture();
  const std::string start = folder.dos_text();

  // Alt-D at the menu does nothing.
  press(session, "M-d");
  EXPECT_EQ(session.capture().find("1 - Change Drive"), std::string::npos) << session.capture();

  // A relative directory shows where DOS went.
  session.send_text("d2");
  ASSERT_TRUE(session.wait_for("│  " + start)) << session.capture();
  settle();
  for (size_t i = 0; i < start.size(); ++i) session.send_key("BSpace");
  session.send_text("sub");
  session.send_key("Enter");
  ASSERT_TRUE(wait_for_line(session, 17, "Current Directory: " + start + "\\SUB")) << session.capture();
  EXPECT_EQ(session.capture().find("Enter new directory:"), std::string::npos) << "the dialogue is closed";

  // A refused letter, then drive D.
  session.send_text("d1");
  ASSERT_TRUE(session.wait_for("Valid drives are A thru E")) << session.capture();
  settle();
  session.send_text("f");
  ASSERT_TRUE(session.wait_for("15 - Invalid drive")) << session.capture();
  settle();
  session.send_key("Enter");
  ASSERT_TRUE(wait_for_line(session, 13, "")) << session.capture();
  settle();
  session.send_text("d");
  ASSERT_TRUE(wait_for_line(session, 17, "Current Directory: D:\\")) << session.capture();

  // A path from the root of the current drive, then ESC in both dialogues.
  session.send_text("d2");
  ASSERT_TRUE(session.wait_for("│  D:\\ ")) << session.capture();
  settle();
  for (int i = 0; i < 3; ++i) session.send_key("BSpace");
  session.send_text("\\data");
  session.send_key("Enter");
  ASSERT_TRUE(wait_for_line(session, 17, "Current Directory: D:\\DATA")) << session.capture();
  session.send_text("d2");
  ASSERT_TRUE(session.wait_for("│  D:\\DATA ")) << session.capture();
  settle();
  press(session, "Escape");
  session.send_text("d1");
  ASSERT_TRUE(session.wait_for("Enter new drive letter:")) << session.capture();
  settle();
  press(session, "Escape");
  ASSERT_TRUE(wait_for_line(session, 6, "")) << session.capture();
  EXPECT_EQ(line(session, 17), "Current Directory: D:\\DATA");

  expect_restored(session, e2e::quit_traxim(session));
}

// The counterpart of wait_for_line() for text whose row does not matter: it looks over the whole
// screen until the text is absent.
bool wait_until_gone(const TmuxSession& session, const std::string& text) {
  for (auto waited = 0ms; waited < 5s; waited += 20ms) {
    if (session.capture().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  }
  return false;
}

// Pasted text is four times what the PC's keyboard buffer holds; all of it reaches the field,
// whose sixtieth character ends the entry as Enter does. Keys pasted beyond a failed entry
// do not answer the message that follows.
TEST(TraximMenu, APasteIntoTheDirectoryFieldArrivesWholeAndAMessageStillWaits) {
  StartFolder folder;
  StartFolder drive_d;
  // 60 characters that lead to a directory short enough for the panel to show.
  const std::string deep = "\\AAAAAAAA\\..\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FF";
  ASSERT_EQ(deep.size(), 60u);
  std::filesystem::create_directories(drive_d.path + "/AAAAAAAA/BBBBBBBB/CCCCCCCC/DDDDDDDD/EEEEEEEE/FF");
  std::string missing = deep;
  missing[13] = 'Z';  // the folder after ".." is missing
  TmuxSession session({TRAXIM_PATH},
                      TmuxOptions{.environment = {"DOS_DRIVES=D=" + drive_d.path}, .working_directory = folder.path});
  ASSERT_TRUE(wait_for_line(session, 3, kFirstHelpLine)) << session.capture();
  session.send_text("d1");
  ASSERT_TRUE(session.wait_for("Enter new drive letter:")) << session.capture();
  settle();
  session.send_text("d");
  ASSERT_TRUE(wait_for_line(session, 17, "Current Directory: D:\\")) << session.capture();

  session.send_text("d2");
  ASSERT_TRUE(session.wait_for("│  D:\\ ")) << session.capture();
  settle();
  for (int i = 0; i < 3; ++i) session.send_key("BSpace");
  session.send_text(missing + std::string(20, 'x'));
  ASSERT_TRUE(session.wait_for("3 - Path not found")) << session.capture();
  settle();
  settle();
  EXPECT_NE(session.capture().find("3 - Path not found"), std::string::npos) << "the message did not wait\n"
                                                                             << session.capture();
  session.send_key("Enter");
  ASSERT_TRUE(wait_until_gone(session, "3 - Path not found")) << session.capture();
  settle();
  for (int i = 0; i < 3; ++i) session.send_key("BSpace");
  session.send_text(deep);
  ASSERT_TRUE(session.wait_for("Current Directory: D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FF "))
      << session.capture();
  EXPECT_EQ(session.capture().find("Enter new directory:"), std::string::npos) << session.capture();

  expect_restored(session, e2e::quit_traxim(session));
}

TEST(TraximMenu, NoAtTheQuestionRunsTheMenuAgainFromItsFirstItem) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.working_directory = folder.path});
  ASSERT_TRUE(wait_for_line(session, 3, kFirstHelpLine)) << session.capture();
  const std::string first = session.capture();
  session.send_key("Right");
  session.send_key("Right");
  ASSERT_TRUE(session.wait_for("Change Parameters Used in Conversion")) << session.capture();
  ASSERT_TRUE(e2e::ask_traxim_to_exit(session)) << session.capture();
  session.send_text("n");
  ASSERT_TRUE(wait_for_line(session, 3, kFirstHelpLine)) << session.capture();
  EXPECT_EQ(session.capture(), first);
  // The bar works as before: a setting, then ESC and YES.
  session.send_text("m2");
  ASSERT_TRUE(wait_for_line(session, 18, "Output type:       Color (320x200)")) << session.capture();
  expect_restored(session, e2e::quit_traxim(session));
}

TEST(TraximMenu, MonochromeHelpLinesAndParametersAreReadable) {
  StartFolder folder;
  TmuxSession session({TRAXIM_PATH}, TmuxOptions{.environment = {"NO_COLOR=1"}, .working_directory = folder.path});
  ASSERT_TRUE(session.wait_for("Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  EXPECT_EQ(line(session, 3), "Convert DIAGRIX to PCX or PCX to DIAGRIX") << "moved to column 0";
  // Black on light grey shows in reverse video.
  EXPECT_NE(session.capture_with_attributes().find("\x1b[7mConvert DIAGRIX to PCX or PCX to DIAGRIX"),
            std::string::npos)
      << session.capture_with_attributes();
  session.send_text("m");
  ASSERT_TRUE(session.wait_for("2 - Color (320x200)")) << session.capture();
  EXPECT_NE(session.capture_with_attributes().find("\x1b[7m│2 - Color (320x200)       │"), std::string::npos)
      << session.capture_with_attributes();
  press(session, "Escape");
  expect_restored(session, e2e::quit_traxim(session));
}

}  // namespace
