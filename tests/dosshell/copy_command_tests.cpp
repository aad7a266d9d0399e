// dosshell's COPY: how it reads a command, and what the built interpreter does with one.
#include "dosshell/copy_command.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "program_run.h"

namespace dosshell {
namespace {

using program_testing::RunOptions;
using program_testing::TemporaryFolder;
using Names = std::vector<std::string>;

// Each row pairs a command line with what parse_command should make of it. Names keep the case
// they were typed in, switches such as /B are dropped from them, and blanks around a plus do not
// matter. A plus with nothing after it still yields an item: "copy a+ +b c" gives "a", "", "b" and
// the target "c". An empty target beside an empty error is a valid command, one that appends to
// its first source.
TEST(CopyCommand, ParsesSourcesSwitchesAndTarget) {
  const struct {
    std::string command;
    Names sources;
    std::string target;
    // Empty when the command is accepted. Otherwise it is the whole message, with the offending
    // text at its end.
    std::string error;
  } cases[] = {
      {"COPY TV.SYM/B+RADIO.SYM+.SYM MEDIA.LIB/B", {"TV.SYM", "RADIO.SYM", ".SYM"}, "MEDIA.LIB", ""},
      {"COPY MEDIA.LIB /B + RADIO.SYM ", {"MEDIA.LIB", "RADIO.SYM"}, "", ""},
      {"copy a+ +b c", {"a", "", "b"}, "c", ""},
      {"COPY A+", {"A", ""}, "", ""},
      {"COPY A B", {"A"}, "B", ""},
      {"COPY A", {"A"}, "", "File cannot be copied onto itself"},
      {"COPY", {}, "", "Required parameter missing"},
      {"COPY A B /B", {"A"}, "B", ""},
      {"COPY A B C", {"A"}, "B", "Too many parameters - C"},
      {"COPY A B+C", {"A"}, "B", "Too many parameters - +C"},
      {"COPY A B/B +", {"A"}, "B", "Too many parameters - +"},
      {"COPY MEDIA.LIB/B+RADIO.SYM+NEW TV.SYM+.SYM+.SYM ", {}, "", "Too many parameters - +.SYM+.SYM"},
      {"COPY /A X+Y Z", {}, "", "Invalid switch - /A"},
      {"COPY A+B *.LIB", {"A", "B"}, "*.LIB", "Invalid target - *.LIB"},
      {"DEL A", {}, "", "Bad command or file name"},
      {"COPYA B", {}, "", "Bad command or file name"},
  };
  for (const auto& c : cases) {
    const CopyCommand command = parse_command(c.command);
    EXPECT_EQ(command.error, c.error) << c.command;
    // A refused command is judged by its message alone, so the sources and target written in those
    // rows are not compared with anything.
    if (!c.error.empty()) continue;
    EXPECT_EQ(command.sources, c.sources) << c.command;
    EXPECT_EQ(command.target, c.target) << c.command;
  }
}

// A name counts as empty when its last path component has nothing before the dot: "SUB\\.X" is
// empty although it has a folder and an extension, while "A" is not, having a base and no
// extension.
TEST(CopyCommand, EmptyNames) {
  for (std::string name : {"", ".SYM", "C:\\.SYM", "SUB\\.X"}) EXPECT_TRUE(is_empty_name(name)) << name;
  for (std::string name : {"A.SYM", "A", "C:\\SUB\\A.SYM"}) EXPECT_FALSE(is_empty_name(name)) << name;
}

// One run of the interpreter and what must hold afterwards. The starting files are not part of it,
// because the rows of a table share the same ones.
struct ShellCase {
  std::string name;
  std::vector<std::string> arguments;  // as sympak's exec passes them: the tail split at blanks
  int status;
  // std::nullopt means that the file must not exist. Files left out of the map are not checked, so
  // a row has to name each file whose survival or absence matters to it.
  std::map<std::string, std::optional<std::string>> after;  // host files and their bytes
  // When empty, the output is not looked at. Lines inside it carry their own "\r\n"; the last one
  // goes without.
  std::string said = "";                                    // lines the output holds
};

// dosshell run in a folder holding `files`: its status, the files after it, what it said.
void expect_run(const ShellCase& c, const std::map<std::string, std::string>& files) {
  SCOPED_TRACE(c.name);
  // A new folder for each case keeps what one command wrote from becoming the input of the next.
  TemporaryFolder folder;
  for (const auto& [name, bytes] : files) folder.write(name, bytes);
  RunOptions options;
  options.arguments = c.arguments;
  const auto result = program_testing::run_program(DOSSHELL_PROGRAM, folder.path(), options);
  EXPECT_EQ(result.status, c.status) << result.output;
  for (const auto& [name, bytes] : c.after) EXPECT_EQ(folder.read(name), bytes) << name;
  if (!c.said.empty()) {
    // The added "\r\n" ties the match to the end of a line, but nothing ties it to the start, so
    // the text may also be the tail of a longer line.
    EXPECT_NE(result.output.find(c.said + "\r\n"), std::string::npos) << result.output;
  }
}

TEST(CopyCommand, RunsOnFilesAsDosNamesThem) {
  const ShellCase cases[] = {
      {"create from joined sources, empty items skipped without a word",
       {"/C", "COPY", "TV.SYM/B+radio.sym+.SYM+.SYM", "MEDIA.LIB/B"},
       0,
       {{"MEDIA.LIB", "tvradio"}},
       "TV.SYM\r\nRADIO.SYM\r\n        1 file(s) copied"},
      {"append to the first source", {"/C", "COPY", "OLD.LIB", "/B", "+", "TV.SYM"}, 0, {{"OLD.LIB", "oldtv"}}},
      {"append when the target is the first source",
       {"/c", "copy", "old.lib/B+TV.SYM+RADIO.SYM", "OLD.LIB/B"},
       0,
       {{"OLD.LIB", "oldtvradio"}}},
      {"a missing source is skipped",
       {"/C", "COPY", "TV.SYM+GONE.SYM+RADIO.SYM", "NEW.LIB"},
       0,
       {{"NEW.LIB", "tvradio"}},
       "File not found - GONE.SYM"},
      {"a source in a missing folder is skipped",
       {"/C", "COPY", "TV.SYM+NOSUCH\\X.SYM+RADIO.SYM", "NEW.LIB"},
       0,
       {{"NEW.LIB", "tvradio"}},
       "Path not found - NOSUCH\\X.SYM"},
      {"so is one on a drive that is not there",
       {"/C", "COPY", "OLD.LIB/B+Q:X.SYM+TV.SYM"},
       0,
       {{"OLD.LIB", "oldtv"}},
       "Invalid drive - Q:X.SYM"},
      {"and the first source of a created target",
       {"/C", "COPY", "NOSUCH\\X.SYM/B+TV.SYM", "NEW.LIB/B"},
       0,
       {{"NEW.LIB", "tv"}},
       "Path not found - NOSUCH\\X.SYM"},
      {"a wild card copies every match", {"/C", "COPY", "*.SYM", "ALL.LIB"}, 0, {{"ALL.LIB", "tvradio"}}},
      {"a file is not copied onto itself",
       {"/C", "COPY", "tv.sym", "TV.SYM"},
       1,
       {{"TV.SYM", "tv"}},
       "File cannot be copied onto itself"},
      {"nor onto itself by another path",
       {"/C", "COPY", "TV.SYM", ".\\tv.sym"},
       1,
       {{"TV.SYM", "tv"}},
       "        0 file(s) copied"},
      {"a created target read as a later source gives its old bytes",
       {"/C", "COPY", "radio.sym+tv.sym", "TV.SYM"},
       0,
       {{"TV.SYM", "radiotv"}},
       "        1 file(s) copied"},
      {"an appended target read again gives its old bytes",
       {"/C", "COPY", "OLD.LIB+TV.SYM+old.lib"},
       0,
       {{"OLD.LIB", "oldtvold"}}},
      {"an appended target matched by a wild card stops at its old length",
       {"/C", "COPY", "OLD.LIB+*.LIB"},
       0,
       {{"OLD.LIB", "oldold"}}},
      {"nothing to copy creates nothing",
       {"/C", "COPY", "GONE.SYM+.SYM", "NEW.LIB"},
       1,
       {{"NEW.LIB", std::nullopt}},
       "        0 file(s) copied"},
      {"a target in a missing folder",
       {"/C", "COPY", "TV.SYM", "NOWHERE\\NEW.LIB"},
       1,
       {},
       "Cannot create NOWHERE\\NEW.LIB - Path not found"},
      {"only COPY is run", {"/C", "DEL", "TV.SYM"}, 1, {{"TV.SYM", "tv"}}, "Bad command or file name"},
      {"without /C nothing is run", {"COPY", "TV.SYM", "X.LIB"}, 1, {{"X.LIB", std::nullopt}}},
      {"sources after the target write nothing",
       {"/C", "COPY", "OLD.LIB/B+TV.SYM+NEW", "RADIO.SYM+.SYM+.SYM"},
       1,
       {{"OLD.LIB", "old"}, {"radio.sym", "radio"}, {"TV.SYM", "tv"}},
       "Too many parameters - +.SYM+.SYM"},
      {"shell characters are only characters",
       {"/C", "COPY", "TV.SYM;touch", "PWNED"},
       1,
       {{"PWNED", std::nullopt}, {"touch", std::nullopt}}},
  };
  // radio.sym is lower case on the host while most rows type RADIO.SYM, so the lookup without
  // regard to case is tested along the way.
  for (const ShellCase& c : cases) expect_run(c, {{"TV.SYM", "tv"}, {"radio.sym", "radio"}, {"OLD.LIB", "old"}});
}

// Host files named like DOS devices are reached through their aliases; the devices' names
// stay the devices (COPY to CON shows the bytes), and those with nothing behind them make no
// host file.
TEST(CopyCommand, DeviceNamesAreDevicesAndHostFilesSoNamedTheirAliases) {
  const ShellCase cases[] = {
      // The bytes come before the source's name, which is said once it is copied.
      {"to the console", {"/C", "COPY", "TV.SYM", "CON"}, 0, {{"con.sym", "con file"}}, "tvTV.SYM"},
      {"to NUL", {"/C", "COPY", "TV.SYM", "nul.sym"}, 0, {{"NUL", "nul file"}}, "        1 file(s) copied"},
      {"from the aliases", {"/C", "COPY", "CON~1.SYM+NUL~1", "X.LIB"}, 0, {{"X.LIB", "con filenul file"}}},
      {"to a device with nothing behind it",
       {"/C", "COPY", "TV.SYM", "PRN"},
       1,
       {{"PRN", std::nullopt}, {"prn", std::nullopt}},
       "Cannot create PRN - Access denied"},
  };
  // con.sym and NUL exist on the host with bytes of their own. Finding these unchanged after a
  // copy to CON or nul.sym shows that the copy went to the device and not into the file.
  for (const ShellCase& c : cases) expect_run(c, {{"TV.SYM", "tv"}, {"con.sym", "con file"}, {"NUL", "nul file"}});
}

TEST(CopyCommand, ALibraryOf4GiBOrMoreKeepsItsExactLength) {
  // 5 GiB and 7 bytes, 5368709127. Held in 32 bits it would wrap to 1073741831, so a length cut
  // short on the way shows up as a wrong size. The cast comes before the shift because 5 << 30
  // does not fit an int.
  constexpr uintmax_t kSize = (uintmax_t(5) << 30) + 7;
  const struct {
    std::string source;
    int status;
    uintmax_t size_after;
    std::string said;
  } cases[] = {
      {"DIR.SYM", 1, kSize, "Cannot copy DIR.SYM to BIG.LIB - Access denied"},  // cut back to its old length
      {"TV.SYM", 0, kSize + 2, "        1 file(s) copied"},                     // appended at its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    TemporaryFolder folder;
    folder.write("TV.SYM", "tv");
    // A folder under a source's name is a source that exists but cannot be copied, which makes the
    // append fail with the target already chosen.
    std::filesystem::create_directory(folder.path() / "DIR.SYM");
    // resize_file needs a file that exists, hence the empty one first.
    folder.write("BIG.LIB", "");
    std::filesystem::resize_file(folder.path() / "BIG.LIB", kSize);  // sparse: no disk used
    RunOptions options;
    options.arguments = {"/C", "COPY", "BIG.LIB/B+" + c.source};
    const auto result = program_testing::run_program(DOSSHELL_PROGRAM, folder.path(), options);
    EXPECT_EQ(result.status, c.status) << result.output;
    EXPECT_NE(result.output.find(c.said + "\r\n"), std::string::npos) << result.output;
    // Only the length is compared: the old one after the failure, and 2 more for the "tv"
    // appended.
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "BIG.LIB"), c.size_after);
  }
}

