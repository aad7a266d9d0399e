/*
 * Drives the change-drive and change-directory dialogues, and the Alt-D pop-up that opens them
 * during a text entry, with scripted keys on an emulated machine. A test boots the machine, queues
 * the keys the code will read and only then calls the dialogue, which uses up the script before it
 * returns. Results are checked in three places that must agree: the shell's own copy of the
 * directory, the panel on screen, and DOS itself. Screens that are gone by the time the call
 * returns are looked up in the pages logged while the program waited for a key.
 */
#include "shell/directory_dialogues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>

#include "dialogue_fixture.h"
#include "host_base/key_words.h"
#include "pc/dos/runtime.h"
#include "shell/main_menu.h"
#include "textui/line_editor.h"

namespace {

using shell::dialogue;
using shell::names;
using shell_testing::chars_at;
using shell_testing::DialogueTest;
using shell_testing::Page;
using shell_testing::pages_seen;
namespace keys = pc::keys;

// The key word as the BIOS delivers it: scan code 0x20 in the high byte and zero in the low byte,
// because Alt-D has no character. It is what the script pushes; the hook is handed the key in
// another form, textui::kKeyAltD.
constexpr uint16_t kAltD = 0x2000;

// Copies the display in the same layout as the logged pages, characters and attributes both, so
// comparing two copies also catches a colour left behind by a closed box.
Page page_now(const pc::Machine& machine) {
  const auto cells = machine.displayed_text();
  return {cells.begin(), cells.end()};
}

// A slash at index 2 is the one after the drive colon, and it has to stay: "C:\START" gives "C:\",
// not "C:", while "C:\TMP\START" (last slash at 6) gives "C:\TMP".
std::string parent_of(const std::string& dos_dir) {
  const size_t slash = dos_dir.rfind('\\');
  return slash == 2 ? dos_dir.substr(0, 3) : dos_dir.substr(0, slash);
}

class DriveDialogueTest : public DialogueTest {};

// The letter offered never falls below E here: with only D mapped the text ends in E, and a
// mapping beyond that raises it to the highest mapped letter, G or Z.
TEST_F(DriveDialogueTest, LastValidDriveComesFromTheDriveCount) {
  struct Case {
    std::string dos_drives;  // besides D, which every case maps
    char last;
  };
  for (const Case& c : {Case{"", 'E'}, Case{"G=.", 'G'}, Case{"Z=.", 'Z'}}) {
    // A non-empty argument replaces the default mapping of boot, so D has to be named again beside
    // the drive under test.
    boot("D=" + (folders.root / "d").string() + ";" + c.dos_drives);
    key(keys::kEscape);
    shell::change_drive();
    const Page* shown = page_showing(8, 23, "Valid drives are A thru ");
    ASSERT_NE(shown, nullptr) << c.last;
    EXPECT_EQ(chars_at(*shown, 8, 23, 25), std::string("Valid drives are A thru ") + c.last);
    EXPECT_EQ(chars_at(*shown, 6, 23, 23), "Enter new drive letter:");
    EXPECT_EQ(chars_at(*shown, 9, 23, 20), "ESC = return to menu");
    // 218 and 217 are the upper left and lower right corners of a single-line frame in the PC
    // character set. The cast is needed because char may be signed, and 218 would then read as
    // -38.
    EXPECT_EQ(uint8_t(chars_at(*shown, 4, 20, 1)[0]), 218) << "single frame from (4, 20)";
    EXPECT_EQ(uint8_t(chars_at(*shown, 10, 50, 1)[0]), 217) << "to (10, 50)";
  }
}

TEST_F(DriveDialogueTest, LettersAToEInEitherCaseSelectTheirDrive) {
  struct Case {
    char typed;
    int drive;
    bool readable;  // A, B and E map to nothing: selected, but their directory is unknown
  };
  // Drives count from 0 for A, so 'c' gives 2 and 'd' gives 3.
  const Case cases[] = {{'a', 0, false}, {'B', 1, false}, {'c', 2, true},  {'C', 2, true},
                        {'d', 3, true},  {'D', 3, true},  {'e', 4, false}, {'E', 4, false}};
  for (const Case& c : cases) {
    boot();
    const std::string old_dir = names.current_dir;
    key(c.typed);
    shell::change_drive();
    EXPECT_EQ(current_drive(), c.drive) << c.typed;
    // C comes up in the start folder and D in its root. For a drive that maps to nothing the
    // stored directory is overwritten with as many spaces as the old one had characters; it does
    // not become an empty string.
    const std::string expected = c.drive == 2 ? start_dir : c.drive == 3 ? "D:\\" : std::string(old_dir.size(), ' ');
    EXPECT_EQ(names.current_dir, expected) << c.typed;
    EXPECT_EQ(panel_directory(), padded(c.readable ? expected : "", 61)) << c.typed;
    // Row 4, columns 20 to 50, is where the top edge of the dialogue's frame was.
    EXPECT_EQ(pc->text(4, 20, 31), std::string(31, ' ')) << "the dialogue is gone";
  }
}

TEST_F(DriveDialogueTest, OtherKeysGiveInvalidDriveAndAskAgain) {
  // With the default mapping the last valid letter is E, so 'f' is the first letter refused. The
  // digit is no drive at all, and the last two are keys without a character.
  for (uint16_t refused : {keys::for_ascii('f'), keys::for_ascii('1'), keys::kUp, kAltD}) {
    boot();
    const Page before = page_now(pc->machine);
    key(refused);
    key(keys::kEnter);  // dismisses the message
    key(keys::kEscape);
    shell::change_drive();
    EXPECT_EQ(pc->presenter.keys_left(), 0u) << refused;
    const Page* message = page_showing(13, 23, "15 - Invalid drive");
    ASSERT_NE(message, nullptr) << refused;
    // An ordinary key is echoed after the prompt.
    const char echo = refused == kAltD || refused == keys::kUp ? ' ' : char(refused & 0xFF);
    // The prompt is 23 characters from column 23, so it ends at column 45; after one blank the
    // echo stands at column 47.
    EXPECT_EQ(chars_at(*message, 6, 47, 1)[0], echo) << refused;
    EXPECT_EQ(current_drive(), 2) << refused;
    EXPECT_EQ(names.current_dir, start_dir) << refused;
    EXPECT_EQ(page_now(pc->machine), before) << "ESC leaves everything as it was";
  }
}

class DirectoryDialogueTest : public DialogueTest {};

TEST_F(DirectoryDialogueTest, LayoutAndEscapeChangeNothing) {
  boot();
  const Page before = page_now(pc->machine);
  key(keys::kEscape);
  shell::change_directory();
  const Page* shown = page_showing(6, 23, "Enter new directory:");
  ASSERT_NE(shown, nullptr);
  // The start folder's length depends on the host's temporary directory. The text is compared only
  // when it fits the 25 cells looked at.
  if (start_dir.size() < 25) {
    EXPECT_EQ(chars_at(*shown, 8, 23, 25), padded(start_dir, 25)) << "the entry starts with it";
  }
  EXPECT_EQ(chars_at(*shown, 10, 23, 20), "ESC = return to menu");
  EXPECT_EQ(uint8_t(chars_at(*shown, 12, 50, 1)[0]), 217) << "single frame to (12, 50)";
  EXPECT_EQ(page_now(pc->machine), before);
  EXPECT_EQ(names.current_dir, start_dir);
}

TEST_F(DirectoryDialogueTest, NewDirectoryIsWhereDosWent) {
  struct Case {
    int start_drive;
    std::string typed;
    std::string shown;  // with "<start>" for the start folder's DOS name
  };
  // The rows cover a relative name in either case, the parent, a path that goes up and down again,
  // a path that names another drive, a path from the root of the current drive, the root itself,
  // and a full path on C.
  const Case cases[] = {
      {2, "SUB", "<start>\\SUB"},  {2, "sub", "<start>\\SUB"},
      {2, "..", "<parent>"},       {2, "data\\..\\sub", "<start>\\SUB"},
      {2, "d:\\data", "D:\\DATA"}, {3, "\\DATA", "D:\\DATA"},
      {3, "\\", "D:\\"},           {2, "<start>\\DATA", "<start>\\DATA"},
  };
  for (const Case& c : cases) {
    boot();
    int count = 0;
    // Selects the drive directly in DOS, behind the shell's back, so the dialogue must find out
    // for itself where it is. The returned drive count is not used.
    textui::drive_select(c.start_drive, count);
    // Replaces a mark only at the beginning of the text: "<start>\SUB" becomes the start folder's
    // DOS path followed by "\SUB", and text without a mark comes back unchanged.
    auto expand = [&](std::string text) {
      for (const auto& [mark, value] : {std::pair<std::string, std::string>{"<start>", start_dir},
                                        std::pair<std::string, std::string>{"<parent>", parent_of(start_dir)}}) {
        if (text.starts_with(mark)) text = value + text.substr(mark.size());
      }
      return text;
    };
    const std::string typed = expand(c.typed);
    // The entry starts with the current directory, read again from DOS.
    names.current_dir[0] = '\0';
    pc->presenter.pause(2);
    // retype_directory would not do here: it counts its backspaces from names.current_dir, which
    // was just emptied. The entry holds the start folder on C or the three characters "D:\" on D,
    // so that many are deleted.
    type(std::string(c.start_drive == 2 ? start_dir.size() : 3, '\b') + typed + "\r");
    shell::change_directory();
    EXPECT_EQ(pc->presenter.keys_left(), 0u) << typed;
    EXPECT_EQ(names.current_dir, expand(c.shown)) << typed;
    EXPECT_EQ(panel_directory(), padded(expand(c.shown), 61)) << typed;
    EXPECT_EQ(current_drive(), expand(c.shown)[0] - 'A') << typed;
    // Asks DOS as well, since the shell's copy and the panel could agree with each other and still
    // both be wrong.
    char dos_dir[64] = "";
    EXPECT_NE(pc::dos::runtime::getcwd(dos_dir, 64), nullptr);
    EXPECT_EQ(std::string(dos_dir), expand(c.shown)) << typed;
  }
}

// A relative path of `length` characters through folders whose names DOS shows as they are.
std::string folders_of_length(size_t length) {
  std::string relative;
  while (length > 8) {
    // At most 8 characters per name keeps it valid in DOS. Taking no more than length - 2 leaves
    // room for the backslash and at least one character after it. For 20: 8 and a slash leaves 11,
    // 8 and a slash leaves 2, then "zz", so 9 + 9 + 2 = 20.
    const size_t name = std::min<size_t>(8, length - 2);
    relative += std::string(name, 'a') + "\\";
    length -= name + 1;
  }
  return relative + std::string(length, 'z');
}

std::string in_capitals(std::string text) {
  // The parameter is unsigned char because toupper is undefined for negative values other than
  // EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return char(std::toupper(c)); });
  return text;
}

// DOS takes directories of up to 66 characters, but what the panel shows and patterns start from
// is read back in 60 bytes: a deeper one would leave the panel and the list on a folder DOS is not
// in. It is refused as a path not found, with DOS back where it was.
TEST_F(DirectoryDialogueTest, ADirectoryTooLongToShowIsRefusedAndDosStaysPut) {
  struct Case {
    size_t length;  // of the new directory's DOS text
    bool on_d;      // typed as D:\... while C is the current drive
    bool taken;
  };
  // 59 characters and the terminating zero just fill the 60 bytes, so 59 is the longest directory
  // taken and 60 the first refused. Both sides of that limit are tried on the current drive and on
  // another one.
  for (const Case& c : {Case{59, false, true}, Case{60, false, false}, Case{63, false, false}, Case{66, false, false},
                        Case{59, true, true}, Case{60, true, false}}) {
    SCOPED_TRACE(std::to_string(c.length) + (c.on_d ? " on D" : " on C"));
    boot();
    ASSERT_LT(start_dir.size() + 2, c.length) << "the start folder is too deep for the case";
    const std::string base = c.on_d ? "D:" : start_dir;
    // The length is made up of the base, one backslash and the relative part. For 59 on D that is
    // 2 + 1 + 56.
    const std::string relative = folders_of_length(c.length - base.size() - 1);
    std::string host = ((c.on_d ? folders.root / "d" : folders.root / "start") / relative).string();
    // The relative path is built with DOS separators; the host needs forward slashes, or it would
    // make one folder with backslashes in its name.
    std::replace(host.begin(), host.end(), '\\', '/');
    std::filesystem::create_directories(host);
    const std::string shown = in_capitals(base + "\\" + relative);
    ASSERT_EQ(shown.size(), c.length) << shown;

    retype_directory(c.on_d ? "d:\\" + relative : relative);
    if (!c.taken) {
      key(keys::kEnter);  // the message
      key(keys::kEscape);
    }
    shell::change_directory();
    EXPECT_EQ(pc->presenter.keys_left(), 0u);
    const std::string now = c.taken ? shown : start_dir;
    EXPECT_EQ(names.current_dir, now);
    EXPECT_EQ(panel_directory(), padded(now.substr(0, 60), 61));
    // The row below the panel's directory must keep its text, which an overlong directory would
    // overwrite.
    EXPECT_EQ(pc->line(18), padded("Output type:       B & W (640x200)", 80)) << "nothing spilt onto the next line";
    EXPECT_EQ(current_drive(), c.taken && c.on_d ? 3 : 2);
    char dos_dir[64] = "";
    ASSERT_NE(pc::dos::runtime::getcwd(dos_dir, 64), nullptr);
    EXPECT_EQ(std::string(dos_dir), now) << "DOS is where the panel says";
    if (c.on_d) {
      char on_d[64] = "";
      // DOS numbers drives from 1 in this call, so 4 is D, and the text comes without drive and
      // leading backslash. Each drive keeps its own current directory, so a refusal must put D
      // back to its root even though C is the current drive.
      ASSERT_EQ(textui::dir_get(4, on_d), 0);
      EXPECT_EQ("D:\\" + std::string(on_d), c.taken ? shown : "D:\\") << "D's own directory";
    }
    if (c.taken) continue;
    const Page* message = page_showing(13, 23, "3 - Path not found");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(chars_at(*message, 14, 28, 16), "Result too large");
    EXPECT_EQ(chars_at(pages_seen.back(), 6, 23, 20), "Enter new directory:") << "asked again";
  }
}

// Where DOS cannot tell the current directory (a drive without a medium, a folder a script took
// away), the dialogue says so with a numbered message and the entry starts empty, so a typed path
// is taken as typed.
TEST_F(DirectoryDialogueTest, AnUnknownDirectoryIsNumberedAndTheEntryStartsEmpty) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    const char* message;
    const char* reason;
  };
  const Case cases[] = {
      {"empty drive",
       [this] {
         key('a');
         shell::change_drive();
       },
       "15 - Invalid drive", "No such device"},
      {"folder gone",
       [this] {
         // Goes into SUB through DOS and then deletes it on the host, so the machine's current
         // directory no longer exists when the dialogue asks for it.
         ASSERT_EQ(textui::dir_change("SUB"), 0);
         std::filesystem::remove(folders.root / "start" / "sub");
       },
       "3 - Path not found", "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    boot();
    c.prepare();
    // Drops the pages logged during the preparation, so that the lookups below find only what
    // change_directory showed.
    pages_seen.clear();
    key(keys::kEnter);  // the message
    pc->presenter.pause(3);
    // No backspaces come first because the entry starts empty. The path carries its drive letter,
    // which also brings the machine back from A to C in the first case.
    type(start_dir + "\r");
    shell::change_directory();
    EXPECT_EQ(pc->presenter.keys_left(), 0u);
    const Page* message = page_showing(11, 20, "\xDA");
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(chars_at(*message, 13, 23, 39), padded(c.message, 39));
    EXPECT_EQ(chars_at(*message, 14, 28, 30), padded(c.reason, 30));
    EXPECT_EQ(chars_at(*message, 8, 23, 25), std::string(25, ' ')) << "the entry under the message is empty";
    EXPECT_EQ(names.current_dir, start_dir);
    EXPECT_EQ(panel_directory(), padded(start_dir, 61));
    EXPECT_EQ(current_drive(), 2);
  }
}

