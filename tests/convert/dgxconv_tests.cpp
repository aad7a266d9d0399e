// dgxconv as users run it: names, messages, exit status, outputs replaced only when complete.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dgxconv/batch.h"

namespace {

namespace fs = std::filesystem;
using dgxconv::Direction;

// status is the program's exit status, or -1 when it did not exit by itself, for instance after a
// signal. errors is all it wrote to standard error.
struct ProgramRun {
  int status;
  std::string errors;
};

class DgxconvTest : public ::testing::Test {
 protected:
  // The test's name and the process number keep the folders of tests that run at the same time
  // apart.
  DgxconvTest() {
    folder_ = fs::temp_directory_path() /
              ("dgxconv-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~DgxconvTest() override { fs::remove_all(folder_); }

  // Runs dgxconv in the test folder with the given arguments (already quoted where needed).
  ProgramRun run(const std::string& arguments) {
    // The order of the redirections matters: standard error goes to the pipe first and only then
    // is standard output thrown away. The other way round both would be lost. The cd makes
    // relative inputs and default outputs fall in the test folder.
    std::string command = "cd '" + folder_.string() + "' && '" DGXCONV_PATH "' " + arguments + " 2>&1 >/dev/null";
    ProgramRun result{0, ""};
    FILE* pipe = ::popen(command.c_str(), "r");
    char buffer[512];
    while (size_t count = std::fread(buffer, 1, sizeof buffer, pipe)) result.errors.append(buffer, count);
    // pclose waits for the program to end, so its output files can be looked at as soon as run
    // returns. It gives a wait status, from which the exit status must be taken.
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
  }
  static std::string fixture(const std::string& name) { return std::string(TEST_DATA_DIR) + "/" + name; }
  // Gives an empty string when the file cannot be opened.
  std::string read(const std::string& name) {
    std::ifstream in(folder_ / name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  // Sorted because a directory is listed in no fixed order. Only the top level is listed, so a
  // folder shows as one name.
  std::vector<std::string> listing() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path folder_;
};

TEST(OutputNames, AsTraximProposesThem) {
  struct Case {
    const char* input;
    Direction direction;
    const char* output;
  };
  // The folder is dropped, the name is cut at its first '.' unless that is its first character,
  // and the rest is put in capitals before the new ending.
  const Case cases[] = {
      {"plan.dgx", Direction::to_pcx, "PLAN.PCX"},
      {"dir/sub/Floor.Plan.dgx", Direction::to_pcx, "FLOOR.PCX"},
      {"scan.pcx", Direction::to_dgx, "SCAN.DGX"},
      {"noext", Direction::to_dgx, "NOEXT.DGX"},
      {".hidden.dgx", Direction::to_pcx, ".HIDDEN.DGX.PCX"},  // a first '.' is not cut
  };
  for (const Case& c : cases) EXPECT_EQ(dgxconv::output_name_for(c.input, c.direction), c.output) << c.input;
  dgxconv::BatchSettings settings;
  settings.output_folder = "out";
  EXPECT_EQ(dgxconv::output_path_for("a/b.dgx", settings), "out/B.PCX");
}

TEST_F(DgxconvTest, MessagesAndExitStatusPerFixture) {
  struct Case {
    const char* command;
    const char* fixture;
    const char* message;  // after "dgxconv: <input>: "
    int status;
  };
  // A drawing cut inside a cell record converts without a message, as in the reference reader of
  // the codec tests, while an unknown record byte fails.
  const Case cases[] = {
      {"to-pcx", "good/two-by-two.dgx", nullptr, 0},
      {"to-pcx", "bad/truncated-cell-record.dgx", nullptr, 0},
      {"to-pcx", "bad/bad-record-byte.dgx", "21 - Format error in DIAGRIX file", 1},
      {"to-pcx", "bad/zero-cells-across.dgx", "21 - Format error in DIAGRIX file", 1},
      {"to-pcx", "bad/short-header.dgx", "13 - Invalid data", 1},
      {"to-pcx", "bad/wrong-tag.dgx", "20 - Not a DIAGRIX file", 1},
      {"to-pcx", "bad/huge-page.dgx", "8 - Insufficient memory", 1},
      {"to-pcx", "missing.dgx", "2 - File not found", 1},
      {"to-dgx", "missing.pcx", "2 - File not found", 1},
      {"to-dgx", "good/palette-trailer.pcx", nullptr, 0},
      {"to-dgx", "bad/four-planes.pcx", "26 - PCX file is not black & white", 1},
      {"to-dgx", "bad/eight-bits.pcx", "26 - PCX file is not black & white", 1},
      {"to-dgx", "bad/lines-narrower-than-width.pcx", "27 - Error in PCX header", 1},
      {"to-dgx", "bad/too-wide.pcx", "32 - PCX file too wide for DIAGRIX", 1},
      {"to-dgx", "bad/not-pcx.pcx", "24 - Format error in PCX file", 1},
      {"to-dgx", "bad/pixel-data-ends-early.pcx", "24 - Format error in PCX file", 1},
  };
  for (const Case& c : cases) {
    std::string input = fixture(c.fixture);
    ProgramRun result = run(std::string(c.command) + " -o OUT '" + input + "'");
    EXPECT_EQ(result.status, c.status) << c.fixture;
    // The message names the input exactly as it was given, here with its full path. A case without
    // a message must print nothing at all.
    std::string expected = c.message ? "dgxconv: " + input + ": " + c.message + "\n" : "";
    EXPECT_EQ(result.errors, expected) << c.fixture;
    // A failed conversion must leave no output behind, not even a partial one.
    EXPECT_EQ(fs::exists(folder_ / "OUT"), c.status == 0) << c.fixture;
    // Otherwise the output of one case would still be there when the next one expects none.
    fs::remove(folder_ / "OUT");
  }
}

TEST_F(DgxconvTest, TruncationIsAWarning) {
  // 64 x 800 pixels, every line one run of 8 blank bytes.
  std::string pcx(128, '\0');
  // The last column and line are stored, not the counts: 63 for 64 pixels, and 799 as 1F 03, low
  // byte first.
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[65] = 1, pcx[66] = 8;
  pcx[8] = 63, pcx[10] = char(799 & 0xFF), pcx[11] = char(799 >> 8);
  // The length is given because the zero byte would otherwise end the string after C8.
  for (int y = 0; y < 800; ++y) pcx += std::string("\xC8\x00", 2);
  // The stream is a temporary, closed at the end of the statement, so the file is complete before
  // the program reads it.
  std::ofstream(folder_ / "tall.pcx", std::ios::binary) << pcx;
  ProgramRun result = run("to-dgx --normal tall.pcx");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "dgxconv: tall.pcx: 33 - Truncating length for DIAGRIX\n");
  // The 800 lines make 100 rows of cells, of which 96 are kept. Each is 8 blank cells, one record
  // of 3 bytes, after the 16 bytes of header.
  EXPECT_EQ(read("TALL.DGX").size(), 16u + 96u * 3u);
}

TEST_F(DgxconvTest, AnInputLargerThanOneReadIsReadWhole) {
  // 640 x 3400 pixels of literal bytes: 272,128 bytes, more than one read takes.
  std::string pcx(128, '\0');
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[65] = 1, pcx[66] = 80;
  pcx[8] = char(639 & 0xFF), pcx[9] = char(639 >> 8), pcx[10] = char(3399 & 0xFF), pcx[11] = char(3399 >> 8);
  // 0x55 is below 0xC0, so each byte stands for itself and the data is exactly 80 x 3400 bytes.
  pcx += std::string(80 * 3400, '\x55');
  std::ofstream(folder_ / "long.pcx", std::ios::binary) << pcx;
  ProgramRun result = run("to-dgx long.pcx");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "dgxconv: long.pcx: 33 - Truncating length for DIAGRIX\n");
  // The missing byte belongs to the last line, which the truncation drops anyway. The error is
  // still expected, after the warning, so the whole image has to be read and not only the part
  // that is kept.
  pcx.resize(pcx.size() - 1);  // one byte short: the data ends early
  std::ofstream(folder_ / "short.pcx", std::ios::binary) << pcx;
  EXPECT_EQ(run("to-dgx short.pcx").errors,
            "dgxconv: short.pcx: 33 - Truncating length for DIAGRIX\n"
            "dgxconv: short.pcx: 24 - Format error in PCX file\n");
}

TEST_F(DgxconvTest, UsageErrors) {
  // The inputs named here do not exist. Opening one would give status 1, so a status of 2 shows
  // that the arguments were refused first.
  const char* cases[] = {
      "",
      "to-pcx",
      "to-pcx -o A -d . x.dgx",
      "to-pcx -o A x.dgx y.dgx",
      "to-pcx -o '' x.dgx",
      "to-dgx --output= x.pcx",
      "to-pcx --type vga x.dgx",
      "to-pcx -j 0 x.dgx",
      "to-dgx --type bw640 x.pcx",
      "to-pcx -d no-such-folder x.dgx",
  };
  for (const char* arguments : cases) EXPECT_EQ(run(arguments).status, 2) << arguments;
  EXPECT_EQ(run("--help").status, 0);
  EXPECT_EQ(run("--version").status, 0);
}

TEST_F(DgxconvTest, ParallelRunEqualsSerialRun) {
  // Drawings from one fixture under many names; two pairs share an output name.
  std::vector<std::string> names;
  for (int i = 0; i < 40; ++i) names.push_back("d" + std::to_string(i) + ".dgx");
  // Cut at its first '.' and put in capitals, this gives D3.PCX, the output d3.dgx has already.
  names.push_back("D3.x.dgx");
  names.push_back("bad.dgx");
  std::string arguments;
  for (const std::string& name : names) {
    fs::copy_file(fixture(name == "bad.dgx" ? "bad/bad-record-byte.dgx" : "good/two-by-two.dgx"), folder_ / name);
    arguments += " " + name;
  }
  // D3.x.dgx names the same output as d3.dgx: it is refused, and d3.dgx's output stays.
  fs::copy_file(fixture("good/header-only.dgx"), folder_ / "D3.x.dgx", fs::copy_options::overwrite_existing);
  // Both folders must be there before the runs: a -d folder that does not exist is a usage error.
  fs::create_directories(folder_ / "serial");
  fs::create_directories(folder_ / "parallel");
  ProgramRun serial = run("to-pcx -j 1 -d serial" + arguments);
  ProgramRun parallel = run("to-pcx -j 8 -d parallel" + arguments);
  // One refused or failed input makes the status 1, though the others are converted.
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  // With eight jobs the messages must still come in the order of the inputs, not in the order in
  // which the jobs end.
  EXPECT_EQ(parallel.errors, serial.errors);
  EXPECT_EQ(serial.errors,
            "dgxconv: D3.x.dgx: D3.PCX is the output of d3.dgx already; not converted\n"
            "dgxconv: bad.dgx: 21 - Format error in DIAGRIX file\n");
  for (const auto& entry : fs::directory_iterator(folder_ / "serial")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(read("parallel/" + name), read("serial/" + name)) << name;
  }
  // D3.x.dgx holds a different drawing, so D3.PCX equals D4.PCX only if it was made from d3.dgx.
  EXPECT_EQ(read("serial/D3.PCX"), read("serial/D4.PCX"));
  // 42 inputs less the refused one and the bad one. The loop above goes through the serial folder
  // only, so this count is what catches extra files in the parallel one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "parallel"), fs::directory_iterator()), 40);
}

TEST_F(DgxconvTest, AReplacedOutputKeepsItsLinkAndPermissions) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  fs::create_directories(folder_ / "shared");
  // Old content with permissions of its own: writing a new file and renaming it into place must
  // carry the 0640 over.
  std::ofstream(folder_ / "shared" / "PLAN.PCX") << "old";
  ::chmod((folder_ / "shared" / "PLAN.PCX").c_str(), 0640);
  // A relative target is resolved from the folder the link is in, not from where the program runs.
  fs::create_symlink("shared/PLAN.PCX", folder_ / "PLAN.PCX");
  ASSERT_EQ(run("to-pcx plan.dgx").status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "PLAN.PCX")) << "the link was replaced by a file";
  EXPECT_EQ(read("shared/PLAN.PCX").substr(0, 4), "\x0A\x03\x01\x01");
  EXPECT_EQ(fs::status(folder_ / "shared" / "PLAN.PCX").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST_F(DgxconvTest, ALinkToAFileNotThereYetMakesThatFile) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  fs::create_directories(folder_ / "shared");
  // The link points to nothing yet, so a plain test for existence says there is no output here.
  // The file must still be made at the link's target, not in place of the link.
  fs::create_symlink("shared/PLAN.PCX", folder_ / "PLAN.PCX");
  ASSERT_EQ(run("to-pcx plan.dgx").status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "PLAN.PCX"));
  EXPECT_EQ(read("shared/PLAN.PCX").substr(0, 4), "\x0A\x03\x01\x01");
  EXPECT_EQ(listing(), (std::vector<std::string>{"PLAN.PCX", "plan.dgx", "shared"}));
}

TEST_F(DgxconvTest, OutputsReplacedOnlyWhenWritable) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  // Renaming a new file over this one needs write permission on the folder only, so the program
  // has to check the old file itself in order to refuse.
  std::ofstream(folder_ / "PLAN.PCX") << "old";
  ::chmod((folder_ / "PLAN.PCX").c_str(), 0444);
  ProgramRun refused = run("to-pcx plan.dgx");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors, "dgxconv: plan.dgx: 23 - Can't open PCX file\n");
  // The refused run must leave the old bytes untouched; the same command works below once the file
  // can be written.
  EXPECT_EQ(read("PLAN.PCX"), "old");
  ::chmod((folder_ / "PLAN.PCX").c_str(), 0644);
  EXPECT_EQ(run("to-pcx plan.dgx").status, 0);
  EXPECT_EQ(read("PLAN.PCX").substr(0, 4), "\x0A\x03\x01\x01");
  EXPECT_EQ(listing(), (std::vector<std::string>{"PLAN.PCX", "plan.dgx"}));  // no temporary file left
  // On Linux every write to this device fails as if the disk were full. Systems without it skip
  // the check.
  if (fs::exists("/dev/full")) {
    ProgramRun full = run("to-pcx -o /dev/full plan.dgx");
    EXPECT_EQ(full.status, 1) << full.errors;
    EXPECT_EQ(full.errors, "dgxconv: plan.dgx: /dev/full: No space left on device\n");
    // After the failed write the device must still be there: it may be neither removed as a
    // partial output nor replaced by a file.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
  }
}

TEST_F(DgxconvTest, SettingsChangeTheBytes) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "a.dgx");
  ASSERT_EQ(run("to-pcx -o R.PCX a.dgx").status, 0);
  ASSERT_EQ(run("to-pcx --normal -o N.PCX a.dgx").status, 0);
  ASSERT_EQ(run("to-pcx --type color320 --normal -o C.PCX a.dgx").status, 0);
  std::string reversed = read("R.PCX"), normal = read("N.PCX"), colour = read("C.PCX");
  // 16 x 16 pixels at 2 bytes a line: line 0 of the normal page is 80 00, reversed 7F FF.
  EXPECT_EQ(normal.substr(128, 2), std::string("\x80\x00", 2));
  // One byte longer than the normal line: FF is above 0xC0 and alone in its line, so it is written
  // as C1 FF, while 7F stands for itself.
  EXPECT_EQ(reversed.substr(128, 3), "\x7F\xC1\xFF");
  // Byte 3 of a PCX header is the bits per pixel, and the two bytes at 12 are the horizontal
  // resolution, low byte first: 40 01 is 320.
  EXPECT_EQ(colour[3], 2);
  EXPECT_EQ(colour.substr(12, 2), "\x40\x01");
}

}  // namespace
