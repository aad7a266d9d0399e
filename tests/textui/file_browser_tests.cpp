/*
 * Runs textui::file_browse on a real host folder that the simulated PC sees as drive D:, and
 * checks the screen, the return value and the path left in result. The fixture fills the folder
 * before the test body starts; a test then queues its keys, browses, and may open the chosen path
 * through the DOS runtime. A return value from 0 up is the index of the chosen entry, and negative
 * values tell the ways of ending without a choice apart.
 */
#include "textui/file_browser.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pc/dos/runtime.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"
#include "widget_test_support.h"

namespace {

using namespace widget_testing;
namespace keys = pc::keys;
namespace fs = std::filesystem;
namespace runtime = pc::dos::runtime;

// A host folder of its own for each test, mapped as drive D:.
struct TempFolder {
  TempFolder() {
    // mkdtemp replaces the six X's in place, so it needs a writable buffer.
    std::string name = (fs::temp_directory_path() / "wbXXXXXX").string();
    path = mkdtemp(name.data());
  }
  ~TempFolder() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

// tm counts years from 1900 and months from 0, so March 2021 becomes 121 and 2. With tm_isdst at
// -1, mktime itself works out whether daylight saving applies, and the hour stays the local one
// asked for.
std::time_t local_time(int year, int month, int day, int hour) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_isdst = -1;
  return std::mktime(&when);
}

void write_file(const fs::path& path, size_t size, std::time_t modified) {
  // The temporary stream closes at the end of this statement. The time must be set after that,
  // since a later flush would change it to the present.
  std::ofstream(path, std::ios::binary) << std::string(size, 'x');
  const timespec times[2] = {{modified, 0}, {modified, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

pc::MachineConfig config_for(const TempFolder& folder) {
  pc::MachineConfig config = testing_support::TestMachine::default_config();
  // Start folder and drive D: are the same place, so patterns with and without a drive find the
  // same files.
  config.host_start_dir = folder.path.string();
  config.dos_drives = "D=" + folder.path.string();
  return config;
}

// Box at (5, 29): the names on rows 6.. from column 30.
constexpr int kTop = 5, kLeft = 29;

// The order of the bases matters: TempFolder is built first, so the path exists when config_for
// reads it, and it is destroyed last, after the machine that uses the folder.
class FileBrowserTest : public TempFolder, public WidgetTest {
 protected:
  FileBrowserTest() : WidgetTest(config_for(*this)) {
    write_file(path / "plan.pcx", 300, local_time(2021, 3, 1, 12));
    write_file(path / "Alpha.PCX", 0, local_time(2020, 6, 15, 17));
    write_file(path / "zeta.pcx", 50, local_time(2020, 6, 15, 9));
    write_file(path / "floor-plan-level-2.pcx", 120, local_time(2022, 1, 1, 8));
    // Appending makes the size 129 and moves the modification time to the present, so this file
    // remains the newest of the four.
    std::ofstream(path / "floor-plan-level-2.pcx", std::ios::app) << "long name";
    write_file(path / "notes.txt", 10, local_time(2020, 1, 1, 8));
    // This hidden file, the directory sub.pcx and the pipe match *.PCX by name but must not be
    // listed.
    write_file(path / ".secret.pcx", 10, local_time(2020, 1, 1, 8));
    fs::create_directory(path / "sub.pcx");
    mkfifo((path / "pipe.pcx").c_str(), 0600);
    fs::create_directory(path / "empty");
  }

  int browse(const char* pattern, int sort_kind = textui::kSortByName, int max_rows = 16) {
    return textui::file_browse(pattern, 0, result, sort_kind, kTop, kLeft, max_rows, textui::kNormalFg,
                               textui::kNormalBg, textui::kFrameSingle);
  }
  std::vector<std::string> shown_names(int rows) const {
    std::vector<std::string> names;
    for (int i = 0; i < rows; ++i) {
      std::string name = pc.text(kTop + 1 + i, kLeft + 1, 12);
      // find gives npos, the largest value, when nothing is found, so min picks whichever of blank
      // and frame comes first. A name that fills all 12 columns, such as FLOOR-~1.PCX, has neither
      // and stays whole.
      const size_t end = std::min(name.find(' '), name.find("│"));
      if (end != std::string::npos) name.erase(end);
      names.push_back(name);
    }
    return names;
  }
  // Reading through the DOS runtime proves that the returned path works for a DOS program, short
  // name included.
  std::string read_dos_file(const char* dos_path) const {
    runtime::File* file = runtime::fopen(dos_path, "rb");
    if (file == nullptr) return "(cannot open)";
    std::string content;
    for (int byte = runtime::fgetc(file); byte != -1; byte = runtime::fgetc(file)) content += char(byte);
    runtime::fclose(file);
    return content;
  }

  // The starting text shows whether a call wrote to result at all.
  char result[textui::kResultPathBytes] = "untouched";
};

TEST_F(FileBrowserTest, SortKinds) {
  struct Case {
    int sort_kind;
    std::vector<std::string> names;
  };
  // By size the order is 0, 50, 129, 300. ALPHA and ZETA share a date, so only the hour, 9 before
  // 17, puts ZETA first by date.
  const Case cases[] = {
      {textui::kSortByName, {"ALPHA.PCX", "FLOOR-~1.PCX", "PLAN.PCX", "ZETA.PCX"}},
      {textui::kSortBySize, {"ALPHA.PCX", "ZETA.PCX", "FLOOR-~1.PCX", "PLAN.PCX"}},
      {textui::kSortByDate, {"ZETA.PCX", "ALPHA.PCX", "PLAN.PCX", "FLOOR-~1.PCX"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("sort kind " + std::to_string(c.sort_kind));
    repaint();
    // The checks below read the list off the screen, so no key that would close it is queued.
    run_until_script_ends([&] { browse("D:\\*.PCX", c.sort_kind); });
    EXPECT_EQ(shown_names(4), c.names);
    EXPECT_EQ(pc.text(kTop + 5, kLeft, 1), "└") << "hidden, system and directory entries are left out";
    EXPECT_EQ(pc.text(kTop, kLeft, 14), "┌─── D:\\ ────┐");
  }
  // As found: the same four names in the order DOS gives them.
  repaint();
  run_until_script_ends([&] { browse("D:\\*.PCX", textui::kSortAsFound); });
  std::vector<std::string> found = shown_names(4);
  // The order in which a host folder yields its entries is not fixed, so only the set of names is
  // compared.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, cases[0].names);
}

TEST_F(FileBrowserTest, TheChosenPathOpensTheFileThatWasShown) {
  // Down moves from ALPHA.PCX at index 0 to index 1, whose short name must lead back to the
  // long-named host file.
  push(script({keys::kDown, keys::kEnter}));
  EXPECT_EQ(browse("D:\\*.PCX"), 1);
  EXPECT_STREQ(result, "D:\\FLOOR-~1.PCX");
  EXPECT_EQ(read_dos_file(result), std::string(120, 'x') + "long name");
  expect_untouched();
}

TEST_F(FileBrowserTest, APatternWithoutDriveOrDirectorySearchesWhereDosStands) {
  // The letter alone finds ZETA.PCX at index 3 and chooses it; no Enter follows.
  push(script({"z"}));
  EXPECT_EQ(browse("*.pcx"), 3);
  char cwd[runtime::MAXPATH];
  ASSERT_NE(runtime::getcwd(cwd, sizeof cwd), nullptr);
  EXPECT_EQ(std::string(result), std::string(cwd) + "\\ZETA.PCX");
  EXPECT_EQ(read_dos_file(result), std::string(50, 'x'));
  expect_untouched();
}

TEST_F(FileBrowserTest, ADriveWithoutDirectoryTakesThatDrivesDirectory) {
  push(script({keys::kEnter}));
  EXPECT_EQ(browse("d:*.PCX"), 0);
  EXPECT_STREQ(result, "D:\\ALPHA.PCX");
  // ALPHA.PCX has no bytes, so an empty string means it opened; a failed open would give "(cannot
  // open)".
  EXPECT_EQ(read_dos_file(result), "");
}

TEST_F(FileBrowserTest, ManyMatchesScrollInTheRowsGiven) {
  fs::create_directory(path / "many");
  // The leading zero makes name order the same as number order.
  for (int i = 0; i < 40; ++i)
    write_file(path / "many" / ("f" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".pcx"), 1, 0);
  push(script({keys::kEnd}));
  run_until_script_ends([&] { browse("D:\\MANY\\*.PCX"); });
  // End puts F39 on the last of 16 rows, so the top row shows 39 - 15 = 24.
  EXPECT_EQ(shown_names(16).front(), "F24.PCX");
  EXPECT_EQ(shown_names(16).back(), "F39.PCX");
  EXPECT_EQ(pc.text(kTop + 17, kLeft, 1), "└");

  repaint();
  run_until_script_ends([&] { browse("D:\\*.PCX", textui::kSortByName, 3); });
  EXPECT_EQ(pc.text(kTop + 4, kLeft, 1), "└") << "the rows asked for, when fewer than the matches";
}

// The output name's list sits at (7, 54): a deep folder's title keeps its end, so the box
// stays on the screen, and the chosen path is the whole one.
TEST_F(FileBrowserTest, ADeepFoldersListStaysOnTheScreen) {
  const fs::path deep = path / "aaaaaaaa" / "bbbbbbbb" / "cccccccc";
  fs::create_directories(deep);
  write_file(deep / "plan.pcx", 1, 0);
  auto browse_deep = [&] {
    return textui::file_browse("D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\*.*", 0, result, textui::kSortByName, 7, 54, 16,
                               textui::kNormalFg, textui::kNormalBg, textui::kFrameSingle);
  };
  const std::string left_of_box = pc.text(8, 0, 54);
  run_until_script_ends(browse_deep);
  // The full path has 30 characters; the title keeps its last 21 behind the « mark. With blanks
  // and corners that makes 26 columns, from 54 to 79, the last column of an 80-column screen.
  EXPECT_EQ(pc.text(7, 54, 26), "┌ «AA\\BBBBBBBB\\CCCCCCCC\\ ┐");
  EXPECT_EQ(pc.text(8, 54, 26), "│PLAN.PCX                │");
  EXPECT_EQ(pc.text(8, 0, 54), left_of_box);
  repaint();
  push(script({keys::kEnter}));
  EXPECT_EQ(browse_deep(), 0);
  EXPECT_STREQ(result, "D:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\PLAN.PCX");
  expect_untouched();
}

// path is what result must hold afterwards, with "untouched" where the call must not write to it.
struct OutcomeCase {
  const char* name;
  const char* pattern;
  std::vector<uint16_t> keys;
  int result;
  const char* path;
};

TEST_F(FileBrowserTest, LeavingAndFindingNothing) {
  const OutcomeCase cases[] = {
      {"ESC empties the result", "D:\\*.PCX", script({keys::kDown, keys::kEscape}), -1, ""},
      {"a key the keyboard layer consumed", "D:\\*.PCX", {kConsumedKey}, -2, ""},
      {"an empty directory", "D:\\EMPTY\\*.PCX", {}, -3, "untouched"},
      {"no match", "D:\\*.DGX", {}, -3, "untouched"},
      {"a drive that maps to nothing", "E:\\*.PCX", {}, -3, "untouched"},
      {"a directory that does not exist", "D:\\NOWHERE\\*.PCX", {}, -3, "untouched"},
  };
  for (const OutcomeCase& c : cases) {
    SCOPED_TRACE(c.name);
    repaint();
    // Earlier cases empty the buffer, so it is filled again for each one.
    std::strcpy(result, "untouched");
    push(c.keys);
    EXPECT_EQ(browse(c.pattern), c.result);
    EXPECT_STREQ(result, c.path);
    EXPECT_EQ(keys_left(), 0);
    expect_untouched();
  }
}

// Requests 1 to 5 fail before the pick list starts and 6 to 8 inside it, which is why result goes
// from kept to emptied between the loops. The -2 here leaves result alone, unlike the -2 for a
// consumed key, which empties it.
TEST_F(FileBrowserTest, NoMemory) {
  // Parts, title, entries and the two pointer arrays: -2 and the result as it was.
  for (int request = 1; request <= 5; ++request) {
    SCOPED_TRACE("failing request " + std::to_string(request));
    std::strcpy(result, "untouched");
    textui::ui_fail_request(request);
    EXPECT_EQ(browse("D:\\*.PCX"), -2);
    EXPECT_STREQ(result, "untouched");
    expect_untouched();
  }
  // The pick list's own: -1 and an empty result.
  for (int request = 6; request <= 8; ++request) {
    SCOPED_TRACE("failing request " + std::to_string(request));
    std::strcpy(result, "untouched");
    textui::ui_fail_request(request);
    EXPECT_EQ(browse("D:\\*.PCX"), -1);
    EXPECT_STREQ(result, "");
    expect_untouched();
  }
}

}  // namespace
