// dgxconv as users run it: names, messages, exit status, outputs replaced only when complete,
// outputs that name a descriptor written to it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "convert/drawing_reader.h"
#include "convert/file_formats.h"
#include "dgxconv/batch.h"
#include "dgxconv/info.h"
#include "dgxconv/show.h"
#include "dgxconv_fixture.h"
#include "unprivileged.h"

namespace {

namespace fs = std::filesystem;
using dgxconv::Direction;
using dgxconv_testing::DgxconvTest;
using dgxconv_testing::kCannotBecomeUnprivileged;
using dgxconv_testing::kSanitized;
using dgxconv_testing::ProgramRun;

// The folder is dropped, the base name is cut at its first dot and put in capitals, and the
// direction gives the extension. Floor.Plan.dgx becomes FLOOR.PCX, not FLOOR.PLAN.PCX, so two
// inputs that differ only after the first dot propose the same output.
TEST(OutputNames, AsTraximProposesThem) {
  struct Case {
    const char* input;
    Direction direction;
    const char* output;
  };
  const Case cases[] = {
      {"plan.dgx", Direction::to_pcx, "PLAN.PCX"},           {"dir/sub/Floor.Plan.dgx", Direction::to_pcx, "FLOOR.PCX"},
      {"scan.pcx", Direction::to_dgx, "SCAN.DGX"},           {"noext", Direction::to_dgx, "NOEXT.DGX"},
      {".hidden.dgx", Direction::to_pcx, ".HIDDEN.DGX.PCX"},  // a first '.' is not cut
      {"scans/Plan.v2.dgx", Direction::to_png, "PLAN.PNG"},  {"photo.jpeg.png", Direction::from_png, "PHOTO.DGX"},
  };
  for (const Case& c : cases) EXPECT_EQ(dgxconv::output_name_for(c.input, c.direction), c.output) << c.input;
  // The direction is left at its default, and the .PCX expected below holds that default to
  // to_pcx.
  dgxconv::BatchSettings settings;
  settings.output_folder = "out";
  // The output folder takes the place of the input's own folder: a/b.dgx goes to out/B.PCX, not to
  // out/a/B.PCX.
  EXPECT_EQ(dgxconv::output_path_for("a/b.dgx", settings), "out/B.PCX");
}

// Each fixture goes through the program alone. The message, the exit status and the presence of
// the output must agree: an output exists exactly when the status is 0.
TEST_F(DgxconvTest, MessagesAndExitStatusPerFixture) {
  struct Case {
    const char* command;
    const char* fixture;
    // With nullptr the run must write nothing at all to standard error.
    const char* message;  // after "dgxconv: <input>: "
    int status;
  };
  // The subcommand decides how the bytes are read, not the name: the PCX fixture given to from-png
  // fails as a PNG with an invalid signature. A drawing whose last cell record is cut short
  // converts without a message, although it lies among the bad fixtures.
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
      {"to-png", "good/two-by-two.dgx", nullptr, 0},
      {"to-png", "bad/bad-record-byte.dgx", "21 - Format error in DIAGRIX file", 1},
      {"to-png", "bad/wrong-tag.dgx", "20 - Not a DIAGRIX file", 1},
      {"to-png", "bad/huge-page.dgx", "8 - Insufficient memory", 1},
      {"to-png", "missing.dgx", "2 - File not found", 1},
      {"from-png", "good/one-bit.png", nullptr, 0},
      {"from-png", "good/palette-transparent.png", nullptr, 0},
      {"from-png", "missing.png", "2 - File not found", 1},
      {"from-png", "bad/png-bad-checksum.png", "24 - Format error in PNG file: invalid chunk checksum", 1},
      {"from-png", "bad/png-damaged-signature.png", "24 - Format error in PNG file: invalid signature", 1},
      {"from-png", "bad/png-data-ends-early.png", "24 - Format error in PNG file: end of stream", 1},
      {"from-png", "bad/png-under-8-pixels.png", "27 - Error in PNG header", 1},
      {"from-png", "bad/png-too-wide.png", "32 - PNG file too wide for DIAGRIX", 1},
      {"from-png", "good/palette-trailer.pcx", "24 - Format error in PNG file: invalid signature", 1},
  };
  for (const Case& c : cases) {
    std::string input = fixture(c.fixture);
    // OUT has no extension and is used as it stands, since only proposed names get one. The input
    // is quoted because the script passes through a shell.
    ProgramRun result = run(std::string(c.command) + " -o OUT '" + input + "'");
    EXPECT_EQ(result.status, c.status) << c.fixture;
    // The line repeats the input as it was given on the command line, here the fixture's full
    // path.
    std::string expected = c.message ? "dgxconv: " + input + ": " + c.message + "\n" : "";
    EXPECT_EQ(result.errors, expected) << c.fixture;
    EXPECT_EQ(fs::exists(folder_ / "OUT"), c.status == 0) << c.fixture;
    // Without this, the output of one case would satisfy or spoil the existence check of the next.
    // Removing a file that is not there is no error.
    fs::remove(folder_ / "OUT");
  }
}

// The error number is handed straight to open_failure, so errors such as EIO and ENFILE, which are
// hard to bring about with real files, are covered too.
TEST(InputOpenFailures, SayWhyTheInputCouldNotBeOpened) {
  struct Case {
    int error;
    int drawing;
    int image;
    const char* reason;  // after the message; nullptr for none
  };
  // The drawing and image codes differ only where the message names the format: 22 for a drawing,
  // 23 for PCX and PNG. The DOS codes 2, 4 and 5 are shared by all three.
  const Case cases[] = {
      {ENOENT, 2, 2, nullptr},
      {ENOTDIR, 2, 2, nullptr},
      {ELOOP, 2, 2, nullptr},
      {ENAMETOOLONG, 2, 2, nullptr},  // "2 - File not found", DOS's 2 and 3
      {EACCES, 5, 5, nullptr},
      {EPERM, 5, 5, nullptr},      // "5 - Access denied"
      {EISDIR, 5, 5, "a folder"},  // as DOS has it
      {EMFILE, 4, 4, nullptr},
      {ENFILE, 4, 4, nullptr},  // "4 - Too many files"
      // A file there that will not open: "can't open" and what the system said.
      {ENXIO, 22, 23, "No such device or address"},
      {EIO, 22, 23, "Input/output error"},
  };
  for (const Case& c : cases) {
    // The PCX and PNG formats share one expected code, so the eleven errors give 33 checks.
    for (const auto& [format, code] :
         {std::pair{&convert::kDrawingFile, c.drawing}, {&convert::kPcxFile, c.image}, {&convert::kPngFile, c.image}}) {
      const convert::Status failure = dgxconv::open_failure(c.error, format);
      EXPECT_EQ(failure.code(), code) << std::strerror(c.error);
      // EXPECT_STREQ takes nullptr as equal to nullptr alone, so an empty detail would fail where
      // none is expected.
      EXPECT_STREQ(failure.detail(), c.reason) << std::strerror(c.error);
    }
  }
}

// The superuser reads a file whatever its mode, so a test run as root would convert these files.
// The program is therefore run as a user whom mode 000 stops.
TEST_F(DgxconvTest, AnUnreadableInputIsAccessDenied) {
  fs::copy_file(sample("PLAN.DGX"), folder_ / "secret.dgx");
  fs::copy_file(sample("PLAN.PCX"), folder_ / "secret.pcx");
  fs::permissions(folder_ / "secret.dgx", fs::perms::none);
  fs::permissions(folder_ / "secret.pcx", fs::perms::none);
  testing_support::hand_to_unprivileged(folder_);
  // The shell tries the file first, without dgxconv. The parentheses matter: a failed redirection
  // on the built-in ':' may end the shell that runs it, and in a subshell it only gives a failing
  // status, which leads to the echo.
  ProgramRun check = shell("(: < secret.dgx) 2>/dev/null || echo unreadable", true);
  // This status comes from the child before it starts the shell, so it tells a failed change of
  // user from anything the script did.
  ASSERT_NE(check.status, kCannotBecomeUnprivileged) << "cannot become an unprivileged user";
  ASSERT_EQ(check.errors, "unreadable\n") << "a mode-000 file is readable";
  for (const char* arguments : {"to-pcx secret.dgx", "to-dgx secret.pcx"}) {
    ProgramRun result = shell(std::string("\"$DGXCONV\" ") + arguments + " 2>&1 >/dev/null", true);
    EXPECT_EQ(result.status, 1) << arguments;
    // Both subcommands with their space are 7 characters long ("to-pcx "), so the rest is the file
    // name.
    std::string input = std::string(arguments).substr(7);
    EXPECT_EQ(result.errors, "dgxconv: " + input + ": 5 - Access denied\n") << arguments;
  }
  // A refused input must leave neither an output nor a temporary file.
  EXPECT_EQ(listing(), (std::vector<std::string>{"secret.dgx", "secret.pcx"}));
}

// The image is longer than a drawing can be. The surplus is cut off and reported on standard
// error, yet the run succeeds and the drawing is written.
TEST_F(DgxconvTest, TruncationIsAWarning) {
  // 64 x 800 pixels, every line one run of 8 blank bytes.
  std::string pcx(128, '\0');
  // The 128-byte PCX header: bytes 0 to 3 are the maker's mark, version, run-length encoding and
  // bits per pixel, byte 65 is the number of planes and byte 66 the bytes per line. 64 pixels at
  // one bit each take 8 bytes.
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[65] = 1, pcx[66] = 8;
  // PCX stores the last column and row, not the width and height, low byte first. For 800 lines
  // that is 799, or 0x031F: 0x1F in byte 10 and 3 in byte 11.
  pcx[8] = 63, pcx[10] = char(799 & 0xFF), pcx[11] = char(799 >> 8);
  // 0xC8 is the run mark 0xC0 plus a count of 8, followed by the byte to repeat. The length 2 is
  // needed because the second byte is zero and would end a plain C string.
  for (int y = 0; y < 800; ++y) pcx += std::string("\xC8\x00", 2);
  std::ofstream(folder_ / "tall.pcx", std::ios::binary) << pcx;
  ProgramRun result = run("to-dgx --normal tall.pcx");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "dgxconv: tall.pcx: 33 - Truncating length for DIAGRIX\n");
  // 800 lines make 100 rows of 8 lines and the drawing keeps 96. Each blank row takes 3 bytes
  // after a head of 16, so the file is 304 bytes long.
  EXPECT_EQ(read("TALL.DGX").size(), 16u + 96u * 3u);
}