TEST_F(DirectoryDialogueTest, RefusedPathShowsTheDosErrorAndOffersTheOldDirectory) {
  boot();
  retype_directory("NOSUCH");
  key(keys::kEnter);  // the message
  key(keys::kEscape);
  shell::change_directory();
  EXPECT_EQ(pc->presenter.keys_left(), 0u);
  const Page* message = page_showing(13, 23, "3 - Path not found");
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(chars_at(*message, 14, 27, 8), std::string(8, ' ')) << "no extra text";
  // Asked again with the old directory as the text.
  const Page& last = pages_seen.back();
  EXPECT_EQ(chars_at(last, 6, 23, 20), "Enter new directory:");
  if (start_dir.size() < 25) {
    EXPECT_EQ(chars_at(last, 8, 23, 25), padded(start_dir, 25));
  }
  EXPECT_EQ(names.current_dir, start_dir);
  EXPECT_EQ(panel_directory(), padded(start_dir, 61));
}

TEST_F(DirectoryDialogueTest, TheSixtiethCharacterEndsTheEntryAsEnterDoes) {
  boot();
  // 60 characters: DOS refuses the path, and the entry is asked again.
  retype_directory(std::string(60, 'x'));
  pc->presenter.pause(2);
  key(keys::kEnter);
  key(keys::kEscape);
  shell::change_directory();
  EXPECT_EQ(pc->presenter.keys_left(), 0u);
  EXPECT_NE(page_showing(13, 23, "3 - Path not found"), nullptr);
}

