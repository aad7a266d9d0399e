/*
 * Runs the DOS client against a test machine whose files live in a temporary host folder, and
 * checks each result on both the DOS side and the host side. The client's calls go through
 * interrupt 0x21, where a recorder notes the function number in a shared list and passes the call
 * on to the real DOS handler. Bytes read and written pass through one buffer in the machine's data
 * segment. The list lasts from one test to the next unless it is cleared, which SetUp does.
 */
#include "pc/dos/client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

// Where the area lent to a client begins. The clients here differ only in its size:
// kMinimumAreaBytes, 32 or 64.
constexpr uint16_t kAreaOffset = 0x4000;
constexpr FarPointer kBuffer{pc::memory_map::kDataSegment, kBufferOffset};

// The functions the client raised, in order: every call must reach DOS through int 0x21.
std::vector<uint8_t> raised;
// Notes AH before the call, since DOS returns results in the same registers. Putting the real
// handler back first keeps the inner raise from entering this function again, and installing the
// recorder afterwards lets it see the next call too.
void recording_dos(pc::Machine& machine, pc::Cpu& cpu) {
  raised.push_back(cpu.ah());
  pc::dos::install(machine);
  machine.raise(0x21, cpu);
  machine.install(0x21, recording_dos);
}

class DosClient : public DosTest {
 protected:
  // The base comes first because it prepares the machine. The recorder goes in last, over the
  // handler already there.
  void SetUp() override {
    DosTest::SetUp();
    raised.clear();
    machine().install(0x21, recording_dos);
  }
  Client client() {
    return Client(machine(), {{pc::memory_map::kDataSegment, kAreaOffset}, Client::kMinimumAreaBytes});
  }
  std::string buffer_text(size_t count) {
    std::string text;
    // The sum is worked out as an int; the cast brings it back to a 16-bit offset, which wraps
    // within the segment.
    for (size_t i = 0; i < count; ++i) text += char(machine().read_byte(kBuffer.segment, uint16_t(kBuffer.offset + i)));
    return text;
  }
  void put_buffer(const std::string& text) { put_string(kBufferOffset, text); }
};

// The file has 11 bytes. Reading 5 and seeking to 6 skips the space, so asking for 100 gives the 5
// left; 4 back from the end is 11 - 4 = 7. The second close is recorded as well, so its error
// comes from DOS and not from the client.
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
  // The write has succeeded, yet the host still sees the old file until the handle is closed.
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "old");
  EXPECT_EQ(dos.close(created.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "new bytes");

  // Abandoned: the old file stays and nothing else is left in the folder.
  const pc::dos::Opened again = dos.create("OUT.PCX");
  // Writes "new", still in the buffer, so that there is something to abandon.
  EXPECT_EQ(dos.write(again.handle, kBuffer, 3).count, 3);
  EXPECT_EQ(dos.abandon(again.handle), 0);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.PCX"), "new bytes");
  // One entry in the folder means that no working file of the abandoned output remains.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST_F(DosClient, FailuresComeBackAsDosErrors) {
  fs::create_directory(folder.path() / "SUB");
  write_host_file(folder.path() / "LOCKED.PCX", "kept");
  // Takes the owner's write bit off, so create has to refuse the file; the last check shows that
  // its bytes were kept.
  fs::permissions(folder.path() / "LOCKED.PCX", fs::perms::owner_read);
  const std::string too_long(300, 'A');
  Client dos = client();
  EXPECT_EQ(dos.open("MISSING.DGX", pc::dos::kAccessRead).error, error::kFileNotFound);
  // A missing folder on the way gives another error than a missing file in a folder that exists.
  EXPECT_EQ(dos.open("NOWHERE\\X.DGX", pc::dos::kAccessRead).error, error::kPathNotFound);
  EXPECT_EQ(dos.open(too_long, pc::dos::kAccessRead).error, error::kPathNotFound);
  EXPECT_EQ(dos.create("SUB").error, error::kAccessDenied);
  EXPECT_EQ(dos.create("LOCKED.PCX").error, error::kAccessDenied);
  EXPECT_EQ(dos.create(too_long).error, error::kPathNotFound);
  // Nothing in this test opens handle 17.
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
  // Ends at the first error of whatever kind; the check after the loop tells whether it was the
  // expected one.
  for (; found.error == 0; found = dos.find_next()) {
    names.push_back(found.name);
    if (found.name == "A.DGX") {
      EXPECT_EQ(found.size, 5u);
    }
  }
  EXPECT_EQ(found.error, error::kNoMoreFiles);
  // A folder gives its entries in no fixed order, so the names are sorted before they are
  // compared.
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
  // Here 0 means the current drive, while current_drive counts from A: as 0, so its 2 below is C:.
  EXPECT_EQ(dos.current_directory(0, directory), 0);
  EXPECT_TRUE(directory.ends_with("\\SUB")) << directory;
  EXPECT_EQ(dos.current_drive(), 2);
  EXPECT_EQ(dos.delete_file("OLD.DGX"), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "SUB" / "OLD.DGX"));
}