// The reader must put the input together from several reads. The second half takes one byte off
// the end, which shows that the last read is both fetched and checked.
TEST_F(DgxconvTest, AnInputLargerThanOneReadIsReadWhole) {
  // 640 x 3400 pixels of literal bytes: 272,128 bytes, more than one read takes.
  std::string pcx(128, '\0');
  // 640 pixels at one bit each take 80 bytes a line, the value in byte 66.
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[65] = 1, pcx[66] = 80;
  // The last column 639 is 0x027F and the last row 3399 is 0x0D47, each stored low byte first.
  pcx[8] = char(639 & 0xFF), pcx[9] = char(639 >> 8), pcx[10] = char(3399 & 0xFF), pcx[11] = char(3399 >> 8);
  // 0x55 is below 0xC0, so each byte stands for itself and the size of the file follows directly
  // from the image: 80 * 3400 bytes after the 128 of the header.
  pcx += std::string(80 * 3400, '\x55');
  std::ofstream(folder_ / "long.pcx", std::ios::binary) << pcx;
  ProgramRun result = run("to-dgx long.pcx");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors, "dgxconv: long.pcx: 33 - Truncating length for DIAGRIX\n");
  pcx.resize(pcx.size() - 1);  // one byte short: the data ends early
  // The stream is a temporary that closes at the end of the statement, so the file is complete
  // before the program reads it.
  std::ofstream(folder_ / "short.pcx", std::ios::binary) << pcx;
  // The missing byte belongs to the last line, far beyond the 768 lines a drawing keeps, and is
  // still an error: the part that is cut off is decoded too. The warning comes first, because the
  // length is known from the header.
  EXPECT_EQ(run("to-dgx short.pcx").errors,
            "dgxconv: short.pcx: 33 - Truncating length for DIAGRIX\n"
            "dgxconv: short.pcx: 24 - Format error in PCX file\n");
}

TEST_F(DgxconvTest, OneJobReadsInputsOfEverySizeWhole) {
  // One job's read buffer grows to its largest input: a small input, one larger than a read
  // takes, then small ones again (one empty), each converted as when it is alone.
  std::string pcx(128, '\0');
  pcx[0] = 10, pcx[1] = 5, pcx[2] = 1, pcx[3] = 1, pcx[65] = 1, pcx[66] = 80;
  pcx[8] = char(639 & 0xFF), pcx[9] = char(639 >> 8), pcx[10] = char(3399 & 0xFF), pcx[11] = char(3399 >> 8);
  // One line in three differs, so bytes taken from a wrong place in the buffer would change the
  // result. Both values are below 0xC0 and stand for themselves.
  for (int y = 0; y < 3400; ++y) pcx += std::string(80, char(y % 3 == 0 ? 0x55 : 0x0F));
  std::ofstream(folder_ / "long.pcx", std::ios::binary) << pcx;
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "small.dgx");
  ASSERT_EQ(run("to-pcx small.dgx").status, 0);
  // The small PCX inputs are made by the program from the two-by-two drawing. Copying them under
  // new names gives each its own output, SMALL1.DGX and SMALL2.DGX.
  fs::copy_file(folder_ / "SMALL.PCX", folder_ / "small1.pcx");
  fs::copy_file(folder_ / "SMALL.PCX", folder_ / "small2.pcx");
  // Opening the stream creates the file and nothing is written, so it holds 0 bytes.
  std::ofstream(folder_ / "empty.pcx").flush();
  // The order is the point of the test. Bytes left over from long.pcx would show in small2.pcx, or
  // make the empty file look like an image.
  const std::vector<std::string> names = {"small1.pcx", "long.pcx", "small2.pcx", "empty.pcx"};
  fs::create_directories(folder_ / "together");
  fs::create_directories(folder_ / "alone");
  std::string alone_errors;
  std::string arguments;
  for (const std::string& name : names) {
    arguments += " " + name;
    // A separate process for each input starts with a fresh buffer. Its messages are gathered in
    // input order, to be compared with those of the single run.
    alone_errors += run("to-dgx -q -d alone " + name).errors;
  }
  // With -j 1 the four inputs pass through the same job one after another, so they share its
  // buffer.
  ProgramRun together = run("to-dgx -q -j 1 -d together" + arguments);
  EXPECT_EQ(together.errors, alone_errors);
  EXPECT_EQ(together.errors,
            "dgxconv: long.pcx: 33 - Truncating length for DIAGRIX\n"
            "dgxconv: empty.pcx: 24 - Format error in PCX file\n");
  // empty.pcx is left out because it fails and makes no output.
  for (const char* output : {"SMALL1.DGX", "LONG.DGX", "SMALL2.DGX"}) {
    // A file that is not there reads as empty, so two missing outputs would compare equal. This
    // check rules that out.
    EXPECT_FALSE(read(std::string("alone/") + output).empty()) << output;
    EXPECT_EQ(read(std::string("together/") + output), read(std::string("alone/") + output)) << output;
  }
}

// Usage errors end with status 2, apart from the 1 of a failed conversion. Hardly any of the
// inputs named here exist, so getting 2 shows that the arguments are judged before a file is
// opened.
TEST_F(DgxconvTest, UsageErrors) {
  // This file serves the case that gives a file where --directory wants a folder.
  std::ofstream(folder_ / "FILE.DGX") << "x";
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
      "frobnicate x",
      "to-png --normal x.dgx",
      "to-png -o A x.dgx y.dgx",
      "from-png --threshold -1 x.png",
      "from-png --threshold 256 x.png",
      "from-png --threshold dark x.png",
      "from-png --reversed x.png",
      "info",
      "info -o A x.dgx",
      "show",
      "show -o A x.dgx",
      "show --json x.dgx",
  };
  for (const char* arguments : cases) {
    ProgramRun result = run(arguments);
    EXPECT_EQ(result.status, 2) << arguments;
    // A usage error is two lines: what is wrong, then where to find help. The checks fix the
    // start, the end and the number of lines, and the exact wording of the first line is left to
    // the table below.
    EXPECT_TRUE(result.errors.starts_with("dgxconv: ")) << arguments << ": " << result.errors;
    EXPECT_TRUE(result.errors.ends_with("\ndgxconv: Run with --help for more information.\n"))
        << arguments << ": " << result.errors;
    EXPECT_EQ(std::count(result.errors.begin(), result.errors.end(), '\n'), 2) << arguments << ": " << result.errors;
  }
  // The left side is pasted into a shell script, so quoting and $(printf ...) work in it. The
  // right side is the first line without its "dgxconv: ". Options given in short form are mostly
  // reported under their long name, as -j is in "--jobs: wants a value".
  const std::pair<const char*, const char*> lines[] = {
      {"frobnicate x.dgx",
       "frobnicate: unknown subcommand; the subcommands are to-pcx, to-dgx, to-png, from-png, info and show"},
      {"-j abc to-pcx x.dgx", "-j: options go after the subcommand, as in: dgxconv to-pcx -j ..."},
      {"--json=1 info x.dgx", "--json: options go after the subcommand, as in: dgxconv info --json ..."},
      {"--bogus to-pcx x.dgx", "--bogus: no such option"},
      {"to-pcx -j abc x.dgx", "--jobs: wants a whole number of jobs from 1 to 1024, not \"abc\""},
      {"to-pcx -j 1.5 x.dgx", "--jobs: wants a whole number of jobs from 1 to 1024, not \"1.5\""},
      {"to-pcx -j -1 x.dgx", "--jobs: wants a whole number of jobs from 1 to 1024, not \"-1\""},
      {"to-pcx -j 99999 x.dgx", "--jobs: wants a whole number of jobs from 1 to 1024, not \"99999\""},
      {"from-png --threshold dark x.png", "--threshold: wants a whole number from 0 to 255, not \"dark\""},
      {"to-pcx x.dgx --bogus y.dgx --zap", "--bogus: no such option for to-pcx"},  // the first, as given
      {"info -o A x.dgx", "-o: no such option for info"},
      {"to-pcx -d no-such-folder x.dgx", "--directory: no such folder: no-such-folder"},
      {"to-pcx -d \"$(printf 'x\\033[2J')\" x.dgx", "--directory: no such folder: x?[2J"},
      {"to-dgx -d FILE.DGX x.pcx", "--directory: FILE.DGX is a file, not a folder"},
      {"to-png -d '' x.dgx", "--directory: needs a folder name"},
      {"to-pcx --type vga x.dgx", "--type: wants bw640 or color320, not \"vga\""},
      {"info --json=maybe x.dgx", "--json: takes no value, not \"maybe\""},
      {"to-pcx --normal=x x.dgx", "--normal: takes no value, not \"x\""},
      {"to-png", "no inputs given"},
      // An option given last without its value, in every subcommand that has it.
      {"to-pcx -j", "--jobs: wants a value"},
      {"to-dgx --jobs", "--jobs: wants a value"},
      {"to-png -j", "--jobs: wants a value"},
      {"from-png -j", "--jobs: wants a value"},
      {"to-pcx --type", "--type: wants a value"},
      {"to-pcx -o", "--output: wants a value"},
      {"to-dgx -o", "--output: wants a value"},
      {"to-png --output", "--output: wants a value"},
      {"from-png -o", "--output: wants a value"},
      {"to-pcx -d", "--directory: wants a value"},
      {"to-dgx -d", "--directory: wants a value"},
      {"to-png -d", "--directory: wants a value"},
      {"from-png --directory", "--directory: wants a value"},
      {"from-png --threshold", "--threshold: wants a value"},
      {"info --json", "no files given"},
      // JSON results and the output would both be on standard output.
      {"to-pcx --json -o - x.dgx", "--json: not with an output to standard output: both would be written there"},
      {"to-dgx --json -o /dev/stdout x.pcx",
       "--json: not with an output to standard output: both would be written there"},
      {"to-png -r -o A x.dgx", "--recursive excludes --output"},
  };
  for (const auto& [arguments, line] : lines) {
    EXPECT_EQ(run(arguments).errors,
              "dgxconv: " + std::string(line) + "\ndgxconv: Run with --help for more information.\n")
        << arguments;
  }
  // Leading zeros are decimal, not octal.
  EXPECT_EQ(run("to-pcx -j 08 -o OUT.PCX '" + fixture("good/two-by-two.dgx") + "'").status, 0);
  // These two succeed without a subcommand or an input.
  EXPECT_EQ(run("--help").status, 0);
  EXPECT_EQ(run("--version").status, 0);
}

