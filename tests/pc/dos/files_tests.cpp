/*
 * Runs the DOS file calls against real files in a fresh temporary folder and compares what DOS
 * reports with what the host then holds. Some tests raise int 0x21 with registers and strings in
 * the data segment, others call the file table directly through the fixture's short helpers; both
 * reach the same table, so handles from one route work in the other. An output has no name in the
 * host folder, and a file it replaces keeps its old content, until its last handle is closed. The
 * checks therefore look at the folder both before and after the close.
 */
#include "pc/dos/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include "dos_fixture.h"
#include "host_files/output.h"
#include "pc/dos/far_strings.h"
#include "unprivileged.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;
using pc::dos::HandleResult;

class Files : public DosTest {
 protected:
  // Looked up anew at each use, because start() and test_machine.reset() destroy the machine that
  // owns the table. A reference kept across either would dangle.
  pc::dos::FileTable& files() { return dos().files; }
  HandleResult create(const std::string& path, uint16_t attributes = 0) {
    return files().create(dos().drives, path, attributes);
  }
  HandleResult open(const std::string& path, uint8_t access = pc::dos::kAccessRead) {
    return files().open(dos().drives, path, access);
  }
  // Gives back the DOS error alone and drops the byte count, so a test that cares about the count
  // must call files().write itself. An empty text is not a no-op: it cuts the file at the current
  // position.
  uint16_t write(uint16_t handle, const std::string& text) {
    uint32_t count = 0;
    return files().write(handle, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), count);
  }
  // Asks for up to count bytes and returns just those that arrived, so a result shorter than count
  // means the end of the file. An error fails the test but does not stop it.
  std::string read(uint16_t handle, size_t count) {
    std::vector<uint8_t> buffer(count);
    uint32_t got = 0;
    EXPECT_EQ(files().read(handle, buffer, got), 0);
    return std::string(buffer.begin(), buffer.begin() + got);
  }
  // Host names in the folder, so a stray temporary file shows.
  std::vector<std::string> host_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before tests compare them
    // with literal lists. Subfolders are listed by name, but their contents are not.
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(Files, CreateWriteCloseThroughTheRegisters) {
  const pc::Cpu created = call_path(0x3C, "Out.Pcx");
  ASSERT_FALSE(created.carry);
  const uint16_t handle = created.ax;
  // Handles 0, 1 and 2 are already taken by devices when the machine starts.
  EXPECT_GE(handle, 3);
  put_string(kBufferOffset, "PCX bytes");
  const pc::Cpu written = call(0x40, [&](pc::Cpu& cpu) {
    cpu.bx = handle;
    // The 9 characters without the terminating zero that put_string adds.
    cpu.cx = 9;
    cpu.dx = kBufferOffset;
  });
  EXPECT_FALSE(written.carry);
  EXPECT_EQ(written.ax, 9);
  EXPECT_EQ(host_names(), std::vector<std::string>{}) << "a file of the output has a name before it is complete";
  EXPECT_FALSE(call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = handle; }).carry);
  EXPECT_EQ(read_host_file(folder.path() / "Out.Pcx"), "PCX bytes");
  EXPECT_EQ(host_names(), std::vector<std::string>{"Out.Pcx"});
  // The first close freed the handle, so closing it again must be an error.
  EXPECT_EQ(call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = handle; }).ax, error::kInvalidHandle);

  // Read back through 3Dh / 3Fh / 42h.
  const pc::Cpu opened = call_path(0x3D, "OUT.PCX", 0, pc::dos::kAccessRead);
  ASSERT_FALSE(opened.carry);
  // CX:DX is one signed 32-bit offset: 0xFFFF:0xFFFC is -4, and from the end of 9 bytes that leads
  // to position 5, returned in DX:AX.
  const pc::Cpu end = call(0x42, [&](pc::Cpu& cpu) {
    cpu.bx = opened.ax;
    cpu.set_al(pc::dos::kSeekEnd);
    cpu.cx = 0xFFFF;
    cpu.dx = 0xFFFC;  // -4
  });
  EXPECT_EQ(uint32_t(end.dx) << 16 | end.ax, 5u);
  const pc::Cpu got = call(0x3F, [&](pc::Cpu& cpu) {
    cpu.bx = opened.ax;
    cpu.cx = 100;
    cpu.dx = kBufferOffset;
  });
  // From position 5 just 4 of the 100 bytes asked for are left; a short read is a success with the
  // smaller count in AX.
  EXPECT_EQ(got.ax, 4);
  // The buffer still holds the tail of the text put there for the write, so it now reads
  // "ytesbytes"; the comparison must stop after the 4 bytes read.
  EXPECT_EQ(get_string(kBufferOffset).substr(0, 4), "ytes");
}