// SIGKILL cannot be caught, so no handler can tidy up. The folder must therefore already be in
// order at the moment of the kill.
TEST(CopyCommand, AKillWhileWritingLeavesNothingBehind) {
  for (const bool target_exists : {false, true}) {
    SCOPED_TRACE(target_exists ? "over an existing library" : "a new library");
    TemporaryFolder folder;
    if (target_exists) folder.write("OUT.LIB", "old");
    program_testing::PipeSource pipe(folder.path(), "PIPE.SYM");
    RunOptions options;
    options.arguments = {"/C", "COPY", "PIPE.SYM", "OUT.LIB"};
    program_testing::StartedProgram dosshell = program_testing::start_program(DOSSHELL_PROGRAM, folder.path(), options);
    // The pipe opens for writing once dosshell reads it, after it has created its target.
    ASSERT_TRUE(pipe.wait_for_reader()) << "dosshell never read its source";
    ASSERT_TRUE(pipe.feed(std::string(40000, 'h')));  // taken: dosshell is mid-way through its copy
    kill(dosshell.pid, SIGKILL);
    const auto result = program_testing::finish_program(dosshell);
    // Shows that dosshell was still running when killed; had it finished first, the checks below
    // would prove nothing about a kill.
    EXPECT_EQ(result.signal, SIGKILL);
    // The full list of names is compared, so a leftover under an unforeseen name fails as well.
    EXPECT_EQ(folder.names(), target_exists ? (Names{"OUT.LIB", "PIPE.SYM"}) : (Names{"PIPE.SYM"}))
        << "a file of the output is left";
    EXPECT_EQ(folder.read("OUT.LIB"), target_exists ? std::optional<std::string>("old") : std::nullopt);
  }
}

