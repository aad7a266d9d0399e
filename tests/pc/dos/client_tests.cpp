#include "pc/dos/client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "dos_fixture.h"
#include "pc/dos/files.h"
#include "pc/dos/host_names.h"
#include "pc/dos/services.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;
using pc::dos::Client;
using pc::dos::FarPointer;

constexpr uint16_t kAreaOffset = 0x4000;
constexpr FarPointer kBuffer{pc::memory_map::kDataSegment, kBufferOffset};

// The functions the client raised, in order: every call must reach DOS through int 0x21.
std::vector<uint8_t> raised;
void recording_dos(pc::Machine& machine, pc::Cpu& cpu) {
  raised.push_back(cpu.ah());
  pc::dos::install(machine);
  machine.raise(0x21, cpu);
  machine.install(0x21, recording_dos);
}

class DosClient : public DosTest {
 protected:
  void SetUp() override {
    DosTest::SetUp();
    raised.clear();
    machine().install(0x21, recording_dos);
  }
  Client client() { return Client(machine(), {{pc::memory_map::kDataSegment, kAreaOffset}, Client::kMinimumAreaBytes}); }
  std::string buffer_text(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += char(machine().read_byte(kBuffer.segment, uint16_t(kBuffer.offset + i)));
    return text;
  }
  void put_buffer(const std::string& text) { put_string(kBufferOffset, text); }
};

TEST_F(DosClient, OpensReadsSeeksAndClosesThroughTheInterrupt) {
  write_host_file(folder.path() / "notes.txt", "hello world");
  Client dos = client();
  const pc::dos::Opened opened = dos.open("NOTES.TXT", pc::dos::kAccessRead);
  ASSERT_EQ(opened.error, 0);
  const pc::dos::Moved first = dos.read(opened.handle, kBuffer, 5);
  EXPECT_EQ(first.error, 0);
  EXPECT_EQ(first.count, 5);
  EXPECT_EQ(buffer_text(5), "hello");
  EXPECT_EQ(dos.seek(opened.handle, 6, pc::dos::kSeekStart).offset, 6u);
  EXPECT_EQ(dos.read(opened.handle, kBuffer, 100).count, 5) << "the rest of the file";
  EXPECT_EQ(buffer_text(5), "world");
  EXPECT_EQ(dos.read(opened.handle, kBuffer, 100).count, 0) << "at the end";
  EXPECT_EQ(dos.seek(opened.handle, -4, pc::dos::kSeekEnd).offset, 7u);
  EXPECT_EQ(dos.close(opened.handle), 0);
  EXPECT_EQ(dos.close(opened.handle), error::kInvalidHandle);
  EXPECT_EQ(raised, (std::vector<uint8_t>{0x3D, 0x3F, 0x42, 0x3F, 0x3F, 0x42, 0x3E, 0x3E}));
}