// The statement runs in a child process that ends with the DOS exit code. This process's own
// machine never sees the handle, so the host folder, shared by both, is what shows whether the
// output was completed.
TEST_F(Files, TerminationCompletesOutputsStillOpen) {
  EXPECT_EXIT(
      {
        const pc::Cpu created = call_path(0x3C, "LEFT.PCX");
        put_string(kBufferOffset, "all of it");
        call(0x40, [&](pc::Cpu& cpu) {
          cpu.bx = created.ax;
          cpu.cx = 9;
          cpu.dx = kBufferOffset;
        });
        call(0x4C, [](pc::Cpu& cpu) { cpu.set_al(3); });
      },
      ::testing::ExitedWithCode(3), "");
  EXPECT_EQ(read_host_file(folder.path() / "LEFT.PCX"), "all of it");
  EXPECT_EQ(host_names(), std::vector<std::string>{"LEFT.PCX"}) << "a temporary file was left behind";
}

TEST_F(Files, AnExistingFileMatchedWithoutCaseIsReplacedOnlyOnClose) {
  write_host_file(folder.path() / "plan.pcx", "old");
  const HandleResult out = create("PLAN.PCX");
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(write(out.handle, "new content"), 0);
  // The bytes written so far are kept apart from the old file, which stays readable in full until
  // the close.
  EXPECT_EQ(read_host_file(folder.path() / "plan.pcx"), "old");
  EXPECT_EQ(host_names(), std::vector<std::string>{"plan.pcx"});
  EXPECT_EQ(files().close(out.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "plan.pcx"), "new content");
  // The name on the host keeps its own lower case, although the program asked for capitals.
  EXPECT_EQ(host_names(), std::vector<std::string>{"plan.pcx"});
}

TEST_F(Files, OutputThroughLinksGoesToTheFileTheyName) {
  const fs::path here = folder.path();
  fs::create_directory(here / "real");
  write_host_file(here / "real" / "target.dgx", "old");
  fs::create_symlink(here / "real" / "target.dgx", here / "LINK.DGX");
  // A relative target counts from the folder of the link, and this one names a file that does not
  // exist yet: writing through the link must create it there.
  fs::create_symlink("nothere.lib", here / "DANG.LIB");
  fs::create_symlink("STEP.LIB", here / "CHAIN.LIB");
  // Second hop of CHAIN.LIB. The file is missing but its folder exists, so it can be created;
  // NOFOLDER.LIB below lacks even the folder and must fail.
  fs::create_symlink("real/made.lib", here / "STEP.LIB");
  fs::create_symlink("nofolder/x.lib", here / "NOFOLDER.LIB");
  fs::create_symlink("LOOPB.LIB", here / "LOOPA.LIB");
  fs::create_symlink("LOOPA.LIB", here / "LOOPB.LIB");
  // Makes L0 to L40, each pointing to the next, with L41 left missing. Starting at L1 passes 40
  // links and at L0 passes 41, which puts the two cases on either side of the limit.
  for (int i = 0; i <= 40; ++i) fs::create_symlink("L" + std::to_string(i + 1), here / ("L" + std::to_string(i)));
  const struct {
    const char* name;
    uint16_t error;
    fs::path written;  // where the bytes go; the link itself stays
  } cases[] = {
      {"LINK.DGX", 0, here / "real" / "target.dgx"},
      {"DANG.LIB", 0, here / "nothere.lib"},
      {"CHAIN.LIB", 0, here / "real" / "made.lib"},
      {"L1", 0, here / "L41"},           // 40 links are followed
      {"L0", error::kPathNotFound, {}},  // 41 are not
      {"NOFOLDER.LIB", error::kPathNotFound, {}},
      {"LOOPA.LIB", error::kPathNotFound, {}},
  };
  for (const auto& c : cases) {
    const HandleResult out = create(c.name);
    EXPECT_EQ(out.error, c.error) << c.name;
    // A refused create gave no handle, so there is nothing to write or close.
    if (out.error != 0) continue;
    // Each case writes its own name, so bytes that went to another case's target would show in the
    // comparison.
    EXPECT_EQ(write(out.handle, c.name), 0);
    EXPECT_EQ(files().close(out.handle), 0) << c.name;
    EXPECT_EQ(read_host_file(c.written), c.name) << c.name;
  }
  // Replacing the name by a finished file would turn a link into an ordinary file, so the links
  // are checked after all the writes.
  for (const char* link :
       {"LINK.DGX", "DANG.LIB", "CHAIN.LIB", "STEP.LIB", "L0", "L1", "L40", "NOFOLDER.LIB", "LOOPA.LIB"}) {
    EXPECT_TRUE(fs::is_symlink(here / link)) << link << " was replaced";
  }
}