// A signal that would end dosshell half-way through an append ends it only once the library
// is cut back to its old length, and by that signal. It comes twice, as a hang-up does when
// the terminal and sympak both pass it on.
TEST(CopyCommand, ASignalDuringAnAppendCutsTheLibraryBackFirst) {
  for (const int signal_number : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    TemporaryFolder folder;
    folder.write("OUT.LIB", "old");
    folder.write("TV.SYM", "tv");
    program_testing::PipeSource pipe(folder.path(), "PIPE.SYM");
    RunOptions options;
    // With no target given, OUT.LIB is the first source and the file appended to; the pipe comes
    // last, so "tv" is already in when the copy stalls on it.
    options.arguments = {"/C", "COPY", "OUT.LIB/B+TV.SYM+PIPE.SYM"};
    program_testing::StartedProgram dosshell = program_testing::start_program(DOSSHELL_PROGRAM, folder.path(), options);
    ASSERT_TRUE(pipe.wait_for_reader()) << "dosshell never read its source";
    ASSERT_TRUE(pipe.feed(std::string(40000, 'h')));
    ASSERT_TRUE(program_testing::wait_until([&] {
      // 5 is "old" and "tv", then the 40000 bytes fed. Bytes taken from the pipe may not be
      // written yet, and without this wait the signal could arrive with less to cut back.
      return std::filesystem::file_size(folder.path() / "OUT.LIB") == 5u + 40000u;
    })) << "appended so far";
    kill(dosshell.pid, signal_number);
    kill(dosshell.pid, signal_number);
    EXPECT_TRUE(pipe.feed_until_ended(dosshell.pid));
    const auto result = program_testing::finish_program(dosshell);
    // Death by the signal itself is required; an ordinary exit with an error status would not do.
    EXPECT_EQ(result.signal, signal_number) << result.output;
    EXPECT_EQ(folder.read("OUT.LIB"), "old");
  }
}