TEST_F(DosClient, SelectsADriveAndCountsTheDrives) {
  Client dos = client();
  // The result is the number of drives and not an error, so only asking for the current drive
  // tells whether the choice took effect.
  EXPECT_EQ(dos.select_drive(0), 5) << "A: to E:";
  EXPECT_EQ(dos.current_drive(), 0);
  EXPECT_EQ(dos.select_drive(25), 5) << "a drive there is not: the count all the same";
  EXPECT_EQ(dos.current_drive(), 0) << "and the current drive stays";
  EXPECT_EQ(dos.select_drive(2), 5);
  EXPECT_EQ(dos.current_drive(), 2);
  EXPECT_EQ(raised, (std::vector<uint8_t>{0x0E, 0x19, 0x0E, 0x19, 0x0E, 0x19}));
}

// DOS writes the directory's 64 bytes wherever it is told: an area too small for them is
// refused before DOS is asked, so nothing beyond it is written.
TEST_F(DosClient, TheCurrentDirectoryNeedsRoomForAllItsBytes) {
  fs::create_directories(folder.path() / "A-FOLDER-NAME" / "ANOTHER");
  Client wide = client();
  ASSERT_EQ(wide.change_directory("A-FOLDER-NAME\\ANOTHER"), 0);
  std::string whole;
  ASSERT_EQ(wide.current_directory(0, whole), 0);
  // A path that fitted into 32 bytes could not show a write past the narrow area.
  ASSERT_GE(whole.size(), 32u) << "longer than the narrow area";
  // Forgets the wide client's calls, so an empty list below proves that the narrow one never
  // reached DOS.
  raised.clear();
  // The first byte past the narrow area, 0x4000 + 32 = 0x4020. The wide client used the same
  // memory, so the marker is written only after it is done.
  const uint16_t after = kAreaOffset + 32;
  machine().write_byte(pc::memory_map::kDataSegment, after, 0x5A);
  Client narrow(machine(), {{pc::memory_map::kDataSegment, kAreaOffset}, 32});
  std::string directory = "untouched";
  EXPECT_EQ(narrow.current_directory(0, directory), error::kInsufficientMemory);
  EXPECT_EQ(directory, "untouched");
  EXPECT_EQ(machine().read_byte(pc::memory_map::kDataSegment, after), 0x5A);
  EXPECT_TRUE(raised.empty());
  // The smallest size that is accepted: exactly the 64 bytes DOS may write.
  Client exact(machine(), {{pc::memory_map::kDataSegment, kAreaOffset}, 64});
  EXPECT_EQ(exact.current_directory(0, directory), 0);
  EXPECT_EQ(directory, whole);
}