// Kernels that link a descriptor for privileged processes only refuse it in words of their own;
// a created file gets its name all the same, also where no unnamed file links at all.
TEST_F(Files, CreatedFilesAreNamedWhereTheHostRefusesLinks) {
  // Lifts the refusals when the test body is left, also when an ASSERT returns early; otherwise
  // later tests in this process would run with them.
  struct HostAsItIs {
    ~HostAsItIs() { host_files::testing::refuse({}); }
  } restored;
  // Each value is the host error to answer with, and 0 leaves that step working. The third row
  // refuses two steps at once, so a single fallback is not enough there.
  const host_files::testing::Refusals hosts[] = {{0, EPERM, 0}, {0, EINVAL, 0}, {0, EPERM, ENOENT}, {EOPNOTSUPP, 0, 0}};
  for (const auto& refusals : hosts) {
    SCOPED_TRACE(testing::Message() << "refused " << refusals.unnamed_files << " " << refusals.descriptor_links << " "
                                    << refusals.proc_links);
    host_files::testing::refuse(refusals);
    // Written again in each round, because the round before left its new content in the file.
    write_host_file(folder.path() / "OLD.LIB", "old");
    // One name that is free and one that is taken: naming a new file and replacing an old one must
    // both work.
    for (const char* name : {"NEW.LIB", "OLD.LIB"}) {
      const HandleResult out = create(name);
      ASSERT_EQ(out.error, 0) << name;
      EXPECT_EQ(write(out.handle, name), 0);
      EXPECT_EQ(files().close(out.handle), 0) << name;
      EXPECT_EQ(read_host_file(folder.path() / name), name);
    }
    // Makes the name free again, so the next round once more creates it instead of replacing it.
    fs::remove(folder.path() / "NEW.LIB");
    EXPECT_EQ(host_names(), std::vector<std::string>{"OLD.LIB"}) << "a temporary file was left behind";
  }
}

TEST_F(Files, AbandonedOutputLeavesTheOldFileAndNoTemporary) {
  write_host_file(folder.path() / "PLAN.PCX", "old");
  const HandleResult out = create("plan.pcx");
  ASSERT_EQ(out.error, 0);
  EXPECT_EQ(write(out.handle, "half"), 0);
  // Ends the handle like a close, but throws the bytes away instead of giving them the name.
  EXPECT_EQ(files().abandon(out.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "PLAN.PCX"), "old");
  EXPECT_EQ(host_names(), std::vector<std::string>{"PLAN.PCX"});

  // Output still open when the machine goes away is abandoned too.
  ASSERT_EQ(write(create("OTHER.PCX").handle, "x"), 0);
  // Destroys the machine with the handle still open. From here on dos() and files() must not be
  // used, as there is no machine behind them.
  test_machine.reset();
  EXPECT_EQ(host_names(), std::vector<std::string>{"PLAN.PCX"});
}