// A name's control characters would move the cursor or clear the screen of whoever reads the lines.
TEST_F(DgxconvTest, ControlCharactersInNamesAreMasked) {
  // The shell's printf turns \033 into the escape byte, so the files really carry it in their
  // names. Each holds the 4 bytes "junk", too few for a drawing's header, which gives 13 - Invalid
  // data.
  shell("printf junk > \"$(printf 'bad\\033[2J.dgx')\"; printf junk > \"$(printf 'bad\\033[2J.png')\"");
  // The octal pair \302\233 is the UTF-8 form of U+009B, a one-character start of a terminal
  // command, and shows as a single question mark. \233 alone is the raw byte, which is not UTF-8.
  // The from-png line is expected without its ending, where a detail follows.
  const std::pair<std::string, std::string> cases[] = {
      {"to-pcx bad*.dgx", "dgxconv: bad?[2J.dgx: 13 - Invalid data\n"},
      {"to-png \"$(printf 'gone\\033[2J.dgx')\"", "dgxconv: gone?[2J.dgx: 2 - File not found\n"},
      {"from-png bad*.png", "dgxconv: bad?[2J.png: 24 - Format error in PNG file"},
      {"to-pcx \"$(printf 'no\\r\\033[2J.dgx')\"", "dgxconv: no??[2J.dgx: 2 - File not found\n"},
      {"to-pcx \"$(printf 'c1\\302\\233[2J.dgx')\"", "dgxconv: c1?[2J.dgx: 2 - File not found\n"},
      {"to-pcx \"$(printf 'raw\\233[2J.dgx')\"", "dgxconv: raw?[2J.dgx: 2 - File not found\n"},
      {"to-pcx -d \"$(printf 'd\\302\\233[2J')\" x.dgx", "dgxconv: --directory: no such folder: d?[2J\n"},
  };
  for (const auto& [arguments, expected] : cases) {
    const std::string errors = run(arguments).errors;
    // The whole output is searched, not just the expected start, so a control byte in the detail
    // that follows the message would be found as well.
    EXPECT_EQ(errors.find('\033'), std::string::npos) << arguments << ": " << errors;
    EXPECT_EQ(errors.find('\r'), std::string::npos) << arguments << ": " << errors;
    EXPECT_TRUE(errors.starts_with(expected)) << arguments << ": " << errors;
  }
}

// A well-formed control character becomes one question mark whatever its length in bytes, while in
// a malformed sequence each byte becomes one. Other UTF-8 passes through unchanged.
TEST(PrintableNames, ControlsAndBytesThatAreNotUtf8ShowAsQuestionMarks) {
  const std::pair<std::string, std::string> cases[] = {
      {"PLAN.DGX", "PLAN.DGX"},
      {"caf\xC3\xA9 \xC4\x99 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
       "caf\xC3\xA9 \xC4\x99 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80"},
      {"a\x1B[2J\r\n\x7F", "a?[2J???"},
      {"\xC2\x80\xC2\x9B[2J\xC2\x9F\xC2\xA0", "??[2J?\xC2\xA0"},  // C1 encoded, then U+00A0 kept
      {"\x9B[2J\x85", "?[2J?"},                                   // raw C1 bytes
      {"\xFF\xC3(\xE6\x97", "?\?(??"},                            // no UTF-8 sequence, cut short
      {"\xC0\xAF\xED\xA0\x80", "?????"},                          // overlong, surrogate
  };
  for (const auto& [name, shown] : cases) EXPECT_EQ(dgxconv::printable_name(name), shown) << name;
}

// show draws in a terminal: anything else is told so before a file is read.
TEST_F(DgxconvTest, ShowWithoutATerminalIsAUsageError) {
  // A device, a file, a pipe and a closed descriptor: four ways for standard output not to be a
  // terminal.
  for (const char* output : {">/dev/null", ">shown.txt", "| cat >/dev/null", ">&-"}) {
    // The braces give the redirection to the whole group, while the messages and the status go to
    // files of their own. With the pipe, the status of the script would be that of cat, not of
    // dgxconv.
    shell("{ \"$DGXCONV\" show missing.dgx 2>errors.txt; echo $? >status.txt; } " + std::string(output));
    EXPECT_EQ(read("status.txt"), "2\n") << output;
    EXPECT_EQ(
        read("errors.txt"),
        "dgxconv: show: standard output is not a terminal; show draws files in one (to-png writes them as images)\n")
        << output;
  }
  // The shell creates this file when it sets up the redirection, so it exists, but show must have
  // written nothing to it.
  EXPECT_EQ(read("shown.txt"), "");
}

TEST_F(DgxconvTest, ParallelRunEqualsSerialRun) {
  // Drawings from one fixture under many names; two pairs share an output name.
  std::vector<std::string> names;
  // The proposed outputs are D0.PCX to D39.PCX.
  for (int i = 0; i < 40; ++i) names.push_back("d" + std::to_string(i) + ".dgx");
  names.push_back("D3.x.dgx");
  names.push_back("bad.dgx");
  std::string arguments;
  for (const std::string& name : names) {
    fs::copy_file(fixture(name == "bad.dgx" ? "bad/bad-record-byte.dgx" : "good/two-by-two.dgx"), folder_ / name);
    arguments += " " + name;
  }
  // D3.x.dgx names the same output as d3.dgx: it is refused, and d3.dgx's output stays.
  fs::copy_file(fixture("good/header-only.dgx"), folder_ / "D3.x.dgx", fs::copy_options::overwrite_existing);
  fs::create_directories(folder_ / "serial");
  fs::create_directories(folder_ / "parallel");
  // The two runs differ only in the number of jobs and the output folder.
  ProgramRun serial = run("to-pcx -q -j 1 -d serial" + arguments);
  ProgramRun parallel = run("to-pcx -q -j 8 -d parallel" + arguments);
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  std::string parallel_errors = parallel.errors;
  // The refusal names the output with its folder, so the 9 characters of "parallel/" are exchanged
  // before the messages are compared. One replacement is enough, as only one line names an output.
  if (size_t at = parallel_errors.find("parallel/"); at != std::string::npos) parallel_errors.replace(at, 9, "serial/");
  // Messages come in the order of the inputs, however the jobs finish.
  EXPECT_EQ(parallel_errors, serial.errors);
  EXPECT_EQ(serial.errors,
            "dgxconv: D3.x.dgx: serial/D3.PCX is the output of d3.dgx already; not converted\n"
            "dgxconv: bad.dgx: 21 - Format error in DIAGRIX file\n");
  for (const auto& entry : fs::directory_iterator(folder_ / "serial")) {
    std::string name = entry.path().filename().string();
    EXPECT_EQ(read("parallel/" + name), read("serial/" + name)) << name;
  }
  EXPECT_EQ(read("serial/D3.PCX"), read("serial/D4.PCX"));
  // 42 inputs less the refused one and the bad one leave 40 outputs. The loop above goes through
  // the serial folder only and would not notice an extra file here.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "parallel"), fs::directory_iterator()), 40);
}

// The output name leads through a link to a file that exists. The new content must arrive in that
// file, which keeps its mode, and the link must remain.
TEST_F(DgxconvTest, AReplacedOutputKeepsItsLinkAndPermissions) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  fs::create_directories(folder_ / "shared");
  std::ofstream(folder_ / "shared" / "PLAN.PCX") << "old";
  ::chmod((folder_ / "shared" / "PLAN.PCX").c_str(), 0640);
  // A relative target counts from the folder that holds the link, so this leads to shared/PLAN.PCX
  // in the test folder.
  fs::create_symlink("shared/PLAN.PCX", folder_ / "PLAN.PCX");
  ASSERT_EQ(run("to-pcx plan.dgx").status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "PLAN.PCX")) << "the link was replaced by a file";
  // The opening bytes of a PCX header show that "old" was replaced.
  EXPECT_EQ(read("shared/PLAN.PCX").substr(0, 4), "\x0A\x03\x01\x01");
  // Mode 0640 was set on the old file before the run. The mask leaves out the set-user, set-group
  // and sticky bits.
  EXPECT_EQ(fs::status(folder_ / "shared" / "PLAN.PCX").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// As far as the host follows links in a path: 40 lead to the file, which is replaced; the
// first link stays a link. 41 are refused.
TEST_F(DgxconvTest, FortyLinksAreFollowedToTheirFileAndFortyOneAreNot) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  // L0 to L40 are 41 links, each pointing at the next, and L41 is an ordinary file. Starting at L1
  // the path crosses 40 links, and starting at L0 it crosses 41.
  for (int i = 0; i <= 40; ++i) fs::create_symlink("L" + std::to_string(i + 1), folder_ / ("L" + std::to_string(i)));
  std::ofstream(folder_ / "L41") << "old";
  ASSERT_EQ(run("to-pcx -o L1 plan.dgx").status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "L1")) << "the link was replaced by a file";
  EXPECT_EQ(read("L41").substr(0, 4), "\x0A\x03\x01\x01");
  ProgramRun refused = run("to-pcx -o L0 plan.dgx");
  // The refusal carries the system's own text for too many links, after the code for an image that
  // cannot be opened.
  EXPECT_EQ(refused.errors, "dgxconv: plan.dgx: L0: 23 - Can't open PCX file: Too many levels of symbolic links\n");
  EXPECT_TRUE(fs::is_symlink(folder_ / "L0"));
}

// The link points at a name in an existing folder with no file there yet. The output is created at
// the target, not in place of the link.
TEST_F(DgxconvTest, ALinkToAFileNotThereYetMakesThatFile) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  fs::create_directories(folder_ / "shared");
  fs::create_symlink("shared/PLAN.PCX", folder_ / "PLAN.PCX");
  ASSERT_EQ(run("to-pcx plan.dgx").status, 0);
  EXPECT_TRUE(fs::is_symlink(folder_ / "PLAN.PCX"));
  EXPECT_EQ(read("shared/PLAN.PCX").substr(0, 4), "\x0A\x03\x01\x01");
  // The names are sorted by byte, so capitals come first. A temporary file left beside the link
  // would show up here.
  EXPECT_EQ(listing(), (std::vector<std::string>{"PLAN.PCX", "plan.dgx", "shared"}));
}