TEST_F(DosClient, MemoryBlocksComeFromTheArena) {
  Client dos = client();
  // Sizes are in paragraphs of 16 bytes. 0xFFFF of them cannot be had, so the call fails and
  // reports the largest free block, which is how the tests measure the arena: 32768 paragraphs, or
  // 524288 bytes.
  const pc::dos::Block too_big = dos.allocate(0xFFFF);
  EXPECT_EQ(too_big.error, error::kInsufficientMemory);
  EXPECT_EQ(too_big.largest * 16u, 524288u);
  const pc::dos::Block block = dos.allocate(16);
  ASSERT_EQ(block.error, 0);
  // 16 paragraphs are 256 bytes, and the free space shrinks by just that, with nothing more taken
  // for a header.
  EXPECT_EQ(dos.allocate(0xFFFF).largest * 16u, 524288u - 256u);
  EXPECT_EQ(dos.free(block.segment), 0);
  EXPECT_EQ(dos.free(block.segment), error::kInvalidMemoryBlock);
}

TEST_F(DosClient, RunsAProgramWithItsTailAsArguments) {
  if (!fs::exists("/usr/bin/test")) GTEST_SKIP() << "no test program on this host";
  Client dos = client();
  // The result of exec says only whether the program could be run; its exit status is asked for
  // separately. The second run therefore also gives 0, though the program ends with 1.
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\TEST", " 3 -gt 2"), 0);
  EXPECT_EQ(dos.child_return_code(), 0);
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\TEST", " 2 -gt 3"), 0);
  EXPECT_EQ(dos.child_return_code(), 1);
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\MISSING", ""), error::kFileNotFound);
  EXPECT_EQ(dos.exec("C:\\USR\\BIN\\TEST", std::string(Client::kMinimumAreaBytes, 'x')), error::kInsufficientMemory)
      << "a tail larger than the area";
}

TEST_F(DosClient, SeeksPast4GiBAndCutsBackToAnExactLength) {
  // 5368709127 bytes, more than 32 bits can hold. The cast comes before the shift because 5 << 30
  // does not fit in an int.
  constexpr uint64_t kSize = (uint64_t(5) << 30) + 7;
  write_host_file(folder.path() / "BIG.LIB", "");
  fs::resize_file(folder.path() / "BIG.LIB", kSize);  // sparse: no disk used
  Client dos = client();
  const pc::dos::Opened opened = dos.open("BIG.LIB", pc::dos::kAccessReadWrite);
  ASSERT_EQ(opened.error, 0);
  // Function 42h returns the position in 32 bits, so this end cannot be told.
  EXPECT_EQ(dos.seek(opened.handle, 0, pc::dos::kSeekEnd).error, error::kSeekError) << "too far for 42h";
  const pc::dos::WidePosition end = dos.seek_wide(opened.handle, 0, pc::dos::kSeekEnd);
  EXPECT_EQ(end.error, 0);
  EXPECT_EQ(end.offset, kSize);
  EXPECT_EQ(dos.seek_wide(opened.handle, -3, pc::dos::kSeekCurrent).offset, kSize - 3);
  // Writing no bytes sets the file's length to the position, here kSize - 3.
  EXPECT_EQ(dos.write(opened.handle, kBuffer, 0).error, 0);  // cut at the position
  // Three bytes past the new end. Seeking alone does not lengthen the file, as its size after the
  // close shows.
  EXPECT_EQ(dos.seek_wide(opened.handle, int64_t(kSize), pc::dos::kSeekStart).offset, kSize)
      << "past the end is allowed";
  EXPECT_EQ(dos.seek_wide(opened.handle, 0, 3).error, error::kInvalidFunction);
  EXPECT_EQ(dos.seek_wide(17, 0, pc::dos::kSeekStart).error, error::kInvalidHandle);
  EXPECT_EQ(dos.close(opened.handle), 0);
  EXPECT_EQ(fs::file_size(folder.path() / "BIG.LIB"), kSize - 3);
  // One for each seek_wide, the two that fail included.
  EXPECT_EQ(std::count(raised.begin(), raised.end(), 0x71), 5);
}