// Holds the file-size limit for the test process (it binds root too).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    // By default this signal ends the process when a write passes the limit. Ignored, it lets the
    // write fail with an error that DOS can report.
    previous_handler_ = signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Lowers the soft limit and leaves the hard one alone, so the destructor may raise it again
    // without privileges.
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    signal(SIGXFSZ, previous_handler_);
  }

 private:
  rlimit saved_{};
  sighandler_t previous_handler_;
};

TEST_F(Files, AFailedWriteIsReportedAndTheOldFileStays) {
  write_host_file(folder.path() / "PLAN.PCX", "old");
  const HandleResult out = create("PLAN.PCX");
  ASSERT_EQ(out.error, 0);
  {
    // The limit holds for every file this process writes, so the block ends it right after the one
    // call that should fail. 4096 bytes cannot fit under 100.
    FileSizeLimit limit(100);
    const pc::Cpu cpu = call(0x40, [&](pc::Cpu& registers) {
      registers.bx = out.handle;
      registers.cx = 4096;
      registers.dx = kBufferOffset;
    });
    EXPECT_TRUE(cpu.carry);
    EXPECT_EQ(cpu.ax, error::kDiskFull);
  }
  // The limit is gone and this write succeeds, but the file already lacks earlier bytes. The
  // failure must be remembered: close reports it and leaves the old file in place.
  EXPECT_EQ(write(out.handle, "more after the failure"), 0);
  EXPECT_EQ(files().close(out.handle), error::kDiskFull);
  EXPECT_EQ(read_host_file(folder.path() / "PLAN.PCX"), "old");
  EXPECT_EQ(host_names(), std::vector<std::string>{"PLAN.PCX"});
}

TEST_F(Files, ReadOnlyFilesAreNotReplacedEvenForRoot) {
  write_host_file(folder.path() / "KEEP.DGX", "kept");
  // Replaces the whole mode, leaving no write bit for anyone. The host does not hold root to these
  // bits, so the refusals below have to come from DOS looking at the mode itself.
  fs::permissions(folder.path() / "KEEP.DGX", fs::perms::owner_read | fs::perms::group_read);
  EXPECT_EQ(create("KEEP.DGX").error, error::kAccessDenied);
  EXPECT_EQ(open("KEEP.DGX", pc::dos::kAccessWrite).error, error::kAccessDenied);
  EXPECT_EQ(pc::dos::delete_file(dos().drives, "KEEP.DGX"), error::kAccessDenied);
  EXPECT_EQ(read_host_file(folder.path() / "KEEP.DGX"), "kept");
  const HandleResult reading = open("keep.dgx");
  ASSERT_EQ(reading.error, 0);
  EXPECT_EQ(read(reading.handle, 10), "kept");
  uint16_t attributes = 0;
  EXPECT_EQ(pc::dos::get_attributes(dos().drives, "KEEP.DGX", attributes), 0);
  EXPECT_EQ(attributes, pc::dos::kAttributeArchive | pc::dos::kAttributeReadOnly);
  // Attributes without the read-only bit make the file writable again, which the create on the
  // next line shows.
  EXPECT_EQ(pc::dos::set_attributes(dos().drives, "KEEP.DGX", pc::dos::kAttributeArchive), 0);
  EXPECT_EQ(create("KEEP.DGX").error, 0);
}

