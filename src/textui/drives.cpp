// The DOS drive and directory calls, each one int 0x21 function.
#include <cstring>

#include "textui/int_call.h"
#include "textui/screen.h"

namespace textui {

namespace {

constexpr size_t kDirectoryBytes = 64;
// DOS paths are at most 64 bytes with the drive; a little more lets DOS refuse what is too long.
constexpr size_t kPathScratchBytes = 256;

RegBlock dos_registers(int ah) {
  RegBlock in{};
  in.ah = uint16_t(ah);
  return in;
}

}  // namespace

// int 0x21 AH=19h: current drive in AL.
int drive_get(int& drive) {
  RegBlock out{};
  const int result = int_call(0x21, dos_registers(0x19), out);
  drive = out.al;
  return result;
}

// int 0x21 AH=0Eh: select drive DL; AL is the number of logical drives.
int drive_select(int drive, int& count) {
  RegBlock in = dos_registers(0x0E);
  in.dl = uint16_t(drive & 0xFF);
  RegBlock out{};
  const int result = int_call(0x21, in, out);
  count = out.al;
  return result;
}

// int 0x21 AH=3Bh: change directory to the path at DS:DX.
int dir_change(const char* path) {
  DataScratch scratch(kPathScratchBytes);
  // A path that does not fit is one DOS could never find.
  if (!scratch.put_string(path)) return 3;
  RegBlock in = dos_registers(0x3B);
  in.ds = scratch.segment();
  in.dh = uint16_t(scratch.offset() >> 8);
  in.dl = uint16_t(scratch.offset() & 0xFF);
  RegBlock out{};
  return int_call(0x21, in, out);
}

// int 0x21 AH=47h: the current directory of drive DL (0 = current) into 64 bytes at DS:SI.
int dir_get(int drive, char* buffer64) {
  DataScratch scratch(kDirectoryBytes);
  std::span<uint8_t> room = scratch.bytes();
  if (room.empty()) return 8;
  std::memset(room.data(), 0, room.size());
  RegBlock in = dos_registers(0x47);
  in.ds = scratch.segment();
  in.si = scratch.offset();
  in.dl = uint16_t(drive & 0xFF);
  RegBlock out{};
  const int result = int_call(0x21, in, out);
  if (result == 0) {
    std::memcpy(buffer64, room.data(), kDirectoryBytes);
    buffer64[kDirectoryBytes - 1] = '\0';
  }
  return result;
}

}  // namespace textui