TEST_F(DosClient, TellsWhetherTwoNamesAreOneFile) {
  write_host_file(folder.path() / "TV.SYM", "tv");
  // Holds the same bytes as TV.SYM, so comparing contents would give the wrong answer.
  write_host_file(folder.path() / "RADIO.SYM", "tv");
  write_host_file(folder.path() / "SUB" / "X.SYM", "x");
  fs::create_hard_link(folder.path() / "TV.SYM", folder.path() / "HARD.SYM");
  fs::create_symlink("TV.SYM", folder.path() / "SOFT.SYM");
  fs::create_symlink("MISSING", folder.path() / "DANGLE.SYM");
  const struct {
    std::string first;
    std::string second;
    uint16_t error;
    bool same;
  } cases[] = {
      {"TV.SYM", "tv.sym", 0, true},
      {"TV.SYM", ".\\SUB\\..\\TV.SYM", 0, true},
      {"TV.SYM", start_dos_directory() + "\\TV.SYM", 0, true},
      {"TV.SYM", "HARD.SYM", 0, true},
      {"SOFT.SYM", "TV.SYM", 0, true},
      {"TV.SYM", "RADIO.SYM", 0, false},   // the same bytes are not the same file
      {"NEW.LIB", ".\\new.lib", 0, true},  // not there yet, made in one place
      {"NEW.LIB", "SUB\\NEW.LIB", 0, false},
      {"NEW.LIB", "TV.SYM", 0, false},
      {"DANGLE.SYM", "dangle.sym", 0, true},
      {"SUB", ".\\SUB", 0, true},
      {"NOWHERE\\X.SYM", "NOWHERE\\X.SYM", error::kPathNotFound, false},
      {"TV.SYM", "Q:\\TV.SYM", error::kInvalidDrive, false},
  };
  Client dos = client();
  for (const auto& c : cases) {
    // Each pair is asked in both orders, since neither the answer nor the error may depend on
    // which name comes first.
    for (const bool swapped : {false, true}) {
      const pc::dos::Sameness result = swapped ? dos.same_file(c.second, c.first) : dos.same_file(c.first, c.second);
      EXPECT_EQ(result.error, c.error) << c.first << " and " << c.second;
      EXPECT_EQ(result.same, c.same) << c.first << " and " << c.second;
    }
  }
  EXPECT_EQ(dos.same_file(std::string(300, 'A'), "TV.SYM").error, error::kPathNotFound) << "a name too long for DOS";
  // 13 pairs in two orders make 26 calls. The overlong name above adds none, so it was refused
  // without raising 71h.
  EXPECT_EQ(std::count(raised.begin(), raised.end(), 0x71), std::ssize(cases) * 2);
}

TEST_F(DosClient, AnUnknownExtendedCallFails) {
  // Raises the interrupt directly, without a client. DOS reports failure by setting carry and
  // leaving the error code in AX.
  pc::Cpu cpu;
  cpu.set_ah(0x71);
  cpu.set_al(0x99);
  machine().raise(0x21, cpu);
  EXPECT_TRUE(cpu.carry);
  EXPECT_EQ(cpu.ax, error::kInvalidFunction);
}

TEST_F(DosClient, StandardOutputRedirectedToACreatedFileAndBack) {
  Client dos = client();
  const pc::dos::Opened created = dos.create("OUT.TXT");
  // Keeps a second handle to the original output, without which handle 1 could not be put back.
  const pc::dos::Opened saved = dos.duplicate(1);
  ASSERT_EQ(created.error, 0);
  ASSERT_EQ(saved.error, 0);
  EXPECT_EQ(dos.force_duplicate(created.handle, 1), 0);
  put_buffer("through 1");
  EXPECT_EQ(dos.write(1, kBuffer, 9).count, 9);
  // Handle 1 still refers to the file, so this is not the last close.
  EXPECT_EQ(dos.close(created.handle), 0);
  EXPECT_FALSE(fs::exists(folder.path() / "OUT.TXT")) << "named only when its last handle closes";
  // Pointing handle 1 elsewhere closes its hold on the file, the last one, and OUT.TXT appears.
  EXPECT_EQ(dos.force_duplicate(saved.handle, 1), 0);
  EXPECT_EQ(read_host_file(folder.path() / "OUT.TXT"), "through 1");
  EXPECT_EQ(dos.close(saved.handle), 0);
  EXPECT_EQ(dos.duplicate(17).error, error::kInvalidHandle);
  EXPECT_EQ(dos.force_duplicate(17, 1), error::kInvalidHandle);
}