TEST_F(Files, AFolderWithoutWritePermissionRefusesNewFiles) {
  fs::create_directory(folder.path() / "locked");
  fs::permissions(folder.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  // The parent folder is made for its owner alone, so another user could not even reach the locked
  // folder inside it without this.
  testing_support::hand_to_unprivileged(folder.parent());
  // Root may write into a folder whatever its mode says, so the create has to run without that
  // privilege to be refused.
  testing_support::run_unprivileged([&] { EXPECT_EQ(create("LOCKED\\NEW.PCX").error, error::kAccessDenied); });
}

TEST_F(Files, OpenAndCreateErrors) {
  fs::create_directory(folder.path() / "sub");
  // A missing last name is a file not found, while a missing folder before it is a path not found.
  // Wildcards differ by call: create answers path not found, open file not found. B: lies within
  // the drive count but maps to nothing, and Q: lies beyond it; both are invalid drives.
  const struct {
    const char* path;
    bool creating;
    // Used by the rows that open; create takes no access mode. 3 is one past the read, write and
    // read-write values.
    uint8_t access;
    uint16_t error;
  } cases[] = {
      {"MISSING.DGX", false, 0, error::kFileNotFound},
      {"NOFOLDER\\A.DGX", false, 0, error::kPathNotFound},
      {"NOFOLDER\\A.DGX", true, 0, error::kPathNotFound},
      {"SUB", false, 0, error::kAccessDenied},
      {"SUB", true, 0, error::kAccessDenied},
      {"A*.DGX", true, 0, error::kPathNotFound},
      {"A*.DGX", false, 0, error::kFileNotFound},
      {"Q:\\A.DGX", false, 0, error::kInvalidDrive},
      {"B:\\A.DGX", true, 0, error::kInvalidDrive},
      {"X.DGX", false, 3, error::kInvalidAccess},
  };
  for (const auto& c : cases) {
    const HandleResult result = c.creating ? create(c.path) : open(c.path, c.access);
    EXPECT_EQ(result.error, c.error) << c.path << (c.creating ? " created" : " opened");
  }
}

TEST_F(Files, NulAndConAreDevicesInEveryFolder) {
  // An extension, a trailing colon, small letters and even folders that do not exist make no
  // difference to a device name.
  for (const char* name : {"NUL", "nul.txt", "C:\\ANY\\WHERE\\NUL", "CON", "con:"}) {
    const HandleResult device = open(name, pc::dos::kAccessReadWrite);
    ASSERT_EQ(device.error, 0) << name;
    EXPECT_TRUE(files().is_device(device.handle)) << name;
    files().close(device.handle);
  }
  const HandleResult nul = create("NUL");
  ASSERT_EQ(nul.error, 0);
  uint32_t count = 0;
  const std::string text = "swallowed";
  // Calls the table directly because the helper drops the count: NUL must claim every byte as
  // written, or a program would take it for a full disk.
  EXPECT_EQ(files().write(nul.handle, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), count), 0);
  EXPECT_EQ(count, text.size());
  // Reading NUL is at its end at once: no bytes and no error.
  EXPECT_EQ(read(nul.handle, 10), "");
  EXPECT_TRUE(host_names().empty());
  EXPECT_TRUE(files().is_device(0) && files().is_device(1) && files().is_device(2));
}

// The other names DOS keeps for devices have nothing behind them here: refused, never a file.
TEST_F(Files, TheOtherDeviceNamesAreRefusedAndMakeNoFile) {
  // Extensions, case and missing folders are ignored here as well. The numbered ports end at COM4
  // and LPT3.
  for (const char* name : {"PRN", "aux.txt", "CLOCK$", "com1", "COM4.DAT", "lpt1.pcx", "LPT3", "C:\\ANY\\PRN"}) {
    EXPECT_EQ(open(name, pc::dos::kAccessReadWrite).error, error::kAccessDenied) << name;
    EXPECT_EQ(create(name).error, error::kAccessDenied) << name;
  }
  EXPECT_TRUE(host_names().empty());
  // COM5 and LPT4 are no devices: ordinary names.
  for (const char* name : {"COM5", "LPT4.TXT"}) {
    const HandleResult made = create(name);
    ASSERT_EQ(made.error, 0) << name;
    EXPECT_EQ(files().close(made.handle), 0);
  }
  EXPECT_EQ(host_names(), (std::vector<std::string>{"COM5", "LPT4.TXT"}));
}