TEST_F(DgxconvTest, OutputsReplacedOnlyWhenWritable) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "plan.dgx");
  std::ofstream(folder_ / "PLAN.PCX") << "old";
  ::chmod((folder_ / "PLAN.PCX").c_str(), 0444);
  // Replacing a file needs write permission on its folder only, which the test has, so the mode of
  // the file has to be respected by the program itself. The reason "read-only file" is its own
  // wording, not the system's.
  ProgramRun refused = run("to-pcx plan.dgx");
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.errors, "dgxconv: plan.dgx: PLAN.PCX: 23 - Can't open PCX file: read-only file\n");
  EXPECT_EQ(read("PLAN.PCX"), "old");
  ::chmod((folder_ / "PLAN.PCX").c_str(), 0644);
  EXPECT_EQ(run("to-pcx plan.dgx").status, 0);
  EXPECT_EQ(read("PLAN.PCX").substr(0, 4), "\x0A\x03\x01\x01");
  EXPECT_EQ(listing(), (std::vector<std::string>{"PLAN.PCX", "plan.dgx"}));  // no temporary file left
  // Writing to /dev/full fails as on a full disk, which brings on a late failure without filling
  // one. Systems without the device skip this part.
  if (fs::exists("/dev/full")) {
    ProgramRun full = run("to-pcx -o /dev/full plan.dgx");
    EXPECT_EQ(full.status, 1) << full.errors;
    EXPECT_EQ(full.errors, "dgxconv: plan.dgx: /dev/full: No space left on device\n");
    // The device must be written to, not replaced by a regular file under its name.
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    // Standard error is joined to the pipe before standard output is sent elsewhere, so the
    // message still reaches the test. With -o - the line says "standard output" in place of a file
    // name.
    ProgramRun full_standard_output = shell("\"$DGXCONV\" to-pcx -o - plan.dgx 2>&1 >/dev/full");
    EXPECT_EQ(full_standard_output.status, 1);
    EXPECT_EQ(full_standard_output.errors, "dgxconv: plan.dgx: standard output: No space left on device\n");
  }
}

// TRAXIM's message alone would not say which file could not be made, or why.
// A file that is there but will not open is told with what the system said, never as "not
// found" or a format error: a socket (ENXIO), and /dev/tty without a controlling terminal.
TEST_F(DgxconvTest, AnInputThatWillNotOpenIsToldWithTheSystemsReason) {
  // One socket for each extension, as the extension decides the wording of the message.
  for (const char* name : {"sock.dgx", "sock.pcx", "sock.png"}) {
    const std::string path = (folder_ / name).string();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A socket address has a short fixed field for the path, and the test folder's name may be
    // long. The strict comparison leaves room for the closing zero byte, which the zeroed
    // structure supplies.
    ASSERT_LT(path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, path.c_str(), path.size());
    const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Binding creates the file, and it stays after the descriptor is closed. Opening it as a file
    // then fails with ENXIO.
    ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << name;
    ::close(socket_fd);
  }
  // A conversion reports on standard error behind "dgxconv: ", while info gives the same text as
  // its result on standard output. In the JSON the fields that could not be found out are null and
  // the system's reason stands apart from the message.
  const std::pair<const char*, const char*> cases[] = {
      {"to-pcx sock.dgx", "dgxconv: sock.dgx: 22 - Can't open DIAGRIX file: No such device or address\n"},
      {"to-png sock.dgx", "dgxconv: sock.dgx: 22 - Can't open DIAGRIX file: No such device or address\n"},
      {"to-dgx sock.pcx", "dgxconv: sock.pcx: 23 - Can't open PCX file: No such device or address\n"},
      {"from-png sock.png", "dgxconv: sock.png: 23 - Can't open PNG file: No such device or address\n"},
      {"info sock.png", "sock.png: 23 - Can't open PNG file: No such device or address\n"},
      {"info --json sock.dgx",
       "{\"file\":\"sock.dgx\",\"kind\":null,\"cells_across\":null,\"cell_rows\":null,\"width\":null,"
       "\"height\":null,\"bits_per_pixel\":null,\"horizontal_resolution\":null,\"vertical_resolution\":null,"
       "\"drawn_cells\":null,\"warning\":null,\"problem\":{\"code\":22,\"message\":\"22 - Can't open DIAGRIX "
       "file\",\"reason\":\"No such device or address\"}}\n"},
  };
  for (const auto& [arguments, expected] : cases) {
    // Both streams go to the pipe here, since the info cases answer on standard output, which
    // run() would throw away.
    ProgramRun result = shell(std::string("\"$DGXCONV\" ") + arguments + " 2>&1");
    EXPECT_EQ(result.status, 1) << arguments;
    EXPECT_EQ(result.errors, expected) << arguments;
  }
  // setsid starts the program in a session without a controlling terminal, where opening /dev/tty
  // fails with ENXIO, and -w waits to pass on its status. Status 99 says that the command itself
  // is missing.
  ProgramRun no_terminal =
      shell("command -v setsid >/dev/null || exit 99; setsid -w \"$DGXCONV\" info /dev/tty 2>&1 </dev/null");
  if (no_terminal.status == 99) GTEST_SKIP() << "no setsid";
  EXPECT_EQ(no_terminal.status, 1);
  // A name with neither image extension is reported as a drawing, with code 22.
  EXPECT_EQ(no_terminal.errors, "/dev/tty: 22 - Can't open DIAGRIX file: No such device or address\n");
}

// The messages TRAXIM words for PCX say PNG where the file is a PNG, under the same codes:
// in the lines for people and in the JSON.
TEST_F(DgxconvTest, MessagesAboutAPngSayPng) {
  fs::copy_file(fixture("bad/png-bad-checksum.png"), folder_ / "bad.png");
  fs::copy_file(fixture("bad/png-under-8-pixels.png"), folder_ / "small.png");
  // The same text under two names: the content fits no format, so only the extension can choose
  // between PNG and PCX in the message.
  std::ofstream(folder_ / "text.png") << "no image at all";
  std::ofstream(folder_ / "text.pcx") << "no image at all";
  // The size is reported even when the image is refused. small.png is 7 pixels wide and 8 high,
  // which gives 7 / 8 = 0 whole cells across and 8 / 8 = 1 row.
  const std::pair<const char*, const char*> cases[] = {
      {"info text.png", "text.png: unknown; 24 - Format error in PNG file\n"},  // named as one, whatever it holds
      {"info text.pcx", "text.pcx: unknown; 24 - Format error in PCX file\n"},
      {"info --json small.png",
       "{\"file\":\"small.png\",\"kind\":\"PNG\",\"cells_across\":0,\"cell_rows\":1,\"width\":7,\"height\":8,"
       "\"bits_per_pixel\":1,\"horizontal_resolution\":null,\"vertical_resolution\":null,\"drawn_cells\":null,"
       "\"warning\":null,\"problem\":{\"code\":27,\"message\":\"27 - Error in PNG header\"}}\n"},
      {"info --json bad.png | grep -o '\"problem\":.*'",
       "\"problem\":{\"code\":24,\"message\":\"24 - Format error in PNG file\",\"reason\":\"invalid chunk "
       "checksum\"}}\n"},
  };
  for (const auto& [arguments, expected] : cases) {
    // Only the text is checked. In the piped case the status would be that of grep.
    ProgramRun result = shell(std::string("\"$DGXCONV\" ") + arguments + " 2>&1");
    EXPECT_EQ(result.errors, expected) << arguments;
  }
}

TEST_F(DgxconvTest, AnOutputThatCannotBeMadeIsNamedWithTheReason) {
  fs::copy_file(sample("PLAN.DGX"), folder_ / "PLAN.DGX");
  fs::copy_file(sample("PLAN.PCX"), folder_ / "PLAN.PCX");
  fs::create_directories(folder_ / "sub");
  std::ofstream(folder_ / "READONLY.PCX") << "old";
  ::chmod((folder_ / "READONLY.PCX").c_str(), 0444);
  // The two links point at each other, so following them does not end and the system reports too
  // many levels.
  fs::create_symlink("loop2", folder_ / "loop1");
  fs::create_symlink("loop1", folder_ / "loop2");
  // The code follows the format being written: 23 for PCX and PNG, 22 for a drawing. Each line
  // names the input first and then the output, so the file at fault is clear in a run over many
  // inputs.
  const std::pair<const char*, const char*> cases[] = {
      {"to-pcx -o nodir/x PLAN.DGX", "PLAN.DGX: nodir/x: 23 - Can't open PCX file: No such file or directory"},
      {"to-pcx -o sub PLAN.DGX", "PLAN.DGX: sub: 23 - Can't open PCX file: Is a directory"},
      {"to-pcx -o READONLY.PCX PLAN.DGX", "PLAN.DGX: READONLY.PCX: 23 - Can't open PCX file: read-only file"},
      {"to-pcx -o loop1 PLAN.DGX", "PLAN.DGX: loop1: 23 - Can't open PCX file: Too many levels of symbolic links"},
      {"to-png -o nodir/x.png PLAN.DGX", "PLAN.DGX: nodir/x.png: 23 - Can't open PNG file: No such file or directory"},
      {"to-png -o sub PLAN.DGX", "PLAN.DGX: sub: 23 - Can't open PNG file: Is a directory"},
      {"to-dgx -o nodir/x PLAN.PCX", "PLAN.PCX: nodir/x: 22 - Can't open DIAGRIX file: No such file or directory"},
  };
  for (const auto& [arguments, line] : cases) {
    ProgramRun result = run(arguments);
    EXPECT_EQ(result.status, 1) << arguments;
    EXPECT_EQ(result.errors, "dgxconv: " + std::string(line) + "\n") << arguments;
  }
  EXPECT_EQ(read("READONLY.PCX"), "old");
  // Neither a partial output nor a temporary file may remain, in the folder or in place of the
  // links.
  EXPECT_EQ(listing(), (std::vector<std::string>{"PLAN.DGX", "PLAN.PCX", "READONLY.PCX", "loop1", "loop2", "sub"}));
}