TEST_F(DosClient, DateAndTimeOfOneFileGivenToAnother) {
  write_host_file(folder.path() / "OLD.SYM", "x");
  // Far enough back that the copy's own time of writing cannot pass for it.
  const auto stamp = fs::file_time_type::clock::now() - std::chrono::hours(50);
  fs::last_write_time(folder.path() / "OLD.SYM", stamp);
  Client dos = client();
  const pc::dos::Opened source = dos.open("OLD.SYM", pc::dos::kAccessRead);
  const pc::dos::Opened copy = dos.create("COPY.SYM");
  const pc::dos::Stamp old = dos.date_time(source.handle);
  EXPECT_EQ(old.error, 0);
  // Set while the copy is still open: the close that gives the file its name has to keep this
  // time.
  EXPECT_EQ(dos.set_date_time(copy.handle, old.time, old.date), 0);
  EXPECT_EQ(dos.close(copy.handle), 0);
  EXPECT_EQ(dos.close(source.handle), 0);
  EXPECT_LE(std::chrono::abs(fs::last_write_time(folder.path() / "COPY.SYM") - stamp), std::chrono::seconds(2))
      << "DOS keeps time to two seconds";
  EXPECT_EQ(dos.date_time(17).error, error::kInvalidHandle);
  EXPECT_EQ(dos.set_date_time(17, 0, 0), error::kInvalidHandle);
}

TEST_F(DosClient, BlocksResizeWithinTheArenaAndTheProgramKeepsItsOwn) {
  Client dos = client();
  const pc::dos::Block block = dos.allocate(16);
  ASSERT_EQ(block.error, 0);
  EXPECT_EQ(dos.resize(block.segment, 32).error, 0);
  // The block now takes 32 paragraphs, or 512 bytes.
  EXPECT_EQ(dos.allocate(0xFFFF).largest * 16u, 524288u - 512u);
  const pc::dos::Block too_big = dos.resize(block.segment, 0xFFFF);
  EXPECT_EQ(too_big.error, error::kInsufficientMemory);
  // For a resize, largest is how far this block could grow, its own paragraphs included. That is
  // the whole arena here, not just the part still free.
  EXPECT_EQ(too_big.largest * 16u, 524288u);
  // A segment inside the block is not the block: only its first segment names it.
  EXPECT_EQ(dos.resize(uint16_t(block.segment + 1), 1).error, error::kInvalidMemoryBlock);
  const uint16_t prefix = dos.program_prefix();
  // 0x1060 paragraphs are 67072 bytes.
  EXPECT_EQ(dos.resize(prefix, 0x1060).error, 0) << "the program's own block";
  // The resize that failed left the block valid, so it can still be freed.
  EXPECT_EQ(dos.free(block.segment), 0);
}

TEST_F(DosClient, ConsoleKeysAndCharacters) {
  Client dos = client();
  EXPECT_FALSE(dos.character_waiting());
  // Each key has its scan code in the high byte and its character in the low one. PgUp has no
  // character, so it takes two reads, 0 and then 0x49; 0x1E61 takes one, 0x61 or 'a'.
  test_machine->presenter.push_keys({0x4900, 0x1E61});  // PgUp, a
  EXPECT_TRUE(dos.character_waiting());
  EXPECT_EQ(dos.read_character(), 0) << "an extended key";
  EXPECT_TRUE(dos.character_waiting()) << "its scan code";
  EXPECT_EQ(dos.read_character(), 0x49);
  EXPECT_EQ(dos.read_character(), 'a');
  for (char c : std::string("ok")) dos.write_character(c);
  EXPECT_EQ(test_machine->text(0, 0, 2), "ok");
  // 0Bh asks whether a key waits, 08h reads one and 02h writes a character.
  EXPECT_EQ(raised, (std::vector<uint8_t>{0x0B, 0x0B, 0x08, 0x0B, 0x08, 0x08, 0x02, 0x02}));
}

}  // namespace