// 4400h: what a program asks to tell a device its name opened from a file.
TEST_F(Files, DeviceInformationTellsDevicesFromFiles) {
  write_host_file(folder.path() / "A.TXT", "a");
  // Folds both outcomes into one number: the information word from DX as it is, or the DOS error
  // negated. An error is never 0, so the two cannot be confused.
  const auto information = [&](uint16_t handle, uint8_t al = 0) {
    const pc::Cpu cpu = call(0x44, [&](pc::Cpu& registers) {
      registers.set_al(al);
      registers.bx = handle;
    });
    return cpu.carry ? -int(cpu.ax) : int(cpu.dx);
  };
  const uint16_t file = open("A.TXT").handle;
  const uint16_t nul = open("nul.pcx").handle;
  const uint16_t con = create("CON").handle;
  // For a file the low bits hold the drive, counted from A: = 0, so C: is 2.
  EXPECT_EQ(information(file), 2);  // drive C:, no device bit
  EXPECT_EQ(information(nul), pc::dos::kDeviceBit | pc::dos::kNulDeviceBit);
  const int console = pc::dos::kDeviceBit | pc::dos::kConsoleInputBit | pc::dos::kConsoleOutputBit;
  EXPECT_EQ(information(con), console);
  // Standard input and output are the same console, so each reports both the input and the output
  // bit.
  EXPECT_EQ(information(0), console);
  EXPECT_EQ(information(1), console);
  EXPECT_EQ(information(19), -int(error::kInvalidHandle));
  EXPECT_EQ(information(file, 1), -int(error::kInvalidFunction));
}

TEST_F(Files, TwentyHandlesAtMost) {
  write_host_file(folder.path() / "A.TXT", "a");
  std::vector<uint16_t> handles;
  // Starts at 3 because the three standard handles already fill places in the table.
  for (int i = 3; i < pc::dos::kMaxHandles; ++i) {
    const HandleResult result = open("A.TXT");
    ASSERT_EQ(result.error, 0) << i;
    handles.push_back(result.handle);
  }
  EXPECT_EQ(handles.back(), pc::dos::kMaxHandles - 1);
  EXPECT_EQ(open("A.TXT").error, error::kTooManyOpenFiles);
  EXPECT_EQ(create("B.TXT").error, error::kTooManyOpenFiles);
  // The create has to find a free handle before it leaves anything on the host.
  EXPECT_TRUE(host_names() == std::vector<std::string>{"A.TXT"}) << "a refused create left a file";
  files().close(handles[4]);
  // The handle just closed is the one free place, so the next open must get exactly that number.
  EXPECT_EQ(open("A.TXT").handle, handles[4]);
}

TEST_F(Files, DuplicatesShareTheFileUntilTheLastCloses) {
  const HandleResult out = create("DUP.TXT");
  const HandleResult copy = files().duplicate(out.handle);
  ASSERT_EQ(copy.error, 0);
  EXPECT_EQ(write(out.handle, "one "), 0);
  EXPECT_EQ(files().close(out.handle), 0);
  // One handle still refers to the output, so it is not complete and has no name yet.
  EXPECT_FALSE(fs::exists(folder.path() / "DUP.TXT"));
  // Continues after "one " because duplicates share one position; with a position of its own this
  // handle would overwrite the start.
  EXPECT_EQ(write(copy.handle, "two"), 0);
  EXPECT_EQ(files().close(copy.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "DUP.TXT"), "one two");

  // 46h: the target handle now reads the source's file.
  write_host_file(folder.path() / "SRC.TXT", "source");
  const HandleResult source = open("SRC.TXT");
  // Handle 0 was the console; it now shares the source's file and position. Reading 3 of the 6
  // bytes through it leaves "rce" for the source handle.
  EXPECT_EQ(files().force_duplicate(source.handle, 0), 0);
  EXPECT_EQ(read(0, 3), "sou");
  EXPECT_EQ(read(source.handle, 10), "rce");
  // Handles count from 0, so this value is the first one outside the table.
  EXPECT_EQ(files().force_duplicate(source.handle, pc::dos::kMaxHandles), error::kInvalidHandle);
  EXPECT_EQ(files().duplicate(17).error, error::kInvalidHandle);
}