TEST_F(DgxconvTest, OutputsNamingADescriptorAreWrittenToIt) {
  // The expected bytes come from conversions into an ordinary file. They are made before the cases
  // because each case empties the folder.
  const std::string plan = converted("to-pcx", sample("PLAN.DGX"));
  const std::string small = converted("to-pcx", sample("SMALL.DGX"));
  const std::string letters = converted("to-pcx", sample("LETTERS.DGX"));
  const std::string plan_drawing = converted("to-dgx", sample("PLAN.PCX"));
  const std::string link_to_standard_output = "-> /dev/stdout";
  struct Case {
    std::string script;
    int status;
    std::string errors;
    // The value is the file's content or, for a link, "-> " and its target. That form lets one
    // comparison check both that the link is still a link and where it points.
    std::map<std::string, std::string> made;  // files the script leaves beside the inputs
  };
  // All names for one descriptor must act alike: -, /dev/stdout, /dev/fd/N and /proc/self/fd/N. In
  // the loop over three drawings the runs share one open file and its offset, so the outputs must
  // follow one another; reopening the name with truncation would leave only the last.
  const Case cases[] = {
      // A closed descriptor: the input, which would take its number, is never written.
      {"\"$DGXCONV\" to-pcx -o /dev/stdout PLAN.DGX >&-",
       1,
       "dgxconv: PLAN.DGX: /dev/stdout: standard output is closed\n",
       {}},
      {"\"$DGXCONV\" to-pcx -o - PLAN.DGX >&-", 1, "dgxconv: PLAN.DGX: standard output is closed\n", {}},
      {"\"$DGXCONV\" to-dgx -o /dev/stdout PLAN.PCX >&-",
       1,
       "dgxconv: PLAN.PCX: /dev/stdout: standard output is closed\n",
       {}},
      {"\"$DGXCONV\" to-pcx -o /dev/fd/7 PLAN.DGX 7>&-",
       1,
       "dgxconv: PLAN.DGX: /dev/fd/7: descriptor 7 is closed\n",
       {}},
      {"\"$DGXCONV\" to-pcx -o /dev/stdin PLAN.DGX <PLAN.DGX",
       1,
       "dgxconv: PLAN.DGX: /dev/stdin: standard input is not open for writing\n",
       {}},
      // A file opened for truncation, then written at its offset by each run.
      {"for f in PLAN SMALL LETTERS; do \"$DGXCONV\" to-pcx -o /dev/stdout $f.DGX; done >all.pcx",
       0,
       "",
       {{"all.pcx", plan + small + letters}}},
      {"echo head >log && \"$DGXCONV\" to-pcx -o /dev/stdout PLAN.DGX >>log", 0, "", {{"log", "head\n" + plan}}},
      {"\"$DGXCONV\" to-pcx -o /dev/stdout PLAN.DGX | cat >piped", 0, "", {{"piped", plan}}},
      {"\"$DGXCONV\" to-pcx -o - PLAN.DGX >out", 0, "", {{"out", plan}}},
      {"\"$DGXCONV\" to-pcx -o /dev/stderr PLAN.DGX 2>out", 0, "", {{"out", plan}}},
      {"\"$DGXCONV\" to-pcx -o /dev/fd/5 PLAN.DGX 5>out", 0, "", {{"out", plan}}},
      {"\"$DGXCONV\" to-pcx -o /proc/self/fd/1 PLAN.DGX >out", 0, "", {{"out", plan}}},
      {"\"$DGXCONV\" to-dgx -o - PLAN.PCX >out", 0, "", {{"out", plan_drawing}}},
      // An output name that is a link to a descriptor's name stays a link.
      {"mkdir sub && ln -s /dev/stdout sub/PLAN.PCX && \"$DGXCONV\" to-pcx -d sub PLAN.DGX >out",
       0,
       "",
       {{"out", plan}, {"sub/PLAN.PCX", link_to_standard_output}}},
      {"mkdir sub && ln -s ../../../../../../../../dev/fd/1 sub/PLAN.PCX && \"$DGXCONV\" to-pcx -d sub PLAN.DGX >out",
       0,
       "",
       {{"out", plan}, {"sub/PLAN.PCX", "-> ../../../../../../../../dev/fd/1"}}},
      {"mkdir sub && ln -s /dev/stdout sub/PLAN.PCX && \"$DGXCONV\" to-pcx -d sub PLAN.DGX >&-",
       1,
       "dgxconv: PLAN.DGX: sub/PLAN.PCX: standard output is closed\n",
       {{"sub/PLAN.PCX", link_to_standard_output}}},
  };
  // Copied in afresh for each case, and compared with the samples at the end.
  const std::vector<std::string> inputs = {"LETTERS.DGX", "PLAN.DGX", "PLAN.PCX", "SMALL.DGX"};
  for (const Case& c : cases) {
    empty_folder();
    for (const std::string& input : inputs) fs::copy_file(sample(input), folder_ / input);
    ProgramRun result = shell(c.script);
    EXPECT_EQ(result.status, c.status) << c.script;
    EXPECT_EQ(result.errors, c.errors) << c.script;
    std::vector<std::string> expected = inputs;
    for (const auto& [name, bytes] : c.made) {
      expected.push_back(name);
      std::string found =
          fs::is_symlink(folder_ / name) ? "-> " + fs::read_symlink(folder_ / name).string() : read(name);
      // EXPECT_TRUE on the comparison keeps a failure from printing whole images; the two sizes
      // are shown instead.
      EXPECT_TRUE(found == bytes) << c.script << ": " << name << " holds " << found.size() << " bytes, not "
                                  << bytes.size();
    }
    std::sort(expected.begin(), expected.end());
    // This covers the sub folder as well and counts links, so a stray temporary file beside the
    // link would be found.
    EXPECT_EQ(all_files(), expected) << c.script;
    // The inputs are the files at risk when a closed descriptor's number is given out again.
    for (const std::string& input : inputs) EXPECT_TRUE(read(input) == read_sample(input)) << c.script << ": " << input;
  }
}

// Replacing the input with its own conversion would lose it, under whatever name it is reached.
TEST_F(DgxconvTest, AnOutputThatIsTheInputFileIsRefused) {
  struct Case {
    const char* script;
    const char* errors;
  };
  // The descriptor cases use >> and <>, which open the file without cutting it. A plain > would
  // have the shell empty the input before the program starts.
  const Case cases[] = {
      {"\"$DGXCONV\" to-pcx -o PLAN.DGX PLAN.DGX", "dgxconv: PLAN.DGX: PLAN.DGX: output is the input file\n"},
      {"\"$DGXCONV\" to-dgx -o ./PLAN.PCX PLAN.PCX", "dgxconv: PLAN.PCX: ./PLAN.PCX: output is the input file\n"},
      {"\"$DGXCONV\" to-png -o PLAN.DGX PLAN.DGX", "dgxconv: PLAN.DGX: PLAN.DGX: output is the input file\n"},
      {"\"$DGXCONV\" from-png -o ONE.PNG ONE.PNG", "dgxconv: ONE.PNG: ONE.PNG: output is the input file\n"},
      {"\"$DGXCONV\" to-pcx -o LINK.PCX PLAN.DGX", "dgxconv: PLAN.DGX: LINK.PCX: output is the input file\n"},
      {"\"$DGXCONV\" to-dgx -o HARD.DGX PLAN.PCX", "dgxconv: PLAN.PCX: HARD.DGX: output is the input file\n"},
      // A drawing named .PCX: the name proposed for its output is its own. The next input goes on.
      {"\"$DGXCONV\" to-pcx -q -d . DRAWING.PCX OTHER.DGX",
       "dgxconv: DRAWING.PCX: ./DRAWING.PCX: output is the input file\n"},
      {"\"$DGXCONV\" to-pcx -o /dev/stdout PLAN.DGX >>PLAN.DGX",
       "dgxconv: PLAN.DGX: /dev/stdout: standard output is the input file\n"},
      {"\"$DGXCONV\" to-pcx -o - PLAN.DGX 1<>PLAN.DGX", "dgxconv: PLAN.DGX: standard output is the input file\n"},
      {"\"$DGXCONV\" to-dgx -o /dev/fd/5 PLAN.PCX 5>>HARD.DGX",
       "dgxconv: PLAN.PCX: /dev/fd/5: descriptor 5 is the input file\n"},
  };
  for (const Case& c : cases) {
    empty_folder();
    fs::create_directories(folder_ / "in");
    fs::copy_file(sample("PLAN.DGX"), folder_ / "in" / "PLAN.DGX");
    fs::copy_file(sample("PLAN.DGX"), folder_ / "in" / "DRAWING.PCX");
    fs::copy_file(sample("SMALL.DGX"), folder_ / "in" / "OTHER.DGX");
    fs::copy_file(sample("PLAN.PCX"), folder_ / "in" / "PLAN.PCX");
    fs::copy_file(fixture("good/one-bit.png"), folder_ / "in" / "ONE.PNG");
    // LINK.PCX leads to PLAN.DGX by name. HARD.DGX below is a second name for the very file of
    // PLAN.PCX, with no link to follow.
    fs::create_symlink("PLAN.DGX", folder_ / "in" / "LINK.PCX");
    fs::create_hard_link(folder_ / "in" / "PLAN.PCX", folder_ / "in" / "HARD.DGX");
    const std::vector<std::string> before = all_files();
    // The echo adds the status to the captured text as a last line, because the script's own
    // status is then that of echo.
    ProgramRun result = shell("cd in && " + std::string(c.script) + "; echo $?");
    EXPECT_EQ(result.errors, c.errors + std::string("1\n")) << c.script;
    std::vector<std::string> expected = before;
    // The case with two inputs refuses the first and converts the second, so one new file is
    // expected. The index 6 picks that case and the offset 5 is the sorted place right after
    // in/OTHER.DGX. Adding a case before it or a file to the folder means adjusting these numbers.
    if (c.script == cases[6].script) expected.insert(expected.begin() + 5, "in/OTHER.PCX");
    EXPECT_EQ(all_files(), expected) << c.script;
    EXPECT_TRUE(read("in/PLAN.DGX") == read_sample("PLAN.DGX")) << c.script;
    EXPECT_TRUE(read("in/DRAWING.PCX") == read_sample("PLAN.DGX")) << c.script;
    EXPECT_TRUE(read("in/PLAN.PCX") == read_sample("PLAN.PCX")) << c.script;
    EXPECT_TRUE(read("in/HARD.DGX") == read_sample("PLAN.PCX")) << c.script;
    // The size is enough to show that the PNG was not replaced by a drawing.
    EXPECT_EQ(fs::file_size(folder_ / "in" / "ONE.PNG"), fs::file_size(fixture("good/one-bit.png"))) << c.script;
  }
}

