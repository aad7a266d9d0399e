// The loops programs share over the client: every match of a pattern, a copy between handles.
#include "pc/dos/client_loops.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dos_fixture.h"
#include "pc/dos/files.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;
using pc::dos::Client;
using pc::dos::FarPointer;

constexpr FarPointer kBuffer{pc::memory_map::kDataSegment, kBufferOffset};

// Fixture whose client works in an area of the data segment that starts at 0x4000. The largest
// copy buffer tried here, 4096 bytes from 0x2000, ends at 0x3000, so copied data cannot run into
// that area.
class ClientLoops : public DosTest {
 protected:
  Client client() { return Client(machine(), {{pc::memory_map::kDataSegment, 0x4000}, Client::kMinimumAreaBytes}); }
};

TEST_F(ClientLoops, MatchesAreNamedWithThePatternsFolder) {
  for (const char* name : {"TV.SYM", "RADIO.SYM", "SUB/NEWS.SYM", "SUB/NOTES.TXT"})
    write_host_file(folder.path() / name, "x");
  // A folder whose name fits the pattern: without an attribute it must be left out, and with the
  // directory attribute it must be added.
  fs::create_directory(folder.path() / "DIR.SYM");
  const struct {
    std::string pattern;
    std::vector<std::string> names;  // sorted
  } cases[] = {
      {"*.SYM", {"RADIO.SYM", "TV.SYM"}},  // the folder is no normal file
      {"tv.sym", {"TV.SYM"}},
      {"SUB\\*.*", {"SUB\\NEWS.SYM", "SUB\\NOTES.TXT"}},
      {"sub/n*.sym", {"sub/NEWS.SYM"}},
      {"C:*.SYM", {"C:RADIO.SYM", "C:TV.SYM"}},
      {start_dos_directory() + "\\T?.SYM", {start_dos_directory() + "\\TV.SYM"}},
      {"*.LIB", {}},
      {"NOWHERE\\*.SYM", {}},
  };
  Client dos = client();
  for (const auto& c : cases) {
    std::vector<std::string> names = pc::dos::matching_files(dos, c.pattern);
    // Matches come back in the order of the search, which nothing here fixes, so both sides are
    // compared sorted.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.pattern;
  }
  // Asking for folders adds to the normal files rather than replacing them: RADIO.SYM, TV.SYM and
  // DIR.SYM make three.
  EXPECT_EQ(pc::dos::matching_files(dos, "*.SYM", pc::dos::kAttributeDirectory).size(), 3u) << "asked for folders too";
}

TEST_F(ClientLoops, CopiesEveryByteThroughTheBufferUpToTheLimit) {
  std::string bytes;
  // Multiples of 7 run through all 256 byte values before repeating, so neighbouring pieces differ
  // and a piece dropped or written twice shows up in the comparison.
  for (int i = 0; i < 1000; ++i) bytes.push_back(char(i * 7));
  write_host_file(folder.path() / "IN.BIN", bytes);
  const struct {
    uint16_t buffer_bytes;
    uint64_t limit;
    size_t copied;
  } cases[] = {
      {64, UINT64_MAX, 1000},  // many pieces
      {4096, UINT64_MAX, 1000},
      {64, 100, 100},  // a limit inside a piece
      {64, 128, 128},  // on a piece's end
      {64, 0, 0},
      {1, 5000, 1000},
  };
  Client dos = client();
  for (const auto& c : cases) {
    // Opened again for each case, since the last copy left its read position somewhere inside the
    // file or at its end.
    const pc::dos::Opened in = dos.open("IN.BIN", pc::dos::kAccessRead);
    const pc::dos::Opened out = dos.create("OUT.BIN");
    EXPECT_EQ(pc::dos::copy_handle(dos, in.handle, out.handle, kBuffer, c.buffer_bytes, c.limit), 0)
        << c.buffer_bytes << " " << c.limit;
    // The created file gets its name only on close, so this has to come before the host reads
    // OUT.BIN.
    dos.close(out.handle);
    dos.close(in.handle);
    EXPECT_EQ(read_host_file(folder.path() / "OUT.BIN"), bytes.substr(0, c.copied)) << c.buffer_bytes << " " << c.limit;
  }
}

TEST_F(ClientLoops, ACopyStopsAtTheFirstFailure) {
  write_host_file(folder.path() / "IN.BIN", std::string(300, 'x'));
  Client dos = client();
  const pc::dos::Opened in = dos.open("IN.BIN", pc::dos::kAccessRead);
  const pc::dos::Opened read_only = dos.open("IN.BIN", pc::dos::kAccessRead);
  EXPECT_EQ(pc::dos::copy_handle(dos, in.handle, read_only.handle, kBuffer, 64), error::kAccessDenied)
      << "a write refused";
  const pc::dos::Opened out = dos.create("OUT.BIN");
  // The new file is empty, so the first read ends the copy with 0 although the target handle
  // cannot be written.
  EXPECT_EQ(pc::dos::copy_handle(dos, out.handle, in.handle, kBuffer, 64), 0) << "nothing to read yet";
  EXPECT_EQ(pc::dos::copy_handle(dos, 17, out.handle, kBuffer, 64), error::kInvalidHandle) << "a read refused";
  // Writes to this host device fail for lack of space, which gives a full disk without filling
  // one. A host without it skips the step.
  if (fs::exists("/dev/full")) {
    const pc::dos::Opened full = dos.open("C:\\DEV\\FULL", pc::dos::kAccessWrite);
    ASSERT_EQ(full.error, 0);
    EXPECT_EQ(pc::dos::copy_handle(dos, in.handle, full.handle, kBuffer, 64), error::kDiskFull);
    dos.close(full.handle);
  }
  dos.abandon(out.handle);
  EXPECT_FALSE(fs::exists(folder.path() / "OUT.BIN"));
}

}  // namespace

TEST_F(ClientLoops, ACopyAskedToStopWritesNothingMoreThanItHad) {
  write_host_file(folder.path() / "IN.BIN", std::string(300, 'x'));
  Client dos = client();
  // With 1, the answers are no, no, yes: one piece of 64 bytes is written and the copy stops
  // before its second read. Three pieces take 192 of the 300 bytes, so the end of the file never
  // comes first.
  for (int reads_before_stop : {0, 1, 3}) {
    const pc::dos::Opened in = dos.open("IN.BIN", pc::dos::kAccessRead);
    const pc::dos::Opened out = dos.create("OUT.BIN");
    int asked = 0;
    // Asked before and after each read: the piece read when the answer turns is not written.
    const auto stop = [&] { return asked++ >= 2 * reads_before_stop; };
    EXPECT_EQ(pc::dos::copy_handle(dos, in.handle, out.handle, kBuffer, 64, UINT64_MAX, stop), pc::dos::kCopyStopped)
        << reads_before_stop;
    dos.close(out.handle);
    dos.close(in.handle);
    // Closing after a stop still puts the partial file under its name: the caller chooses between
    // close and abandon.
    EXPECT_EQ(read_host_file(folder.path() / "OUT.BIN").size(), size_t(64 * reads_before_stop)) << reads_before_stop;
  }
}