TEST_F(DosClient, CreatedFileReplacesItsTargetOnlyWhenClosed) {
  write_host_file(folder.path() / "OUT.PCX", "old");
  Client dos = client();
  const pc::dos::Opened created = dos.create("OUT.PCX");
  ASSERT_EQ(created.error, 0);
  put_buffer("new bytes");
  EXPECT_EQ(dos.write(created.handle, kBuffer, 9).count, 9);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "old");
  EXPECT_EQ(dos.close(created.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "new bytes");

  // Abandoned: the old file stays and nothing else is left in the folder.
  const pc::dos::Opened again = dos.create("OUT.PCX");
  EXPECT_EQ(dos.write(again.handle, kBuffer, 3).count, 3);
  EXPECT_EQ(dos.abandon(again.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "new bytes");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(DosClient, FailuresComeBackAsDosErrors) {
  fs::create_directory(folder.path() / "SUB");
  write_host_file(folder.path() / "LOCKED.PCX", "kept");
  fs::permissions(folder.path() / "LOCKED.PCX", fs::perms::owner_read);
  const std::string too_long(300, 'A');
  Client dos = client();
  EXPECT_EQ(dos.open("MISSING.DGX", pc::dos::kAccessRead).error, error::kFileNotFound);
  EXPECT_EQ(dos.open("NOWHERE\\X.DGX", pc::dos::kAccessRead).error, error::kPathNotFound);
  EXPECT_EQ(dos.open(too_long, pc::dos::kAccessRead).error, error::kPathNotFound);
  EXPECT_EQ(dos.create("SUB").error, error::kAccessDenied);
  EXPECT_EQ(dos.create("LOCKED.PCX").error, error::kAccessDenied);
  EXPECT_EQ(dos.create(too_long).error, error::kPathNotFound);
  EXPECT_EQ(dos.read(17, kBuffer, 1).error, error::kInvalidHandle);
  EXPECT_EQ(dos.write(17, kBuffer, 1).error, error::kInvalidHandle);
  EXPECT_EQ(dos.delete_file("MISSING.DGX"), error::kFileNotFound);
  EXPECT_EQ(dos.change_directory("MISSING"), error::kPathNotFound);
  EXPECT_EQ(read_host_file(folder.path() / "LOCKED.PCX"), "kept");
}

TEST_F(DosClient, FindsEveryMatchThenReportsNoMoreFiles) {
  write_host_file(folder.path() / "A.DGX", "12345");
  write_host_file(folder.path() / "B.DGX", "");
  write_host_file(folder.path() / "C.TXT", "");
  fs::create_directory(folder.path() / "D.DGX");
  Client dos = client();
  std::vector<std::string> names;
  pc::dos::Found found = dos.find_first("*.DGX", 0);
  for (; found.error == 0; found = dos.find_next()) {
    names.push_back(found.name);
    if (found.name == "A.DGX") {
      EXPECT_EQ(found.size, 5u);
    }
  }
  EXPECT_EQ(found.error, error::kNoMoreFiles);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"A.DGX", "B.DGX"})) << "the folder only when asked for";
  EXPECT_EQ(dos.find_first("D.DGX", pc::dos::kAttributeDirectory).attributes & pc::dos::kAttributeDirectory,
            pc::dos::kAttributeDirectory);
  EXPECT_EQ(dos.find_first("*.PCX", 0).error, error::kNoMoreFiles);
  EXPECT_EQ(dos.find_next().error, error::kNoMoreFiles) << "a failed search leaves nothing to go on with";
}

TEST_F(DosClient, DeletesAndChangesDirectory) {
  write_host_file(folder.path() / "SUB" / "OLD.DGX", "x");
  Client dos = client();
  EXPECT_EQ(dos.change_directory("SUB"), 0);
  std::string directory;
  EXPECT_EQ(dos.current_directory(0, directory), 0);
  EXPECT_TRUE(directory.ends_with("\\SUB")) << directory;
  EXPECT_EQ(dos.current_drive(), 2);
  EXPECT_EQ(dos.delete_file("OLD.DGX"), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "SUB" / "OLD.DGX"));
}

TEST_F(DosClient, MemoryBlocksComeFromTheArena) {
  Client dos = client();
  const pc::dos::Block too_big = dos.allocate(0xFFFF);
  EXPECT_EQ(too_big.error, error::kInsufficientMemory);
  EXPECT_EQ(too_big.largest * 16u, 524288u);
  const pc::dos::Block block = dos.allocate(16);
  ASSERT_EQ(block.error, 0);
  EXPECT_EQ(dos.allocate(0xFFFF).largest * 16u, 524288u - 256u);
  EXPECT_EQ(dos.free(block.segment), 0);
  EXPECT_EQ(dos.free(block.segment), error::kInvalidMemoryBlock);
}

TEST_F(DosClient, RunsAProgramWithItsTailAsArguments) {
  if (!fs::exists("/usr/bin/test")) GTEST_SKIP() << "no test program on this host";
  Client dos = client();
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\TEST", " 3 -gt 2"), 0);
  EXPECT_EQ(dos.child_return_code(), 0);
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\TEST", " 2 -gt 3"), 0);
  EXPECT_EQ(dos.child_return_code(), 1);
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\MISSING", ""), error::kFileNotFound);
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\TEST", std::string(Client::kMinimumAreaBytes, 'x')), error::kInsufficientMemory)
      << "a tail larger than the area";
}

}  // namespace
