/*
 * Copies a register block into the emulated CPU, raises the interrupt on the current machine and
 * copies the registers back, with the carry flag deciding the return code. Buffers for such calls
 * come from DataScratch, which moves one shared top offset up when made and back when destroyed,
 * so scratches must end in the reverse order of their making.
 */
#include "textui/int_call.h"

#include <cstring>

#include "pc/machine.h"
#include "pc/memory_map.h"

namespace textui {

namespace {

void load(pc::Cpu& cpu, const RegBlock& in) {
  cpu.ax = uint16_t(((in.ah & 0xFF) << 8) | (in.al & 0xFF));
  cpu.bx = uint16_t(((in.bh & 0xFF) << 8) | (in.bl & 0xFF));
  cpu.cx = uint16_t(((in.ch & 0xFF) << 8) | (in.cl & 0xFF));
  cpu.dx = uint16_t(((in.dh & 0xFF) << 8) | (in.dl & 0xFF));
  cpu.si = in.si;
  cpu.di = in.di;
  // A segment word of 0 keeps the register the program already had.
  if (in.es != 0) cpu.es = in.es;
  if (in.ds != 0) cpu.ds = in.ds;
}

void store(const pc::Cpu& cpu, RegBlock& out) {
  out = RegBlock{};
  out.ds = cpu.ds;
  out.es = cpu.es;
  out.si = cpu.si;
  out.di = cpu.di;
  out.ah = cpu.ah();
  out.al = cpu.al();
  out.bh = cpu.bh();
  out.bl = cpu.bl();
  out.ch = cpu.ch();
  out.cl = cpu.cl();
  out.dh = cpu.dh();
  out.dl = cpu.dl();
}

uint32_t scratch_top = DataScratch::kFirstOffset;

}  // namespace

int int_call(int interrupt_number, const RegBlock& in, RegBlock& out) {
  pc::Machine& machine = pc::current();
  pc::Cpu& cpu = machine.cpu();
  if (interrupt_number != 0) {
    load(cpu, in);
    // A service that never touches carry counts as successful only because the flag is cleared
    // here.
    cpu.carry = false;
    machine.raise(uint8_t(interrupt_number), cpu);
  }
  // The out-block may be the in-block, so everything was read from it before this.
  store(cpu, out);
  if (!cpu.carry) return 0;
  return cpu.ax == 0 ? 99 : cpu.ax;
}

DataScratch::DataScratch(size_t bytes) : requested_(bytes) {
  // A refused request leaves size_ at 0 and the top unmoved, so the destructor then has nothing to
  // give back. With the top at 0xFF00, 256 bytes still fit and 257 do not.
  if (bytes == 0 || bytes > kEndOffset - scratch_top) return;
  offset_ = uint16_t(scratch_top);
  size_ = bytes;
  scratch_top += uint32_t(bytes);
}

DataScratch::~DataScratch() {
  if (size_ != 0) scratch_top = offset_;
}

uint16_t DataScratch::segment() const { return size_ != 0 ? pc::memory_map::kDataSegment : 0; }

std::span<uint8_t> DataScratch::bytes() {
  if (size_ == 0) return {};
  return pc::current().far_span(pc::memory_map::kDataSegment, offset_, uint32_t(size_));
}

bool DataScratch::put_string(const char* text) {
  std::span<uint8_t> room = bytes();
  if (room.empty()) return false;
  const size_t length = std::strlen(text);
  // One byte is held for the NUL: 8 bytes of room take 7 characters.
  const size_t copied = length < room.size() ? length : room.size() - 1;
  std::memcpy(room.data(), text, copied);
  room[copied] = 0;
  return copied == length;
}

}  // namespace textui
