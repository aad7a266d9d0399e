// Raising a PC interrupt with a register image, as the programs' DOS code did.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "pc/registers.h"

namespace textui {

using pc::RegBlock;

// 0 when the service left carry clear; else its AX, or 99 when that AX is 0.
// Interrupt number 0 raises nothing and only stores the current registers.
int int_call(int interrupt_number, const RegBlock& in, RegBlock& out);

// Room in the program's data segment for a string or buffer handed to a service, since
// services see only emulated memory. Scratches nest like a stack and give their room back
// when they go; they use the top 4 KiB of the data segment and nothing else does.
class DataScratch {
 public:
  static constexpr uint16_t kFirstOffset = 0xF000;
  static constexpr uint32_t kEndOffset = 0x10000;

  explicit DataScratch(size_t bytes);
  ~DataScratch();
  DataScratch(const DataScratch&) = delete;
  DataScratch& operator=(const DataScratch&) = delete;

  // False when the scratch area had no room; segment and offset are then 0.
  bool ok() const { return size_ != 0 || requested_ == 0; }
  uint16_t segment() const;
  uint16_t offset() const { return offset_; }
  std::span<uint8_t> bytes();
  // Copies a NUL-terminated string in, cut to the room; false when it did not fit.
  bool put_string(const char* text);

 private:
  size_t requested_;
  uint16_t offset_ = 0;
  size_t size_ = 0;
};

}  // namespace textui