class DirectoryHotkeyTest : public DialogueTest {
 protected:
  void SetUp() override {
    // The base class must run first: it saves the hook that TearDown puts back, and after the
    // assignment below it would save this one instead.
    DialogueTest::SetUp();
    textui::extended_key_hook = shell::directory_hotkey;
  }
  // A name entry as the convert command runs it: field at (8, 4), "*.*" to start with.
  int name_entry() {
    textui::cursor_set(8, 4);
    // The hook acts on Alt-D only while this flag is set, so it is raised just for the length of
    // the entry and the result is kept until it is cleared again.
    dialogue.dir_hotkey_enabled = 1;
    const int result =
        textui::line_edit(13, 0, textui::kEndEnter, 27, 1, 2, text, 1, textui::kReverseFg, textui::kReverseBg, 13);
    dialogue.dir_hotkey_enabled = 0;
    return result;
  }
  char text[80] = "*.*";
};

TEST_F(DirectoryHotkeyTest, DuringAnEntryThePopUpChangesDriveAndTheEntryGoesOn) {
  boot();
  type("AB");
  pc->presenter.push_key(kAltD);
  pc->presenter.push_key(keys::for_ascii('1'));  // the pop-up's hot key: Change Drive
  // The drive dialogue discards keys typed ahead, so its letter comes after a pause, unlike the
  // keys for the pop-up.
  key('d');
  type("C\r");
  EXPECT_EQ(name_entry(), 13);
  EXPECT_STREQ(text, "*.*ABC");
  EXPECT_EQ(pc->text(8, 4, 13), padded("*.*ABC", 13)) << "the field shows the whole text";
  EXPECT_EQ(names.current_dir, std::string("D:\\"));
  EXPECT_EQ(panel_directory(), padded("D:\\", 61));
  EXPECT_EQ(dialogue.dir_hotkey_busy, 0);
  // The title is centred in a box 22 wide from column 26: (22 - 9) / 2 = 6, so the 9 letters start
  // at column 32.
  const Page* popup = page_showing(5, 26 + (22 - 9) / 2, "Directory");
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(chars_at(*popup, 6, 27, 20), "1 - Change Drive    ");
  EXPECT_EQ(chars_at(*popup, 7, 27, 20), "2 - Change Directory");
  EXPECT_EQ(chars_at(*popup, 8, 4, 13), padded("*.*AB", 13)) << "the entry stays on screen";
  EXPECT_NE(page_showing(6, 23, "Enter new drive letter:"), nullptr);
}

