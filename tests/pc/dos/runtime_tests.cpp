/*
 * Checks the C runtime layer in pc::dos::runtime: the current directory, error numbers and their
 * texts, path splitting, file searches and buffered files. Tests on the Runtime fixture have a
 * host folder behind the DOS drive, so one side plants or writes a file and the other side finds
 * or reads it. Failures are read as in C, from the return value first and errno second, and
 * several tests zero errno just before the call so that an older value cannot pass. The error
 * table and fnsplit need no drives and run without the fixture.
 */
#include "pc/dos/runtime.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <cerrno>
#include <cstring>

#include "dos_fixture.h"

namespace {

using namespace dos_testing;
namespace runtime = pc::dos::runtime;

class Runtime : public DosTest {};

TEST_F(Runtime, GetcwdGivesTheDriveAndPathOrARangeError) {
  const std::string start = start_dos_directory();
  std::vector<char> buffer(100, '#');
  // The size counts the terminating zero, so start.size() + 1 is the smallest buffer that works
  // and start.size() below is one byte short.
  ASSERT_NE(runtime::getcwd(buffer.data(), int(start.size() + 1)), nullptr);
  EXPECT_EQ(std::string(buffer.data()), start);
  errno = 0;
  EXPECT_EQ(runtime::getcwd(buffer.data(), int(start.size())), nullptr);
  EXPECT_EQ(errno, ERANGE);
  EXPECT_STREQ(runtime::error_text(errno), "Result too large");

  ASSERT_EQ(dos().drives.change_directory("\\"), 0);
  // "C:\" and its zero fill four bytes exactly.
  ASSERT_NE(runtime::getcwd(buffer.data(), 4), nullptr);
  EXPECT_STREQ(buffer.data(), "C:\\");
  dos().drives.select(0);  // an empty drive
  errno = 0;
  EXPECT_EQ(runtime::getcwd(buffer.data(), 60), nullptr);
  EXPECT_EQ(errno, ENODEV);
}

TEST_F(Runtime, AStartDirectoryDeeperThanDosHoldsIsARangeError) {
  fs::path deep = folder.path();
  for (int i = 0; i < 8; ++i) deep /= "LEVEL" + std::to_string(i);
  fs::create_directories(deep);
  start(config_for(deep));
  // 200 bytes is ample, so the range error must come from the directory's depth and not from the
  // buffer: LEVEL0 to LEVEL7 with their separators add 8 * 7 = 56 characters to the folder's own
  // path.
  std::vector<char> buffer(200);
  errno = 0;
  EXPECT_EQ(runtime::getcwd(buffer.data(), int(buffer.size())), nullptr);
  EXPECT_EQ(errno, ERANGE);
}

TEST(RuntimeErrors, TextsAndDosCodes) {
  const struct {
    int dos_error;
    int error_number;
    const char* text;
  } cases[] = {
      {2, ENOENT, "No such file or directory"},
      {3, ENOENT, "No such file or directory"},
      {4, EMFILE, "Too many open files"},
      {5, EACCES, "Permission denied"},
      {6, EBADF, "Bad file number"},
      {8, ENOMEM, "Not enough memory"},
      {15, ENODEV, "No such device"},
      {39, ENOSPC, "No space left on device"},
      {29, EIO, "Input/output error"},
      {1, EINVAL, "Invalid argument"},
  };
  // Each row is used twice: the DOS code must give the errno value, and that value must give the
  // text. Codes 2 and 3 share ENOENT.
  for (const auto& c : cases) {
    EXPECT_EQ(runtime::errno_from_dos_error(c.dos_error), c.error_number) << c.dos_error;
    EXPECT_STREQ(runtime::error_text(c.error_number), c.text) << c.dos_error;
  }
  // ERANGE has no DOS code in the table, so its text is checked by itself; a number outside the
  // known ones still gets a text, not a null pointer.
  EXPECT_STREQ(runtime::error_text(ERANGE), "Result too large");
  EXPECT_STREQ(runtime::error_text(-5), "Unknown error");
}

TEST(RuntimeFnsplit, PartsAndFlags) {
  // The directory keeps its separators and the extension its dot. The last dot starts the
  // extension, so A.B.C splits into A.B and .C, while ".." counts as a directory. Leading blanks
  // are dropped, and long parts are cut to eight characters and to a dot with three.
  const struct {
    const char* path;
    const char* drive;
    const char* dir;
    const char* name;
    const char* ext;
    int flags;
  } cases[] = {
      {"C:\\WORK\\PLAN.DGX", "C:", "\\WORK\\", "PLAN", ".DGX",
       runtime::DRIVE | runtime::DIRECTORY | runtime::FILENAME | runtime::EXTENSION},
      {"*.PCX", "", "", "*", ".PCX", runtime::WILDCARDS | runtime::FILENAME | runtime::EXTENSION},
      {"PLAN", "", "", "PLAN", "", runtime::FILENAME},
      {"A:", "A:", "", "", "", runtime::DRIVE},
      {"\\", "", "\\", "", "", runtime::DIRECTORY},
      {"D:..", "D:", "..", "", "", runtime::DRIVE | runtime::DIRECTORY},
      {"SUB/X?.D", "", "SUB/", "X?", ".D",
       runtime::WILDCARDS | runtime::DIRECTORY | runtime::FILENAME | runtime::EXTENSION},
      {"  LONGFILENAME.TEXT", "", "", "LONGFILE", ".TEX", runtime::FILENAME | runtime::EXTENSION},
      {"A.B.C", "", "", "A.B", ".C", runtime::FILENAME | runtime::EXTENSION},
      {"", "", "", "", "", 0},
  };
  for (const auto& c : cases) {
    // Left uninitialised on purpose of the check: fnsplit has to write an empty string for a part
    // that the path lacks, or the comparisons below read garbage.
    char drive[runtime::MAXDRIVE];
    char dir[runtime::MAXDIR];
    char name[runtime::MAXFILE];
    char ext[runtime::MAXEXT];
    EXPECT_EQ(runtime::fnsplit(c.path, drive, dir, name, ext), c.flags) << c.path;
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(name, c.name) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
  // A null pointer means that part is not wanted; the flags still report all of them.
  EXPECT_EQ(runtime::fnsplit("C:\\X.Y", nullptr, nullptr, nullptr, nullptr),
            runtime::DRIVE | runtime::DIRECTORY | runtime::FILENAME | runtime::EXTENSION);
}

TEST_F(Runtime, FindFirstAndNextFillTheSearchRecord) {
  write_host_file(folder.path() / "a.dgx", "abc");
  write_host_file(folder.path() / "long name.dgx", "");
  write_host_file(folder.path() / "b.pcx", "");
  runtime::ffblk block{};
  std::vector<std::string> found;
  // findnext gets nothing but the block, so it must be the one findfirst filled. Both return 0 for
  // a match, and the call that ends the loop leaves ENOENT in errno.
  for (int done = runtime::findfirst("*.DGX", &block, 0); done == 0; done = runtime::findnext(&block)) {
    found.push_back(block.ff_name);
    if (found.back() == "A.DGX") {
      EXPECT_EQ(int32_t{block.ff_fsize}, 3);  // a packed field: copied, not bound
      EXPECT_EQ(int{block.ff_attrib}, runtime::FA_ARCH);
    }
  }
  EXPECT_EQ(errno, ENOENT);
  // The order of matches is not part of what is tested. The long name must show up in its short
  // form, and b.pcx not at all.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"A.DGX", "LONGNA~1.DGX"}));
  EXPECT_EQ(runtime::findfirst("*.XYZ", &block, 0), -1);
  EXPECT_EQ(runtime::findfirst("NOWHERE\\*.*", &block, 0), -1);
}

TEST_F(Runtime, FilesRoundTripThroughTheBuffer) {
  runtime::File* out = runtime::fopen("DATA.BIN", "wb");
  ASSERT_NE(out, nullptr);
  std::string content;
  // Since 7 is odd, i * 7 runs through all 256 byte values, including zero, line ends and 0x1A,
  // which a binary file must carry unchanged.
  for (int i = 0; i < 10000; ++i) content += char(i * 7);
  EXPECT_EQ(runtime::fwrite(content.data(), 1, content.size(), out), content.size());
  EXPECT_EQ(runtime::fputc('!', out), '!');
  EXPECT_EQ(runtime::ftell(out), 10001);
  EXPECT_EQ(runtime::fclose(out), 0);
  EXPECT_EQ(read_host_file(folder.path() / "DATA.BIN"), content + "!");

  runtime::File* in = runtime::fopen("data.bin", "rb");
  ASSERT_NE(in, nullptr);
  std::string back(5000, '\0');
  // The result counts items, not bytes: five items of 1000.
  EXPECT_EQ(runtime::fread(back.data(), 1000, 5, in), 5u);
  EXPECT_EQ(back, content.substr(0, 5000));
  EXPECT_EQ(runtime::ftell(in), 5000);
  // One byte before the end is the '!' at offset 10000; the read after it meets the end, which
  // sets feof but not ferror.
  EXPECT_EQ(runtime::fseek(in, -1, SEEK_END), 0);
  EXPECT_EQ(runtime::fgetc(in), '!');
  EXPECT_EQ(runtime::fgetc(in), EOF);
  EXPECT_TRUE(runtime::feof(in));
  EXPECT_FALSE(runtime::ferror(in));
  // Seeking back after the end of file makes reading possible again.
  EXPECT_EQ(runtime::fseek(in, 10, SEEK_SET), 0);
  EXPECT_EQ(runtime::fgetc(in), uint8_t(content[10]));
  EXPECT_EQ(runtime::fclose(in), 0);

  errno = 0;
  EXPECT_EQ(runtime::fopen("MISSING.BIN", "rb"), nullptr);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(runtime::fopen("DATA.BIN", "a"), nullptr);
  EXPECT_EQ(errno, EINVAL);
}

TEST_F(Runtime, AWriteErrorFailsTheCloseAndKeepsTheOldFile) {
  write_host_file(folder.path() / "OUT.PCX", "old");
  runtime::File* out = runtime::fopen("OUT.PCX", "wb");
  ASSERT_NE(out, nullptr);
  const std::string big(20000, 'x');
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the runtime can report.
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  rlimit limit = saved;
  // Lowering the soft limit alone leaves the hard one in place, so the old value can be put back
  // without privileges.
  limit.rlim_cur = 1000;
  setrlimit(RLIMIT_FSIZE, &limit);
  const size_t written = runtime::fwrite(big.data(), 1, big.size(), out);
  // Restored before any expectation, so that the test's own output is not limited. The close below
  // therefore runs without the limit and must still report the earlier failure.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
  EXPECT_LT(written, big.size());
  EXPECT_TRUE(runtime::ferror(out));
  errno = 0;
  EXPECT_EQ(runtime::fclose(out), EOF);
  EXPECT_EQ(errno, ENOSPC);
  EXPECT_STREQ(runtime::error_text(errno), "No space left on device");
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "old");
  // One entry in the folder means that no partly written file stays beside the old one.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(Runtime, AbandonedFilesReplaceNothing) {
  write_host_file(folder.path() / "OUT.DGX", "old");
  runtime::File* out = runtime::fopen("out.dgx", "wb");
  ASSERT_NE(out, nullptr);
  runtime::fputc('n', out);
  // Called in place of fclose: the byte written above must never reach OUT.DGX.
  runtime::fabandon(out);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.DGX"), "old");
}

}  // namespace