TEST_F(Files, ZeroByteWriteTruncatesAtThePosition) {
  write_host_file(folder.path() / "T.TXT", "0123456789");
  const HandleResult file = open("T.TXT", pc::dos::kAccessReadWrite);
  uint32_t position = 0;
  EXPECT_EQ(files().seek(file.handle, 4, pc::dos::kSeekStart, position), 0);
  EXPECT_EQ(write(file.handle, ""), 0);
  files().close(file.handle);
  EXPECT_EQ(read_host_file(folder.path() / "T.TXT"), "0123");
}

TEST_F(Files, PositionsPast4GiBNeedTheWideSeek) {
  // 5 GiB and 7 bytes, 5368709127, is more than 32 bits hold. Cut to 32 bits it would be
  // 1073741831, a believable but wrong position.
  constexpr uint64_t kSize = (uint64_t(5) << 30) + 7;
  write_host_file(folder.path() / "BIG.LIB", "");
  fs::resize_file(folder.path() / "BIG.LIB", kSize);  // sparse
  const HandleResult file = open("BIG.LIB", pc::dos::kAccessReadWrite);
  ASSERT_EQ(file.error, 0);
  uint32_t position = 0;
  // Leaves a known position, so the check after the refused seek can tell that nothing moved.
  EXPECT_EQ(files().seek(file.handle, 3, pc::dos::kSeekStart, position), 0);
  EXPECT_EQ(files().seek(file.handle, 0, pc::dos::kSeekEnd, position), error::kSeekError) << "a wrong position given";
  EXPECT_EQ(files().seek(file.handle, 0, pc::dos::kSeekCurrent, position), 0);
  EXPECT_EQ(position, 3u) << "a refused seek moved";

  // 7142h: the offset and the new position in 8 bytes at DS:DX.
  auto wide_seek = [&](uint8_t origin, int64_t offset) {
    // Lowest byte first. The cast to unsigned keeps the bit pattern of a negative offset: -8
    // becomes F8 followed by seven FF bytes.
    for (int i = 0; i < 8; ++i)
      machine().write_byte(pc::memory_map::kDataSegment, uint16_t(kBufferOffset + i),
                           uint8_t(uint64_t(offset) >> (8 * i)));
    const pc::Cpu cpu = call(0x71, [&](pc::Cpu& registers) {
      registers.set_al(0x42);
      registers.bx = file.handle;
      registers.cx = origin;
      registers.dx = kBufferOffset;
    });
    EXPECT_FALSE(cpu.carry);
    uint64_t result = 0;
    // Goes from the highest byte down, so that each shift makes room for the next lower one.
    for (int i = 7; i >= 0; --i)
      result = result << 8 | machine().read_byte(pc::memory_map::kDataSegment, uint16_t(kBufferOffset + i));
    return result;
  };
  EXPECT_EQ(wide_seek(pc::dos::kSeekEnd, 0), kSize);
  // Relative to the end reached just before, so these wide seeks depend on their order.
  EXPECT_EQ(wide_seek(pc::dos::kSeekCurrent, -8), kSize - 8);
  EXPECT_EQ(write(file.handle, ""), 0);  // cut there, as DOS cuts at the position
  EXPECT_EQ(fs::file_size(folder.path() / "BIG.LIB"), kSize - 8);
  EXPECT_EQ(wide_seek(pc::dos::kSeekStart, 1), 1u);
  files().close(file.handle);
}

TEST_F(Files, DateAndTimeSetOnACreatedFileHoldAfterTheLastWrite) {
  const HandleResult out = create("STAMP.DGX");
  // DOS packs the hour, the minute and half the seconds: 10:30:10 is 20480 + 960 + 5 = 21445.
  const uint16_t time = (10 << 11) | (30 << 5) | 5;
  // Years count from 1980, then come month and day: 31 December 1999 is 9728 + 384 + 31 = 10143.
  const uint16_t date = ((1999 - 1980) << 9) | (12 << 5) | 31;
  EXPECT_EQ(files().set_date_time(out.handle, time, date), 0);
  // A write makes the host stamp the file with the present time, so the date set earlier has to
  // survive both this and the close.
  EXPECT_EQ(write(out.handle, "late write"), 0);
  uint16_t got_time = 0;
  uint16_t got_date = 0;
  EXPECT_EQ(files().get_date_time(out.handle, got_time, got_date), 0);
  EXPECT_EQ(got_time, time);
  EXPECT_EQ(files().close(out.handle), 0);
  // Opened afresh, so the stamp comes from the finished file and not from the closed handle.
  const HandleResult in = open("STAMP.DGX");
  EXPECT_EQ(files().get_date_time(in.handle, got_time, got_date), 0);
  EXPECT_EQ(got_time, time);
  EXPECT_EQ(got_date, date);
}