TEST_F(DirectoryHotkeyTest, DuringAnEntryNoSecondPopUpOpensInsideTheFirst) {
  boot();
  pc->presenter.push_key(kAltD);
  pc->presenter.push_keys({keys::kDown, keys::kEnter});  // Change Directory
  key(kAltD);                                            // inside its entry: ignored
  retype_directory("SUB");
  type("\r");  // ends the name entry
  EXPECT_EQ(name_entry(), 13);
  EXPECT_STREQ(text, "*.*");
  EXPECT_EQ(names.current_dir, start_dir + "\\SUB");
  // The pop-up's top row is row 5, which lies inside the dialogue's frame and is blank there. Text
  // or a frame in that row while the prompt is visible would mean that a second pop-up had opened.
  for (const Page& page : pages_seen) {
    if (chars_at(page, 6, 23, 20) != "Enter new directory:") continue;
    EXPECT_EQ(chars_at(page, 5, 21, 29), std::string(29, ' ')) << "a pop-up over the dialogue";
  }
}

TEST_F(DirectoryHotkeyTest, EscapeInThePopUpChangesNothing) {
  boot();
  const Page before = page_now(pc->machine);
  // The first ESC closes the pop-up, the second ends the name entry.
  pc->presenter.push_keys({kAltD, keys::kEscape, keys::kEscape});
  EXPECT_EQ(name_entry(), 27);
  // The entry leaves the character that ended it in the text when that is ESC; after Enter the
  // other tests find the text without it.
  EXPECT_STREQ(text, "*.*\x1b");
  EXPECT_NE(page_showing(6, 27, "1 - Change Drive"), nullptr);
  EXPECT_EQ(names.current_dir, start_dir);
  EXPECT_EQ(pc->text(5, 26, 22), std::string(22, ' '));
  // A row takes 160 bytes, 80 cells of two bytes, so this compares row 14 to the bottom. The rows
  // above include the entry field at row 8, which name_entry has drawn since the first copy.
  EXPECT_TRUE(std::equal(before.begin() + 160 * 14, before.end(), page_now(pc->machine).begin() + 160 * 14));
}