// An input read after another input's output replaced it would be lost: the output is refused
// before anything is written to it, whatever the order and the number of jobs.
TEST_F(DgxconvTest, AnOutputThatIsAnotherInputsFileIsRefused) {
  struct Case {
    const char* arguments;
    const char* errors;
    std::vector<std::string> made;  // files the run adds
  };
  // In the lnk.pcx cases the link leads to A.DGX. The output of a.pcx is refused under the name
  // the input was given, while lnk.pcx itself converts to LNK.DGX, so the link does not block its
  // own output.
  const Case cases[] = {
      {"to-dgx a.pcx A.DGX",
       "dgxconv: a.pcx: A.DGX: output is the input file A.DGX\n"
       "dgxconv: A.DGX: A.DGX: output is the input file\n",
       {}},
      {"to-dgx A.DGX a.pcx",
       "dgxconv: A.DGX: A.DGX: output is the input file\n"
       "dgxconv: a.pcx: A.DGX: output is the input file A.DGX\n",
       {}},
      {"to-dgx -d out a.pcx out/A.DGX",
       "dgxconv: a.pcx: out/A.DGX: output is the input file out/A.DGX\n"
       "dgxconv: out/A.DGX: out/A.DGX: output is the input file\n",
       {}},
      {"to-dgx a.pcx lnk.pcx", "dgxconv: a.pcx: A.DGX: output is the input file lnk.pcx\n", {"LNK.DGX"}},
      {"to-dgx lnk.pcx a.pcx", "dgxconv: a.pcx: A.DGX: output is the input file lnk.pcx\n", {"LNK.DGX"}},
      {"to-pcx plan.dgx PLAN.PCX",
       "dgxconv: plan.dgx: PLAN.PCX: output is the input file PLAN.PCX\n"
       "dgxconv: PLAN.PCX: PLAN.PCX: output is the input file\n",
       {}},
  };
  for (const Case& c : cases) {
    for (const char* jobs : {"-j 1", "-j 8"}) {
      SCOPED_TRACE(std::string(c.arguments) + " " + jobs);
      empty_folder();
      fs::create_directories(folder_ / "out");
      // The extensions are crossed on purpose: A.DGX holds a PCX image and PLAN.PCX a drawing.
      // Each is a readable input for its subcommand, and its proposed output is its own name.
      fs::copy_file(sample("SMALL.PCX"), folder_ / "A.DGX");
      fs::copy_file(sample("SMALL.PCX"), folder_ / "out" / "A.DGX");
      fs::copy_file(sample("PLAN.PCX"), folder_ / "a.pcx");
      fs::copy_file(sample("PLAN.DGX"), folder_ / "plan.dgx");
      fs::copy_file(sample("SMALL.DGX"), folder_ / "PLAN.PCX");
      fs::create_symlink("A.DGX", folder_ / "lnk.pcx");
      std::vector<std::string> expected = all_files();
      std::string arguments = c.arguments;
      // The options are inserted at the first space, right after the subcommand: "to-dgx a.pcx
      // A.DGX" becomes "to-dgx -q -j 1 a.pcx A.DGX".
      ProgramRun result = run(arguments.insert(arguments.find(' '), std::string(" -q ") + jobs));
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.errors, c.errors);
      expected.insert(expected.end(), c.made.begin(), c.made.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(all_files(), expected);
      // These three files are at once inputs and proposed outputs, so they must still hold what
      // was copied in.
      EXPECT_TRUE(read("A.DGX") == read_sample("SMALL.PCX"));
      EXPECT_TRUE(read("out/A.DGX") == read_sample("SMALL.PCX"));
      EXPECT_TRUE(read("PLAN.PCX") == read_sample("SMALL.DGX"));
    }
  }
}

// A low descriptor limit runs fewer jobs at once rather than failing inputs.
TEST_F(DgxconvTest, JobsFitTheDescriptorLimit) {
  std::string names;
  for (int i = 0; i < 40; ++i) {
    // Two different drawings take turns, so an output written under a neighbour's name would not
    // match.
    fs::copy_file(sample(i % 2 ? "PLAN.DGX" : "SMALL.DGX"), folder_ / ("d" + std::to_string(i) + ".dgx"));
    names += " d" + std::to_string(i) + ".dgx";
  }
  fs::create_directories(folder_ / "serial");
  fs::create_directories(folder_ / "limited");
  ASSERT_EQ(run("to-pcx -j 1 -d serial" + names).status, 0);
  // 0, 1 and 2 open, and room for two jobs of three descriptors each beside them (the input, the
  // output and its duplicate, closed before the output is named). No redirection after the
  // limit: the shell would need a descriptor above it to save one.
  ProgramRun limited = shell("ulimit -n 9 && \"$DGXCONV\" to-pcx -q -j 8 -d limited" + names);
  // A limit of 9 allows descriptors 0 to 8. Six are free, which is two jobs of three, although
  // eight were asked for.
  EXPECT_EQ(limited.status, 0) << limited.errors;
  EXPECT_EQ(limited.errors, "");
  for (int i = 0; i < 40; ++i) {
    std::string name = "D" + std::to_string(i) + ".PCX";
    // The existence check comes first because a missing file reads as empty.
    EXPECT_TRUE(fs::exists(folder_ / "limited" / name) && read("limited/" + name) == read("serial/" + name)) << name;
  }
}

// A job holds three descriptors at once (its input, its output and that output's duplicate):
// the jobs are as many as the free ones under the limit have room for, beside those reserved.
TEST(JobsDescriptorsAllow, ThreeDescriptorsAJob) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' run-time needs free descriptors of its own";
  struct Case {
    rlim_t limit;
    unsigned wanted, reserved, jobs;
  };
  // The free descriptors are the limit less the 3 open ones and the reserved ones; a third of that
  // is the number of jobs, at least 1 and at most the number wanted. For {10, 8, 1} that is (10 -
  // 3 - 1) / 3 = 2, for {4, 8, 0} it is 0 raised to 1, and for {64, 8, 1} it is 20 held to 8.
  const Case cases[] = {{9, 8, 0, 2}, {8, 8, 0, 1}, {4, 8, 0, 1}, {10, 8, 1, 2}, {12, 3, 0, 3}, {64, 8, 1, 8}};
  for (const Case& test : cases) {
    // A child does the work because lowering the hard limit cannot be undone by an ordinary user,
    // and closing the descriptors would harm the test runner.
    pid_t child = ::fork();
    if (child == 0) {
      // 0, 1 and 2 alone open, as at a run's start.
      ::close_range(3, ~0u, 0);
      struct rlimit limit = {test.limit, test.limit};
      // The exit status carries the answer back, so 255 is kept for a limit that could not be set.
      // It matches no expected number of jobs.
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(255);
      ::_exit(int(dgxconv::jobs_descriptors_allow(test.wanted, test.reserved)));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && unsigned(WEXITSTATUS(status)) == test.jobs)
        << "limit " << test.limit << ", " << test.wanted << " wanted, " << test.reserved
        << " reserved: " << WEXITSTATUS(status) << " jobs";
  }
}

// When the table is full at the output, the line names the output and gives the system's text
// without a TRAXIM code, unlike the case of an input that finds no descriptor.
TEST_F(DgxconvTest, AnOutputWithoutAFreeDescriptorGivesTheSystemsReason) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' run-time needs free descriptors of its own";
  fs::copy_file(sample("SMALL.DGX"), folder_ / "d0.dgx");
  fs::copy_file(sample("PLAN.DGX"), folder_ / "d1.dgx");
  fs::create_directories(folder_ / "limited");
  // An output that exists already must survive the failure, while D1.PCX covers a new name.
  std::ofstream(folder_ / "limited" / "D0.PCX") << "old";
  // Room for the input only: the output cannot be made, and the system says why.
  ProgramRun no_room = shell("ulimit -n 4 && \"$DGXCONV\" to-pcx -q -j 8 -d limited d0.dgx d1.dgx");
  EXPECT_EQ(no_room.status, 1);
  // Both inputs are reported, so the first failure does not end the run, and the single job does
  // free the input's descriptor before it goes on to the next.
  EXPECT_EQ(no_room.errors,
            "dgxconv: d0.dgx: limited/D0.PCX: Too many open files\n"
            "dgxconv: d1.dgx: limited/D1.PCX: Too many open files\n");
  EXPECT_EQ(read("limited/D0.PCX"), "old");
  EXPECT_EQ(listing(), (std::vector<std::string>{"d0.dgx", "d1.dgx", "limited"}));
  // Only the old D0.PCX may be in the folder: no new output and no temporary file.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "limited"), fs::directory_iterator()), 1);
}