// A signal ignored as dosshell starts stays ignored while it appends, even sent twice, and
// the first one that is not ends it, by that one, with the library cut back.
TEST(CopyCommand, AnIgnoredSignalDuringAnAppendChangesNothing) {
  TemporaryFolder folder;
  folder.write("OUT.LIB", "old");
  folder.write("TV.SYM", "tv");
  program_testing::PipeSource pipe(folder.path(), "PIPE.SYM");
  RunOptions options;
  // sh takes the word after the script as $0 and the rest as "$@", so the exec runs dosshell with
  // /C COPY and the sources. A signal ignored by the trap stays ignored across exec, and exec
  // keeps the process id, so the kills below reach dosshell itself.
  options.arguments = {"-c",   "trap '' USR1; exec \"$0\" \"$@\"", DOSSHELL_PROGRAM, "/C",
                       "COPY", "OUT.LIB/B+TV.SYM+PIPE.SYM"};
  program_testing::StartedProgram dosshell = program_testing::start_program("/bin/sh", folder.path(), options);
  ASSERT_TRUE(pipe.wait_for_reader()) << "dosshell never read its source";
  ASSERT_TRUE(pipe.feed(std::string(40000, 'h')));
  kill(dosshell.pid, SIGUSR1);
  kill(dosshell.pid, SIGUSR1);
  // SIGUSR1 ends a process by default, so a second batch being taken shows that both signals were
  // ignored and the copy went on.
  ASSERT_TRUE(pipe.feed(std::string(40000, 'h'))) << "dosshell stopped reading";
  ASSERT_TRUE(program_testing::wait_until([&] {
    // "old" and "tv" make 5, and the two batches 80000: nothing was lost or cut back around the
    // ignored signals.
    return std::filesystem::file_size(folder.path() / "OUT.LIB") == 5u + 80000u;
  })) << "appended so far";
  kill(dosshell.pid, SIGTERM);
  EXPECT_TRUE(pipe.feed_until_ended(dosshell.pid));
  const auto result = program_testing::finish_program(dosshell);
  EXPECT_EQ(result.signal, SIGTERM) << result.output;
  EXPECT_EQ(folder.read("OUT.LIB"), "old");
}

}  // namespace
}  // namespace dosshell
