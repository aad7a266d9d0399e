// The DOS drive and directory calls, through the typed DOS client: each is still one int 0x21
// function, with the path in the library's scratch room of the data segment.
#include <algorithm>
#include <cstring>
#include <string>

#include "pc/dos/client.h"
#include "pc/dos/errors.h"
#include "pc/machine.h"
#include "textui/int_call.h"
#include "textui/screen.h"

namespace textui {

namespace {

// The room a call takes, in the scratch room; the second name and exec's block go unused.
constexpr size_t kClientBytes = pc::dos::Client::kMinimumAreaBytes;
constexpr size_t kDirectoryBytes = 64;

// A client with no room of its own, for the calls that take no name.
pc::dos::Client register_client() { return pc::dos::Client(pc::current(), {}); }

pc::dos::Client scratch_client(const DataScratch& scratch) {
  return pc::dos::Client(pc::current(), {{scratch.segment(), scratch.offset()}, uint16_t(kClientBytes)});
}

}  // namespace

// 19h: the current drive, 0 = A.
int drive_get(int& drive) {
  drive = register_client().current_drive();
  return 0;
}

// 0Eh: select a drive; count is the number of logical drives.
int drive_select(int drive, int& count) {
  count = register_client().select_drive(uint8_t(drive & 0xFF));
  return 0;
}

// 3Bh: change directory.
int dir_change(const char* path) {
  DataScratch scratch(kClientBytes);
  // Without room the path never reaches DOS, and DOS could never have found it.
  if (!scratch.ok()) return pc::dos::error::kPathNotFound;
  return scratch_client(scratch).change_directory(path);
}

// 47h: the current directory of a drive (0 = current, 1 = A), 64 bytes with its NUL.
int dir_get(int drive, char* buffer64) {
  DataScratch scratch(kClientBytes);
  if (!scratch.ok()) return pc::dos::error::kInsufficientMemory;
  std::string text;
  const uint16_t error = scratch_client(scratch).current_directory(uint8_t(drive & 0xFF), text);
  if (error != 0) return error;
  std::memset(buffer64, 0, kDirectoryBytes);
  std::memcpy(buffer64, text.data(), std::min(text.size(), kDirectoryBytes - 1));
  return 0;
}

}  // namespace textui
