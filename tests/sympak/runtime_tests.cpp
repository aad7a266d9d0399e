// SYMPAK's run time on a headless machine: file look-up with its folder fall-back, the
// environment, keys and the memory error line.
#include "sympak/runtime.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "program_run.h"
#include "test_machine.h"

namespace sympak {
namespace {

pc::MachineConfig config_in(const program_testing::TemporaryFolder& folder, std::vector<std::string> environment = {}) {
  pc::MachineConfig config = testing_support::TestMachine::default_config();
  config.host_start_dir = folder.path().string();
  config.environment = std::move(environment);
  return config;
}

TEST(SympakRunTime, FileExistsGivesTheFullNameOfTheMatch) {
  program_testing::TemporaryFolder folder;
  folder.write("TV.SYM", "tv");
  std::filesystem::create_directory(folder.path() / "SYM");
  folder.write("SYM/RADIO.SYM", "r");
  std::filesystem::create_directory(folder.path() / "EMPTY");
  std::filesystem::create_directory(folder.path() / "EMPTY" / "INNER");
  testing_support::TestMachine pc(config_in(folder));
  const struct {
    std::string name;
    std::string found;  // "" for not found
  } cases[] = {
      {"TV.SYM", "TV.SYM"},
      {"tv.sym", "TV.SYM"},
      {"*.SYM", "TV.SYM"},
      {"SYM\\RADIO.SYM", "SYM\\RADIO.SYM"},
      {"SYM\\", "SYM\\RADIO.SYM"},  // a trailing backslash searches the folder
      {"SYM", "SYM\\RADIO.SYM"},    // a folder with a file counts, its first file the match
      {"EMPTY", ""},                // a folder of folders has no normal file
      {"S*", ""},                   // wild cards get no folder fall-back
      {"GONE.SYM", ""},
      {"", ""},
      {" ", ""},
  };
  for (const auto& c : cases) {
    const bool found = file_exists(c.name);
    EXPECT_EQ(found, !c.found.empty()) << "name: [" << c.name << "]";
    if (found) {
      EXPECT_EQ(found_name(), c.found) << "name: [" << c.name << "]";
    }
  }
  folder.write("TWO.SYM", "2");
  ASSERT_TRUE(file_exists("T*.SYM"));
  const std::string first = found_name();
  ASSERT_TRUE(file_exists_next());
  EXPECT_NE(found_name(), first);
  EXPECT_FALSE(file_exists_next());
}

TEST(SympakRunTime, EnvironmentLookupIgnoresCaseOfTheName) {
  program_testing::TemporaryFolder folder;
  testing_support::TestMachine pc(
      config_in(folder, {"PATH=/usr/bin", "comspec=C:\\DOS\\SHELL.EXE /E:256", "COMSPECX=no", "EMPTY="}));
  prepare_program();
  const struct {
    std::string name;
    std::string value;
  } cases[] = {
      {"COMSPEC", "C:\\DOS\\SHELL.EXE /E:256"},
      {"ComSpec", "C:\\DOS\\SHELL.EXE /E:256"},
      {"COMSPE", ""},  // the whole name must match, up to the '='
      {"PATH", "/usr/bin"},
      {"EMPTY", ""},
      {"MISSING", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(environment_lookup(c.name), c.value) << "name: " << c.name;
}

TEST(SympakRunTime, KeysAndEscapePolling) {
  program_testing::TemporaryFolder folder;
  testing_support::TestMachine pc(config_in(folder));
  pc.presenter.push_keys({0x4900, 0x011B, 0x1E61});  // PgUp, ESC, a
  EXPECT_EQ(read_key(), kPageUp);
  EXPECT_EQ(read_key(), kEscape);
  EXPECT_EQ(read_key(), 'a');
  EXPECT_FALSE(escape_pressed());  // nothing waits
  pc.presenter.push_keys({0x1E61, 0x011B});
  EXPECT_FALSE(escape_pressed());  // the a is taken and ignored
  EXPECT_TRUE(escape_pressed());
  EXPECT_EQ(pc.presenter.keys_left(), 0u);
}

// Our texts are UTF-8; a name typed in code page 437 (or any byte that starts no character)
// stays as it is and takes none of the characters after it along.
TEST(SympakRunTime, TextsInCodePage437) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAN.LIB", "PLAN.LIB"},
      {"caf\xC3\xA9 \xE2\x95\x94\xE2\x82\xAC", "caf\x82 \xC9?"},  // é, ╔, € which 437 lacks
      {"\x82T\xE9-1.SYM", "\x82T\xE9-1.SYM"},
      {"\xC3(\xE2\x95", "\xC3(\xE2\x95"},
      {"\xC0\xAF\xED\xA0\x80", "\xC0\xAF\xED\xA0\x80"},  // overlong, surrogate
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(cp437(text), shown) << text;
}

TEST(SympakRunTime, MemoryErrorLines) {
  const struct {
    uint16_t code;
    std::string line;
  } cases[] = {
      {7, "*** ERROR ***  Memory control blocks destroyed"},
      {8, "*** ERROR ***  Insufficient memory"},
      {9, "*** ERROR ***  Invalid memory block address"},
  };
  for (const auto& c : cases) {
    program_testing::TemporaryFolder folder;
    testing_support::TestMachine pc(config_in(folder));
    print_error_line(c.code);
    EXPECT_EQ(pc.text(0, 0, int(c.line.size()) + 1), c.line + " ") << "code " << c.code;
    EXPECT_EQ(pc.cursor().row, 1) << "code " << c.code;  // ended by LF CR
    EXPECT_EQ(pc.cursor().column, 0) << "code " << c.code;
  }
}

}  // namespace
}  // namespace sympak
