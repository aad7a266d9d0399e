/*
 * Makes DOS calls for host code: a method loads registers, raises the DOS interrupt through call()
 * and turns the answer into a C++ value. Paths, the 64-bit seek field, find results and the exec
 * block pass through fixed places in one area of the machine's memory, because DOS is handed
 * addresses there. Later calls reuse those places, so answers are copied out before a method
 * returns. Failure is told by carry, with the error code in AX; the simpler calls have no such
 * report and just return a register.
 */
#include "pc/dos/client.h"

#include <algorithm>
#include <cstdlib>

#include "pc/dos/errors.h"
#include "pc/dos/far_strings.h"
#include "pc/dos/find.h"
#include "pc/dos/functions.h"

namespace pc::dos {

namespace {

// Where the client keeps things in its area. A path has room for one character more than DOS
// takes, so a longer one reaches DOS and is refused there rather than cut here.
constexpr uint16_t kPathAt = 0x000;
// Counts the closing zero, so the longest text is kPathBytes - 1 characters. The methods test for
// this before they write, which keeps a path at kPathAt from running into the field at kWideAt.
constexpr uint16_t kPathBytes = kMaxPathLength + 2;
constexpr uint16_t kWideAt = 0x104;  // the 8 bytes of the 64-bit seek
constexpr uint16_t kDtaAt = 0x110;
// Seven words, 14 bytes, so it fills 0x140 to 0x14D and ends before the FCB at 0x150.
constexpr uint16_t kExecBlockAt = 0x140;  // environment, far tail, two far FCBs
constexpr uint16_t kFcbAt = 0x150;        // one empty FCB for both: host programs take none
constexpr uint16_t kFcbBytes = 0x25;
constexpr uint16_t kTailAt = 0x180;          // length byte, text, CR
constexpr uint16_t kSecondPathAt = kTailAt;  // same_file runs nothing
constexpr uint16_t kDirectoryBytes = 64;
static_assert(kPathAt + kPathBytes <= kWideAt && kWideAt + 8 <= kDtaAt && kDtaAt + kDtaBytes <= kExecBlockAt);
// The FCB ends at 0x150 + 0x25 = 0x175, below the tail at 0x180. The tail has no fixed length, so
// exec measures it against the area at run time.
static_assert(kFcbAt + kFcbBytes <= kTailAt && kSecondPathAt + kPathBytes <= Client::kMinimumAreaBytes);

uint16_t low_word(uint32_t value) { return uint16_t(value & 0xFFFF); }

}  // namespace

// DS and ES both start at the area's segment, so a method that passes a place in the area sets
// only an offset. Read and write replace DS, and exec, free and resize replace ES. AL is a
// subfunction for some calls and an argument for others, such as the access of open.
Cpu Client::registers(uint8_t function, uint8_t al) const {
  Cpu cpu;
  cpu.set_ah(function);
  cpu.set_al(al);
  cpu.ds = cpu.es = area_.start.segment;
  return cpu;
}

// Works on a copy, so the caller's registers still hold what it asked with. Carry is cleared
// first: a service that leaves the flag alone then counts as a success.
Cpu Client::call(Cpu cpu) {
  cpu.carry = false;
  machine_.raise(kDosInterrupt, cpu);
  return cpu;
}

// The extra byte is for the closing zero. A text that does not fit is refused before anything is
// written.
bool Client::put_text(uint16_t offset, std::string_view text) {
  if (offset + text.size() + 1 > area_.bytes) return false;
  const FarPointer place = at(offset);
  write_far_string(machine_, place.segment, place.offset, text);
  return true;
}

// A path too long for its place, or for the area, is answered here without a DOS call. After the
// call AX is an error code or the new handle, and only carry tells which, so it is tested before
// AX is used.
Opened Client::open(std::string_view path, uint8_t access) {
  if (path.size() >= kPathBytes || !put_text(kPathAt, path)) return {error::kPathNotFound, 0};
  Cpu cpu = registers(function::kOpen, access);
  cpu.dx = at(kPathAt).offset;
  const Cpu result = call(cpu);
  return result.carry ? Opened{result.ax, 0} : Opened{error::kNone, result.ax};
}

Opened Client::create(std::string_view path, uint16_t attributes) {
  if (path.size() >= kPathBytes || !put_text(kPathAt, path)) return {error::kPathNotFound, 0};
  Cpu cpu = registers(function::kCreate);
  cpu.cx = attributes;
  cpu.dx = at(kPathAt).offset;
  const Cpu result = call(cpu);
  return result.carry ? Opened{result.ax, 0} : Opened{error::kNone, result.ax};
}

uint16_t Client::close(uint16_t handle) {
  Cpu cpu = registers(function::kClose);
  cpu.bx = handle;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

uint16_t Client::abandon(uint16_t handle) {
  Cpu cpu = registers(function::kExtended, function::kAbandon);
  cpu.bx = handle;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

// DS:DX is the caller's own buffer, so the data does not pass through the area and its size does
// not limit count. The number moved comes back in AX and can be less than count, as at the end of
// a file.
Moved Client::read(uint16_t handle, FarPointer buffer, uint16_t count) {
  Cpu cpu = registers(function::kRead);
  cpu.bx = handle;
  cpu.cx = count;
  cpu.ds = buffer.segment;
  cpu.dx = buffer.offset;
  const Cpu result = call(cpu);
  return result.carry ? Moved{result.ax, 0} : Moved{error::kNone, result.ax};
}

// By DOS's convention a count of 0 sets the file's length to the current position instead of
// writing nothing.
Moved Client::write(uint16_t handle, FarPointer data, uint16_t count) {
  Cpu cpu = registers(function::kWrite);
  cpu.bx = handle;
  cpu.cx = count;
  cpu.ds = data.segment;
  cpu.dx = data.offset;
  const Cpu result = call(cpu);
  return result.carry ? Moved{result.ax, 0} : Moved{error::kNone, result.ax};
}

// The signed offset is split into CX:DX as two's complement: -2 becomes CX = 0xFFFF and DX =
// 0xFFFE. The new position returns in DX:AX, so DX = 1 and AX = 0x0200 give 0x10200.
Position Client::seek(uint16_t handle, int32_t offset, uint8_t origin) {
  Cpu cpu = registers(function::kSeek, origin);
  cpu.bx = handle;
  cpu.cx = uint16_t(uint32_t(offset) >> 16);
  cpu.dx = low_word(uint32_t(offset));
  const Cpu result = call(cpu);
  if (result.carry) return {result.ax, 0};
  return {error::kNone, uint32_t(result.dx) << 16 | result.ax};
}

WidePosition Client::seek_wide(uint16_t handle, int64_t offset, uint8_t origin) {
  const FarPointer field = at(kWideAt);
  if (kWideAt + 8 > area_.bytes) return {error::kInsufficientMemory, 0};
  // Lowest byte first. The unsigned cast makes the shift of a negative offset plain bit movement.
  for (uint16_t i = 0; i < 8; ++i)
    machine_.write_byte(field.segment, uint16_t(field.offset + i), uint8_t(uint64_t(offset) >> (8 * i)));
  Cpu cpu = registers(function::kExtended, function::kSeekWide);
  cpu.bx = handle;
  cpu.cx = origin;
  cpu.dx = field.offset;
  const Cpu result = call(cpu);
  if (result.carry) return {result.ax, 0};
  // The answer is read from the same 8 bytes that carried the offset. Going from the highest byte
  // down, each step shifts the earlier ones up, which undoes the order they are stored in.
  uint64_t position = 0;
  for (int i = 7; i >= 0; --i) position = position << 8 | machine_.read_byte(field.segment, uint16_t(field.offset + i));
  return {error::kNone, position};
}

// Both paths must be in memory at once, so the second borrows the tail's place. Success of the
// call is not yet a match: only AX = 1 means the same file.
Sameness Client::same_file(std::string_view first, std::string_view second) {
  if (first.size() >= kPathBytes || second.size() >= kPathBytes || !put_text(kPathAt, first) ||
      !put_text(kSecondPathAt, second)) {
    return {error::kPathNotFound, false};
  }
  Cpu cpu = registers(function::kExtended, function::kSameFile);
  cpu.dx = at(kPathAt).offset;
  cpu.di = at(kSecondPathAt).offset;
  const Cpu result = call(cpu);
  if (result.carry) return {result.ax, false};
  return {error::kNone, result.ax == 1};
}

DeviceInformation Client::device_information(uint16_t handle) {
  Cpu cpu = registers(function::kDeviceControl, function::kDeviceInformation);
  cpu.bx = handle;
  const Cpu result = call(cpu);
  return result.carry ? DeviceInformation{result.ax, 0} : DeviceInformation{error::kNone, result.dx};
}

Opened Client::duplicate(uint16_t handle) {
  Cpu cpu = registers(function::kDuplicate);
  cpu.bx = handle;
  const Cpu result = call(cpu);
  return result.carry ? Opened{result.ax, 0} : Opened{error::kNone, result.ax};
}

// The caller picks the handle number here, while duplicate() takes the one DOS chooses. DOS closes
// target first if it is open.
uint16_t Client::force_duplicate(uint16_t source, uint16_t target) {
  Cpu cpu = registers(function::kForceDuplicate);
  cpu.bx = source;
  cpu.cx = target;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

Stamp Client::date_time(uint16_t handle) {
  Cpu cpu = registers(function::kDateTime, function::kGet);
  cpu.bx = handle;
  const Cpu result = call(cpu);
  if (result.carry) return {result.ax, 0, 0};
  return {error::kNone, result.cx, result.dx};
}

uint16_t Client::set_date_time(uint16_t handle, uint16_t time, uint16_t date) {
  Cpu cpu = registers(function::kDateTime, function::kSet);
  cpu.bx = handle;
  cpu.cx = time;
  cpu.dx = date;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

uint16_t Client::delete_file(std::string_view path) {
  if (path.size() >= kPathBytes || !put_text(kPathAt, path)) return error::kPathNotFound;
  Cpu cpu = registers(function::kDelete);
  cpu.dx = at(kPathAt).offset;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

// Must run straight after a find call, while the transfer area still holds that entry. On failure
// the area is not read and only the error is set.
Found Client::found_entry(const Cpu& result) {
  Found found;
  if (result.carry) {
    found.error = result.ax;
    return found;
  }
  const FarPointer dta = at(kDtaAt);
  const auto byte = [&](size_t offset) { return machine_.read_byte(dta.segment, uint16_t(dta.offset + offset)); };
  const auto word = [&](size_t offset) { return machine_.read_word(dta.segment, uint16_t(dta.offset + offset)); };
  found.attributes = byte(kDtaAttribute);
  found.time = word(kDtaTime);
  found.date = word(kDtaDate);
  // Two words, the low one first: 0x2345 and then 0x0001 make 0x12345.
  found.size = uint32_t(word(kDtaSize)) | uint32_t(word(kDtaSize + 2)) << 16;
  // 12 characters hold a full 8.3 name: 8, the dot and 3.
  found.name = read_far_string(machine_, dta.segment, uint16_t(dta.offset + kDtaName), 12);
  return found;
}

// The transfer area is set before the search because DOS writes the entry wherever it points at
// that moment. There is one such place per area, so a new search replaces the entry of the one
// before.
Found Client::find_first(std::string_view pattern, uint16_t attributes) {
  if (pattern.size() >= kPathBytes || !put_text(kPathAt, pattern)) return {error::kPathNotFound};
  Cpu set_area = registers(function::kSetTransferArea);
  set_area.dx = at(kDtaAt).offset;
  call(set_area);
  Cpu cpu = registers(function::kFindFirst);
  cpu.cx = attributes;
  cpu.dx = at(kPathAt).offset;
  return found_entry(call(cpu));
}

// Sets the transfer area again, since other code may have moved it since find_first, and DOS
// carries the search on from what it left there.
Found Client::find_next() {
  Cpu set_area = registers(function::kSetTransferArea);
  set_area.dx = at(kDtaAt).offset;
  call(set_area);
  return found_entry(call(registers(function::kFindNext)));
}

uint16_t Client::exec(std::string_view program, std::string_view tail, uint16_t environment_segment) {
  if (program.size() >= kPathBytes || !put_text(kPathAt, program)) return error::kPathNotFound;
  // Length byte, the text, the CR: a tail longer than the length byte can say still ends at its CR.
  if (kTailAt + tail.size() + 2 > area_.bytes) return error::kInsufficientMemory;
  const FarPointer tail_place = at(kTailAt);
  // The length byte stops at 255: a tail of 300 characters stores 255, then all 300 and the CR. An
  // empty tail is a 0 followed by the CR.
  machine_.write_byte(tail_place.segment, tail_place.offset, uint8_t(std::min<size_t>(tail.size(), 0xFF)));
  for (size_t i = 0; i < tail.size(); ++i) {
    machine_.write_byte(tail_place.segment, uint16_t(tail_place.offset + 1 + i), uint8_t(tail[i]));
  }
  machine_.write_byte(tail_place.segment, uint16_t(tail_place.offset + 1 + tail.size()), '\r');

  // Drive 0 and a blank name: the form of no name at all.
  const FarPointer fcb = at(kFcbAt);
  // Byte 0 is the drive and bytes 1 to 11 are the name and extension, filled with spaces; the rest
  // is zero.
  for (uint16_t i = 0; i < kFcbBytes; ++i)
    machine_.write_byte(fcb.segment, uint16_t(fcb.offset + i), i >= 1 && i <= 11 ? ' ' : 0);
  const FarPointer block = at(kExecBlockAt);
  const auto put_word = [&](uint16_t offset, uint16_t value) {
    machine_.write_word(block.segment, uint16_t(block.offset + offset), value);
  };
  // Far pointers go in offset first, then segment. Both FCB pointers name the same block.
  put_word(0, environment_segment);
  put_word(2, tail_place.offset);
  put_word(4, tail_place.segment);
  put_word(6, fcb.offset);
  put_word(8, fcb.segment);
  put_word(10, fcb.offset);
  put_word(12, fcb.segment);

  // DS:DX is the program's path and ES:BX the block, so everything above must be written before
  // the call.
  Cpu cpu = registers(function::kExec, function::kLoadAndExecute);
  cpu.dx = at(kPathAt).offset;
  cpu.es = block.segment;
  cpu.bx = block.offset;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

// AX is returned whole: by DOS's convention AL is the child's code and AH tells how it ended.
uint16_t Client::child_return_code() { return call(registers(function::kChildReturnCode)).ax; }

// DOS counts drives from 0 for A here, but current_directory takes 0 for the current drive and 1
// for A.
uint8_t Client::select_drive(uint8_t drive) {
  Cpu cpu = registers(function::kSelectDrive);
  cpu.set_dl(drive);
  return call(cpu).al();
}

uint8_t Client::current_drive() { return call(registers(function::kCurrentDrive)).al(); }

// The answer overwrites the path place. On failure text keeps its old value.
uint16_t Client::current_directory(uint8_t drive, std::string& text) {
  if (kPathAt + kDirectoryBytes > area_.bytes) return error::kInsufficientMemory;
  Cpu cpu = registers(function::kCurrentDirectory);
  cpu.set_dl(drive);
  cpu.si = at(kPathAt).offset;
  const Cpu result = call(cpu);
  if (result.carry) return result.ax;
  // Reads at the SI that was asked with, not the one that came back; 63 characters leave room for
  // the zero.
  text = read_far_string(machine_, area_.start.segment, cpu.si, kDirectoryBytes - 1);
  return error::kNone;
}

uint16_t Client::change_directory(std::string_view path) {
  if (path.size() >= kPathBytes || !put_text(kPathAt, path)) return error::kPathNotFound;
  Cpu cpu = registers(function::kChangeDirectory);
  cpu.dx = at(kPathAt).offset;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

// On failure BX is the size of the largest block DOS could give, in paragraphs, and is passed on
// so the caller can ask again for less.
Block Client::allocate(uint16_t paragraphs) {
  Cpu cpu = registers(function::kAllocate);
  cpu.bx = paragraphs;
  const Cpu result = call(cpu);
  if (result.carry) return {result.ax, 0, result.bx};
  return {error::kNone, result.ax, 0};
}

uint16_t Client::free(uint16_t segment) {
  Cpu cpu = registers(function::kFree);
  cpu.es = segment;
  const Cpu result = call(cpu);
  return result.carry ? result.ax : error::kNone;
}

// A block is resized where it stands, so success returns the segment that was passed in. A refusal
// carries the largest possible size, as in allocate().
Block Client::resize(uint16_t segment, uint16_t paragraphs) {
  Cpu cpu = registers(function::kResize);
  cpu.es = segment;
  cpu.bx = paragraphs;
  const Cpu result = call(cpu);
  if (result.carry) return {result.ax, 0, result.bx};
  return {error::kNone, segment, 0};
}

uint16_t Client::program_prefix() { return call(registers(function::kProgramPrefix)).bx; }

void Client::terminate(uint8_t return_code) {
  call(registers(function::kTerminate, return_code));
  std::exit(return_code);  // DOS does not come back from 4Ch; this only keeps [[noreturn]]
}

uint8_t Client::read_character() { return call(registers(function::kReadCharacter)).al(); }

// DOS answers 0xFF in AL when a key waits and 0 when none does; the key stays unread for
// read_character().
bool Client::character_waiting() { return call(registers(function::kCharacterWaiting)).al() != 0; }

void Client::write_character(char c) {
  Cpu cpu = registers(function::kWriteCharacter);
  cpu.set_dl(uint8_t(c));
  call(cpu);
}

}  // namespace pc::dos