TEST_F(Files, DeleteAndRename) {
  write_host_file(folder.path() / "old name.txt", "x");
  write_host_file(folder.path() / "TAKEN.TXT", "y");
  fs::create_directory(folder.path() / "sub");
  const auto& drives = dos().drives;
  // Renaming onto a taken name is refused, whereas a plain host rename would replace the file. The
  // refused renames come first, since the source must still be there for the one that succeeds.
  EXPECT_EQ(pc::dos::rename_file(drives, "OLDNAM~1.TXT", "TAKEN.TXT"), error::kAccessDenied);
  EXPECT_EQ(pc::dos::rename_file(drives, "MISSING.TXT", "NEW.TXT"), error::kFileNotFound);
  EXPECT_EQ(pc::dos::rename_file(drives, "OLDNAM~1.TXT", "A:\\NEW.TXT"), error::kInvalidDrive);
  // Moves the file to another folder too: SUB finds the host's "sub", while the new name keeps the
  // case it was given.
  EXPECT_EQ(pc::dos::rename_file(drives, "OLDNAM~1.TXT", "SUB\\New.Txt"), 0);
  EXPECT_EQ(read_host_file(folder.path() / "sub" / "New.Txt"), "x");
  EXPECT_EQ(pc::dos::delete_file(drives, "sub\\new.txt"), 0);
  EXPECT_EQ(pc::dos::delete_file(drives, "sub\\new.txt"), error::kFileNotFound);
  // This call deletes files and must leave a folder alone, even an empty one.
  EXPECT_EQ(pc::dos::delete_file(drives, "SUB"), error::kAccessDenied);
  const pc::Cpu deleted = call_path(0x41, "taken.txt");
  EXPECT_FALSE(deleted.carry);
  EXPECT_EQ(host_names(), std::vector<std::string>{"sub"});
}

TEST_F(Files, PathsLongerThanDosTakesAreRefusedNotCut) {
  // "." components keep a path naming the same file however long it grows. Cut at 255
  // characters, the long one below would name PLANN instead of PLANNING.DGX.
  std::string dots;
  while (dots.size() < 250) dots += ".\\";
  const std::string fitting = dots + "PLANN";
  const std::string too_long = dots + "PLANNING.DGX";
  // 125 times two characters make 250, and 5 more make 255. Should the limit change, the cut
  // described above would no longer fall after PLANN and the test would prove nothing.
  ASSERT_EQ(fitting.size(), pc::dos::kMaxPathLength);
  write_host_file(folder.path() / "PLANN", "kept");
  // Create, open, delete, attributes, change directory and find first each take a path from DS:DX.
  // Had one of them cut it, create would empty PLANN and delete would remove it.
  for (const uint8_t function : {0x3C, 0x3D, 0x41, 0x43, 0x3B, 0x4E}) {
    const pc::Cpu cpu = call_path(function, too_long);
    EXPECT_TRUE(cpu.carry) << "function " << std::hex << int(function);
    EXPECT_EQ(cpu.ax, error::kPathNotFound) << "function " << std::hex << int(function);
  }
  EXPECT_EQ(host_names(), std::vector<std::string>{"PLANN"});
  EXPECT_EQ(read_host_file(folder.path() / "PLANN"), "kept");
  // A path of exactly the greatest length must still work, which shows that the refusals above are
  // not one character too strict.
  const pc::Cpu opened = call_path(0x3D, fitting);
  ASSERT_FALSE(opened.carry);
  EXPECT_EQ(read(opened.ax, 10), "kept");
}

}  // namespace