TEST_F(DirectoryHotkeyTest, LeavesOtherKeysAndAltDOutsideAnEntryOrWhileOpen) {
  struct Case {
    int16_t key;
    int16_t enabled, busy;
  };
  boot();
  // One condition is broken at a time: no entry running, a pop-up already open, then keys other
  // than Alt-D with everything else ready.
  for (const Case& c : {Case{textui::kKeyAltD, 0, 0}, Case{textui::kKeyAltD, 1, 1}, Case{textui::kKeyUp, 1, 0},
                        Case{textui::kKeyF1, 1, 0}, Case{-33, 1, 0}}) {
    dialogue.dir_hotkey_enabled = c.enabled;
    dialogue.dir_hotkey_busy = c.busy;
    const Page before = page_now(pc->machine);
    // The hook takes the key by reference and may change it; an unchanged value shows that the key
    // is passed on. No keys are scripted, so it must also return without waiting for one.
    int16_t key = c.key;
    shell::directory_hotkey(key);
    EXPECT_EQ(key, c.key);
    EXPECT_EQ(dialogue.dir_hotkey_busy, c.busy);
    EXPECT_EQ(page_now(pc->machine), before) << c.key;
  }
}

TEST_F(DirectoryHotkeyTest, AtTheMenuAltDDoesNothing) {
  boot();
  pc->presenter.push_key(kAltD);
  key(keys::kEscape);
  shell::main_menu_step();
  EXPECT_EQ(pc->presenter.keys_left(), 0u);
  // The 16 cells where the pop-up would show "1 - Change Drive" stay blank on every logged page.
  for (const Page& page : pages_seen) EXPECT_EQ(chars_at(page, 6, 27, 16), std::string(16, ' '));
  EXPECT_EQ(names.current_dir, start_dir);
  EXPECT_EQ(pc->presenter.beeps(), 1) << "the bar refuses it as any key it does not know";
}

TEST_F(DirectoryHotkeyTest, TheDirectoryMenuRunsBothDialogues) {
  boot();
  // Each dialogue returns to the menu bar, so 'd' opens the Directory menu afresh before each
  // choice; the last time ESC is pressed instead of choosing.
  key('d');
  key('2');
  retype_directory("SUB");
  key('d');
  key('1');
  key('d');
  key(keys::kEscape);
  shell::main_menu_step();
  EXPECT_EQ(pc->presenter.keys_left(), 0u);
  EXPECT_EQ(names.current_dir, std::string("D:\\"));
  int count = 0;
  // Goes back to C through DOS to read the directory that C kept while D was current.
  textui::drive_select(2, count);
  char dos_dir[64] = "";
  ASSERT_NE(pc::dos::runtime::getcwd(dos_dir, 64), nullptr);
  EXPECT_EQ(std::string(dos_dir), start_dir + "\\SUB") << "the change on C stays";
}

}  // namespace