// An input that finds the descriptor table full is DOS's "too many files", not a missing file.
TEST_F(DgxconvTest, AnInputWithoutAFreeDescriptorIsTooManyFiles) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers' run-time needs free descriptors of its own";
  fs::copy_file(sample("PLAN.DGX"), folder_ / "PLAN.DGX");
  // The pipe is made before the table is filled, as the child could not open anything afterwards.
  int report[2];
  ASSERT_EQ(::pipe(report), 0);
  pid_t child = ::fork();
  if (child == 0) {
    // The low limit keeps the filling short.
    struct rlimit limit = {64, 64};
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(2);
    // Each duplicate takes one free descriptor, until dup fails because none is left.
    while (::dup(0) >= 0) {
    }
    dgxconv::BatchSettings settings;
    dgxconv::Workspace work;
    // The conversion is called directly in the child, not through a new program, so the full table
    // is met exactly where the input is opened.
    dgxconv::InputOutcome outcome =
        dgxconv::convert_one((folder_ / "PLAN.DGX").string(), (folder_ / "PLAN.PCX").string(), settings, work);
    // Writing needs no new descriptor, so the lines still get out. The cast to void sets aside the
    // result of write.
    for (const std::string& line : outcome.lines) (void)!::write(report[1], line.data(), line.size());
    ::_exit(outcome.failed ? 1 : 0);
  }
  ::close(report[1]);
  std::string lines;
  char buffer[256];
  // The loop ends when the child exits and its end of the pipe closes. This depends on the parent
  // having closed its own write end first; otherwise the read would wait for good.
  for (ssize_t count; (count = ::read(report[0], buffer, sizeof buffer)) > 0;) lines.append(buffer, size_t(count));
  ::close(report[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
  // The full table is reported under the input's name with the DOS code, before any output is
  // started.
  EXPECT_EQ(lines, "dgxconv: " + (folder_ / "PLAN.DGX").string() + ": 4 - Too many files\n");
  EXPECT_EQ(listing(), std::vector<std::string>{"PLAN.DGX"});
}

TEST_F(DgxconvTest, AKillWhileWritingLeavesNoFileBehind) {
  // What an undisturbed run writes, for comparison with the runs that live to finish.
  const std::string fresh = converted("to-pcx", sample("PLAN.DGX"));
  enum class Target { new_name, existing, existing_through_link };
  const std::pair<Target, const char*> targets[] = {
      {Target::new_name, "a new name"},
      {Target::existing, "an existing file"},
      {Target::existing_through_link, "an existing file through a link"},
  };
  // The preloaded library kills dgxconv in the middle of its first, then its second write to a file.
  for (const auto& [target, title] : targets) {
    for (int kill_at : {1, 2}) {
      SCOPED_TRACE(std::string(title) + ", killed at file write " + std::to_string(kill_at));
      empty_folder();
      fs::copy_file(sample("PLAN.DGX"), folder_ / "PLAN.DGX");
      // For the link case the file to examine lies in shared/, while the program still writes to
      // PLAN.PCX and follows the link there.
      std::string output = target == Target::existing_through_link ? "shared/PLAN.PCX" : "PLAN.PCX";
      if (target != Target::new_name) {
        fs::create_directories((folder_ / output).parent_path());
        std::ofstream(folder_ / output) << "old";
        ::chmod((folder_ / output).c_str(), 0640);
      }
      if (target == Target::existing_through_link) fs::create_symlink("shared/PLAN.PCX", folder_ / "PLAN.PCX");
      const std::vector<std::string> before = all_files();
      ProgramRun result =
          run("to-pcx -j 1 PLAN.DGX", "KILL_AT_WRITE=" + std::to_string(kill_at) +
                                          " LD_PRELOAD='" KILL_WHILE_WRITING_PATH
                                          "'"
                                          " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:verify_asan_link_order=0\"");
      // Only the first write is certain to happen. If the output goes out in a single write, the
      // run with 2 finishes normally, and the checks below allow for either outcome.
      if (kill_at == 1) {
        ASSERT_TRUE(result.killed) << "the preloaded library did not kill dgxconv: " << result.errors;
      }
      std::vector<std::string> expected = before;
      // This keeps the list sorted, as the folder then holds only PLAN.DGX besides.
      if (target == Target::new_name && !result.killed) expected.push_back("PLAN.PCX");
      // A killed program cannot clean up after itself, so nothing with a name may exist while the
      // output is still being written.
      EXPECT_EQ(all_files(), expected);
      if (result.killed) {
        // A new name must not have appeared, and an old file must still be there with its content.
        EXPECT_EQ(fs::exists(folder_ / output), target != Target::new_name);
        if (target != Target::new_name) {
          EXPECT_EQ(read(output), "old");
        }
      } else {
        EXPECT_EQ(result.status, 0) << result.errors;
        EXPECT_TRUE(read(output) == fresh);
      }
      // The mode must be 0640 in both outcomes, on the untouched old file as on its replacement.
      if (target != Target::new_name) {
        EXPECT_EQ(fs::status(folder_ / output).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
      }
    }
  }
}

// The output is in place before its file is closed: a kill then leaves the new output and no
// hidden temporary file, whether the name was new, taken, or a link's.
TEST_F(DgxconvTest, AKillAtTheCloseLeavesTheOutputInPlaceAndNoTemporaryFile) {
  const std::string fresh = converted("to-pcx", sample("PLAN.DGX"));
  // A new name, an existing file and a file behind a link. "existing" is a label for the second
  // case and not a path; it is turned into PLAN.PCX below.
  for (const char* output : {"PLAN.PCX", "existing", "shared/PLAN.PCX"}) {
    SCOPED_TRACE(output);
    empty_folder();
    fs::copy_file(sample("PLAN.DGX"), folder_ / "PLAN.DGX");
    std::string target = output;
    if (target == "existing") target = "PLAN.PCX";
    // The first condition holds for "existing" only, since that target has just been changed. Both
    // cases that start from a file get one holding "old".
    if (target != output || target.starts_with("shared/")) {
      fs::create_directories((folder_ / target).parent_path());
      std::ofstream(folder_ / target) << "old";
    }
    if (target.starts_with("shared/")) fs::create_symlink(target, folder_ / "PLAN.PCX");
    std::vector<std::string> expected = all_files();
    // PLAN.PCX is absent only in the first case. In the link case the name exists already and
    // leads to its target.
    if (!fs::exists(folder_ / "PLAN.PCX")) expected.push_back("PLAN.PCX");
    ProgramRun result = run("to-pcx -j 1 PLAN.DGX", "KILL_AT_CLOSE=1 LD_PRELOAD='" KILL_WHILE_WRITING_PATH
                                                    "'"
                                                    " ASAN_OPTIONS=\"${ASAN_OPTIONS:-}:verify_asan_link_order=0\"");
    ASSERT_TRUE(result.killed) << "the preloaded library did not kill dgxconv: " << result.errors;
    EXPECT_EQ(all_files(), expected);
    // The content must be whole at this point, so the kill at the close costs nothing but a normal
    // exit.
    EXPECT_TRUE(read(target) == fresh);
  }
}

// One drawing is converted three times, and the differences are looked for at known places in the
// header and in the first line of pixels.
TEST_F(DgxconvTest, SettingsChangeTheBytes) {
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "a.dgx");
  ASSERT_EQ(run("to-pcx -o R.PCX a.dgx").status, 0);
  ASSERT_EQ(run("to-pcx --normal -o N.PCX a.dgx").status, 0);
  ASSERT_EQ(run("to-pcx --type color320 --normal -o C.PCX a.dgx").status, 0);
  std::string reversed = read("R.PCX"), normal = read("N.PCX"), colour = read("C.PCX");
  // 16 x 16 pixels at 2 bytes a line: line 0 of the normal page is 80 00, reversed 7F FF.
  EXPECT_EQ(normal.substr(128, 2), std::string("\x80\x00", 2));
  // In PCX a byte of 0xC0 or more cannot stand for itself. 7F is written as it is, but FF needs
  // the run C1 FF, a count of one, so the two bytes of the line take three in the file.
  EXPECT_EQ(reversed.substr(128, 3), "\x7F\xC1\xFF");
  // Byte 3 of the header is the bits per pixel, which is 2 for the colour type.
  EXPECT_EQ(colour[3], 2);
  // Bytes 12 and 13 hold the horizontal resolution, low byte first: 40 01 is 0x0140, or 320.
  EXPECT_EQ(colour.substr(12, 2), "\x40\x01");
}

TEST_F(DgxconvTest, TruncationIsAWarningForPngToo) {
  ProgramRun result = run("from-png -o OUT.DGX '" + fixture("good/taller-than-96-rows.png") + "'");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors,
            "dgxconv: " + fixture("good/taller-than-96-rows.png") + ": 33 - Truncating length for DIAGRIX\n");
  // A row with one drawn cell takes 9 bytes against the 3 of a blank one, so the file is 16 + 864
  // = 880 bytes long.
  EXPECT_EQ(read("OUT.DGX").size(), 16u + 96u * 9u);  // one drawn cell a row
  // The header alone claims an image too large to hold. The length warning comes first and then
  // the refusal, which changes the status to 1.
  ProgramRun huge = run("from-png -o OUT.DGX '" + fixture("bad/png-huge-image-tiny-file.png") + "'");
  EXPECT_EQ(huge.status, 1);
  EXPECT_EQ(huge.errors, "dgxconv: " + fixture("bad/png-huge-image-tiny-file.png") +
                             ": 33 - Truncating length for DIAGRIX\n"
                             "dgxconv: " +
                             fixture("bad/png-huge-image-tiny-file.png") + ": 8 - Insufficient memory\n");
}

// The page a drawing file gives, markers blank.
std::vector<uint8_t> drawing_page(const std::string& bytes) {
  std::vector<uint8_t> file(bytes.begin(), bytes.end());
  // The size of the page comes from the head of the file, and the page is then decoded from the
  // bytes after the first 16. A failure in either step gives an empty result, which the caller
  // must not take for a page.
  auto geometry = convert::drawing_page_geometry(file, convert::OutputType::black_and_white);
  if (!geometry.ok()) return {};
  std::vector<uint8_t> page(geometry.value().page_bytes());
  convert::MemorySource body(std::span<const uint8_t>(file).subspan(16));
  if (!convert::decode_drawing_body(body, geometry.value(), page).ok()) return {};
  page.insert(page.begin(), file.begin(), file.begin() + 6);  // the geometry must come back too
  return page;
}

// The pages are compared, not the files, because the same page may be stored as different records
// and PNG cannot carry a drawing's markers.
TEST_F(DgxconvTest, ARoundTripThroughPngGivesTheDrawingBack) {
  for (const char* name : {"PLAN.DGX", "LETTERS.DGX", "SMALL.DGX", "FULLPAGE.DGX"}) {
    fs::copy_file(sample(name), folder_ / name, fs::copy_options::overwrite_existing);
    // The polarity must be the same in both directions: a negative PNG read back without
    // --negative would have drawn and blank exchanged.
    for (const char* polarity : {"", "--negative "}) {
      std::string label = std::string(polarity) + name;
      ASSERT_EQ(run(std::string("to-png ") + polarity + "-o PAGE.PNG " + name).status, 0) << label;
      ASSERT_EQ(run(std::string("from-png ") + polarity + "-o BACK.DGX PAGE.PNG").status, 0) << label;
      std::vector<uint8_t> original = drawing_page(read_sample(name)), back = drawing_page(read("BACK.DGX"));
      // Two failed decodings would both be empty and compare equal, so the original must be known
      // to have given a page.
      ASSERT_FALSE(original.empty()) << label;
      EXPECT_TRUE(back == original) << label;
    }
  }
}

TEST_F(DgxconvTest, PngOutputWithJobsEqualsOneThread) {
  std::string drawings, images;
  for (int i = 0; i < 24; ++i) {
    std::string name = "p" + std::to_string(i);
    // Drawings of differing content take turns, so jobs that mixed up their buffers would give
    // differing images.
    const char* source = i % 3 == 0 ? "PLAN.DGX" : i % 3 == 1 ? "LETTERS.DGX" : "FULLPAGE.DGX";
    fs::copy_file(sample(source), folder_ / (name + ".dgx"));
    drawings += " " + name + ".dgx";
    images += " serial/P" + std::to_string(i) + ".PNG";
  }
  fs::create_directories(folder_ / "serial");
  fs::create_directories(folder_ / "parallel");
  fs::create_directories(folder_ / "back-serial");
  fs::create_directories(folder_ / "back-parallel");
  ASSERT_EQ(run("to-png -j 1 -d serial" + drawings).status, 0);
  ASSERT_EQ(run("to-png -j 8 -d parallel" + drawings).status, 0);
  // Both reading runs take the images from the serial folder, so a difference in the way back can
  // only come from the number of jobs.
  ASSERT_EQ(run("from-png -j 1 -d back-serial" + images).status, 0);
  ASSERT_EQ(run("from-png -j 8 -d back-parallel" + images).status, 0);
  for (int i = 0; i < 24; ++i) {
    std::string name = "P" + std::to_string(i);
    EXPECT_TRUE(read("serial/" + name + ".PNG") == read("parallel/" + name + ".PNG")) << name;
    EXPECT_TRUE(read("back-serial/" + name + ".DGX") == read("back-parallel/" + name + ".DGX")) << name;
  }
}

// The "kind" and the problem's "code" of an info --json line (0 for none).
std::pair<std::string, int> kind_and_code(const std::string& line) {
  // The label "kind": with its quotes and colon is 7 characters long, so its value starts at
  // offset 7: either null, or a quote with the text from offset 8 up to the next quote. The line
  // must contain both labels, as this is not checked.
  size_t kind = line.find("\"kind\":");
  std::string kind_text =
      line.compare(kind + 7, 4, "null") == 0 ? "null" : line.substr(kind + 8, line.find('"', kind + 8) - kind - 8);
  size_t problem = line.find("\"problem\":");
  // "problem": is 10 characters and {"code": another 8, so the number starts at offset 18. This
  // relies on the code being the first member of the object. atoi stops at the comma behind it.
  int code = line.compare(problem + 10, 4, "null") == 0 ? 0 : std::atoi(line.c_str() + problem + 18);
  return {kind_text, code};
}

// One run is given all the fixtures, so a bad file must not stop those after it, and the answers
// must come one to a line in the order of the arguments.
TEST_F(DgxconvTest, InfoTellsEachFixturesKindAndFirstProblem) {
  struct Case {
    const char* fixture;
    const char* kind;
    int code;
  };
  // The kind is what the bytes were recognised as, so a damaged file can still be a PNG with a
  // problem. "unknown" means that the content was not recognised, and "null" that the file could
  // not be opened.
  const Case cases[] = {
      {"good/header-only.dgx", "drawing", 0},
      {"good/two-by-two.dgx", "drawing", 0},
      {"good/palette-trailer.pcx", "PCX", 0},
      {"good/runs-across-lines.pcx", "PCX", 0},
      {"good/one-bit.png", "PNG", 0},
      {"good/palette-transparent.png", "PNG", 0},
      {"good/taller-than-96-rows.png", "PNG", 0},
      {"bad/bad-record-byte.dgx", "drawing", 21},
      {"bad/huge-page.dgx", "drawing", 8},
      {"bad/short-header.dgx", "unknown", 13},
      {"bad/truncated-cell-record.dgx", "drawing", 0},
      {"bad/wrong-tag.dgx", "unknown", 20},
      {"bad/zero-cells-across.dgx", "drawing", 21},
      {"bad/eight-bits.pcx", "PCX", 26},
      {"bad/four-planes.pcx", "PCX", 26},
      {"bad/huge-image-tiny-file.pcx", "PCX", 8},
      {"bad/lines-narrower-than-width.pcx", "PCX", 27},
      {"bad/not-pcx.pcx", "unknown", 24},
      {"bad/pixel-data-ends-early.pcx", "PCX", 24},
      {"bad/too-wide.pcx", "PCX", 32},
      {"bad/png-bad-checksum.png", "PNG", 24},
      {"bad/png-damaged-signature.png", "unknown", 24},
      {"bad/png-data-ends-early.png", "PNG", 24},
      {"bad/png-huge-image-tiny-file.png", "PNG", 8},
      {"bad/png-too-wide.png", "PNG", 32},
      {"bad/png-under-8-pixels.png", "PNG", 27},
      {"missing.dgx", "null", 2},
  };
  std::string arguments;
  size_t fixtures_on_disk = 0;
  for (const Case& c : cases) {
    arguments += " '" + fixture(c.fixture) + "'";
    // A bool counts as 0 or 1, so missing.dgx adds nothing. Comparing the sum with the number of
    // files in the two folders makes a new fixture fail here until it has a case.
    fixtures_on_disk += fs::exists(fixture(c.fixture));
  }
  size_t in_folders = 0;
  for (const char* folder : {"good", "bad"})
    in_folders += size_t(std::distance(fs::directory_iterator(fixture(folder)), {}));
  EXPECT_EQ(fixtures_on_disk, in_folders) << "a fixture has no case here";
  ProgramRun result = shell("\"$DGXCONV\" info --json" + arguments + " 2>/dev/null");
  EXPECT_EQ(result.status, 1);
  // The field is called errors, but here it holds standard output, as the script discards standard
  // error.
  std::istringstream lines(result.errors);
  for (const Case& c : cases) {
    std::string line;
    ASSERT_TRUE(std::getline(lines, line)) << c.fixture;
    // The path is searched for in its JSON form, the way the program writes it.
    EXPECT_NE(line.find(dgxconv::json_string(fixture(c.fixture))), std::string::npos) << line;
    EXPECT_EQ(kind_and_code(line), std::make_pair(std::string(c.kind), c.code)) << c.fixture << ": " << line;
  }
  EXPECT_EQ(run("info '" + fixture("good/one-bit.png") + "' '" + fixture("good/taller-than-96-rows.png") + "'").status,
            0)
      << "a warning is no problem";
}

TEST_F(DgxconvTest, InfoLinesForPeople) {
  fs::copy_file(sample("PLAN.PCX"), folder_ / "plan.pcx");
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "two.dgx");
  fs::copy_file(fixture("bad/png-bad-checksum.png"), folder_ / "bad.png");
  fs::copy_file(fixture("good/taller-than-96-rows.png"), folder_ / "tall.png");
  fs::create_directories(folder_ / "folder.dgx");
  // The last name contains a line feed made by printf. Shown as it is, it would split one answer
  // into two lines.
  ProgramRun result =
      shell("\"$DGXCONV\" info plan.pcx two.dgx bad.png tall.png folder.dgx \"$(printf 'a\\nb.dgx')\" 2>&1");
  EXPECT_EQ(result.status, 1);
  // The resolution is given for the PCX only, and the drawn cells are left out where the data
  // could not be read. tall.png has 800 / 8 = 100 rows but 96 drawn cells, those in the rows that
  // a drawing keeps; a warning does not replace the other facts.
  EXPECT_EQ(
      result.errors,
      "plan.pcx: PCX, 80x60 cells, 640x480 pixels, 1 bit per pixel, resolution 640x200, 401 drawn cells\n"
      "two.dgx: drawing, 2x2 cells, 16x16 pixels, 1 bit per pixel, 2 drawn cells\n"
      "bad.png: PNG, 2x2 cells, 16x16 pixels, 1 bit per pixel; 24 - Format error in PNG file: invalid chunk checksum\n"
      "tall.png: PNG, 1x100 cells, 8x800 pixels, 1 bit per pixel, 96 drawn cells; warning 33 - Truncating length for "
      "DIAGRIX\n"
      "folder.dgx: 5 - Access denied: a folder\n"
      "a?b.dgx: 2 - File not found\n");
  // The redirections work from left to right: standard error goes to the pipe first, and only then
  // is standard output closed.
  ProgramRun closed = shell("\"$DGXCONV\" info two.dgx 2>&1 >&-");
  EXPECT_EQ(closed.status, 1);
  EXPECT_EQ(closed.errors, "dgxconv: standard output is closed\n");
  if (fs::exists("/dev/full")) {
    ProgramRun full = shell("\"$DGXCONV\" info two.dgx 2>&1 >/dev/full");
    EXPECT_EQ(full.status, 1);
    EXPECT_EQ(full.errors, "dgxconv: standard output: No space left on device\n");
  }
}

// The page show draws for a file of these bytes.
convert::PageRead page_of(const std::string& bytes, std::vector<uint8_t>& work) {
  // The source is a view of the string and holds no copy made here, so the bytes have to stay
  // alive until the page has been read.
  convert::MemorySource source(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  return convert::read_any_page(source, nullptr, convert::ConversionSettings{}, work);
}

// A drawing, the PCX image to-pcx makes of it and its PNG are one page: drawn black on white,
// as a PCX image's pixel value 0 is black on the PC's display.
TEST_F(DgxconvTest, ADrawingItsPcxAndItsPngShowAlike) {
  ASSERT_EQ(run("to-png -o PLAN.PNG '" + sample("PLAN.DGX") + "'").status, 0);
  // Each page has its own work buffer, which lives until the last comparison, so reading one page
  // cannot disturb another.
  std::vector<uint8_t> drawing_work, pcx_work, png_work;
  const auto drawing = page_of(read_sample("PLAN.DGX"), drawing_work);
  const auto pcx = page_of(read_sample("PLAN.PCX"), pcx_work);
  const auto png = page_of(read("PLAN.PNG"), png_work);
  // The pages are looked at only after all three reads have succeeded.
  for (const auto* page : {&drawing, &pcx, &png}) ASSERT_TRUE(page->status.ok()) << page->status.code();
  EXPECT_TRUE(std::ranges::equal(drawing.page.bytes, pcx.page.bytes));
  EXPECT_TRUE(std::ranges::equal(drawing.page.bytes, png.page.bytes));
  const pc::GraphicsScreen screen = dgxconv::page_screen(drawing.page);
  ASSERT_EQ(screen.width, 640);
  ASSERT_EQ(screen.height, 480);
  // The page bytes use 1 for drawn. On the screen that value is black and 0 is white.
  EXPECT_EQ(screen.palette[0], 0xFFFFFFu) << "the page";
  EXPECT_EQ(screen.palette[1], 0x000000u) << "drawn";
  // The steps 7 and 3 have no factor in common with 8, so the samples fall on all lines and
  // columns of a cell while the loop stays short.
  for (int y = 0; y < 480; y += 7) {
    for (int x = 0; x < 640; x += 3) {
      // A line is 640 / 8 = 80 bytes and the leftmost pixel is the highest bit. For x = 10 that is
      // byte 1, shifted right by 7 - 2 = 5.
      const bool drawn = (drawing.page.bytes[size_t(y) * 80 + size_t(x / 8)] >> (7 - x % 8)) & 1;
      ASSERT_EQ(screen.at(x, y), drawn ? 1 : 0) << x << "," << y;
    }
  }
}

TEST(InfoJson, NamesAreEscapedForAnyParser) {
  const std::pair<std::string, std::string> cases[] = {
      {"plain.dgx", "\"plain.dgx\""},
      {"say \"hi\".dgx", "\"say \\\"hi\\\".dgx\""},
      {"back\\slash", "\"back\\\\slash\""},
      {"line\nbreak\ttab\x01", "\"line\\nbreak\\ttab\\u0001\""},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80\""},  // UTF-8 as it is
      {"latin\xE9.dgx", "\"latin\\udce9.dgx\""},      // a byte that is no UTF-8
      {"\xC3", "\"\\udcc3\""},                        // a sequence cut short
      {"\xC0\xAF", "\"\\udcc0\\udcaf\""},             // an overlong form
      {"\xED\xA0\x80", "\"\\udced\\udca0\\udc80\""},  // a surrogate
      {"\x7F", "\"\\u007f\""},
  };
  for (const auto& [name, json] : cases) EXPECT_EQ(dgxconv::json_string(name), json) << name;
}

}  // namespace
