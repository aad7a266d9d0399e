/*
 * Hands out, frees and resizes paragraph blocks for int 0x21, keeping only a map from each block's
 * start segment to its length. Free memory is not recorded: it is whatever lies between one
 * block's end and the next block's start, or the arena's end, so freed neighbours join without any
 * merging. The handlers at the bottom take their requests from CPU registers, call the arena held
 * in the machine's DOS state, and turn its BlockResult or error code back into registers.
 */
#include "pc/dos/memory_blocks.h"

#include <algorithm>

#include "pc/dos/errors.h"
#include "pc/dos/functions.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

constexpr uint16_t kFirst = memory_map::kArenaFirstSegment;
constexpr uint16_t kEnd = memory_map::kArenaEndSegment;

bool outside_arena(uint16_t segment) { return segment < kFirst || segment >= kEnd; }

}  // namespace

MemoryArena::MemoryArena(const MachineConfig&) {}

// The segment must start a block, since the lookup is not checked; resize makes sure of that
// first.
uint16_t MemoryArena::room_after(uint16_t segment) const {
  const auto block = blocks_.find(segment);
  const uint32_t end = uint32_t(block->first) + block->second;
  const auto next = std::next(block);
  return uint16_t((next == blocks_.end() ? kEnd : next->first) - end);
}

uint16_t MemoryArena::largest_free() const {
  uint32_t largest = 0;
  uint32_t start = kFirst;
  for (const auto& [segment, paragraphs] : blocks_) {
    largest = std::max(largest, uint32_t(segment) - start);
    start = uint32_t(segment) + paragraphs;
  }
  return uint16_t(std::max(largest, uint32_t(kEnd) - start));
}

uint32_t MemoryArena::free_total() const {
  uint32_t used = 0;
  for (const auto& block : blocks_) used += block.second;
  return kArenaParagraphs - used;
}

BlockResult MemoryArena::allocate(uint16_t paragraphs) {
  const uint16_t wanted = std::max<uint16_t>(paragraphs, 1);
  uint32_t start = kFirst;
  // Blocks come in address order, and one extra pass with block at the end tries the gap between
  // the last block and kEnd.
  for (auto block = blocks_.begin();; ++block) {
    const uint32_t end = block == blocks_.end() ? kEnd : block->first;
    if (end - start >= wanted) {
      blocks_.emplace(uint16_t(start), wanted);
      return {error::kNone, uint16_t(start), 0};
    }
    if (block == blocks_.end()) break;
    start = uint32_t(block->first) + block->second;
  }
  return {error::kInsufficientMemory, 0, largest_free()};
}

BlockResult MemoryArena::allocate_bytes(uint32_t bytes) {
  // Adding the remainder separately cannot overflow near 4 GB as bytes + 15 would; 17 bytes give 1
  // + 1 = 2 paragraphs.
  const uint32_t paragraphs = bytes / 16 + (bytes % 16 ? 1 : 0);
  // Must come before the narrowing: 0x100000 bytes are 0x10000 paragraphs, which would become 0 in
  // 16 bits and be granted as one.
  if (paragraphs > kArenaParagraphs) return {error::kInsufficientMemory, 0, largest_free()};
  return allocate(uint16_t(paragraphs));
}

uint16_t MemoryArena::free(uint16_t segment) {
  if (outside_arena(segment)) return error::kNone;
  if (blocks_.erase(segment) == 0) return error::kInvalidMemoryBlock;
  return error::kNone;
}

BlockResult MemoryArena::resize(uint16_t segment, uint16_t paragraphs) {
  if (outside_arena(segment)) return {error::kNone, segment, 0};
  const auto block = blocks_.find(segment);
  if (block == blocks_.end()) return {error::kInvalidMemoryBlock, 0, 0};
  const uint16_t wanted = std::max<uint16_t>(paragraphs, 1);
  // A block grows only in place. With 10 paragraphs held and 5 free behind them, a request for 20
  // fails reporting 15, and the block keeps its 10.
  const uint32_t most = uint32_t(block->second) + room_after(segment);
  if (wanted > most) return {error::kInsufficientMemory, 0, uint16_t(most)};
  block->second = wanted;
  return {error::kNone, segment, 0};
}

namespace {

MemoryArena& arena_of(Machine& machine) { return machine.dos().memory; }

// 48h allocate: BX = paragraphs; AX = segment, or error 8 with BX = the largest block.
void allocate_memory(Machine& machine, Cpu& cpu) {
  const BlockResult result = arena_of(machine).allocate(cpu.bx);
  if (result.error) {
    fail(cpu, result.error);
    cpu.bx = result.largest;
    return;
  }
  cpu.ax = result.segment;
  succeed(cpu);
}

// 49h free: ES = block.
void free_memory(Machine& machine, Cpu& cpu) {
  if (const uint16_t code = arena_of(machine).free(cpu.es)) {
    fail(cpu, code);
  } else {
    succeed(cpu);
  }
}

// 4Ah resize: ES = block, BX = paragraphs; error 8 with BX = the most it can have.
void resize_memory(Machine& machine, Cpu& cpu) {
  const BlockResult result = arena_of(machine).resize(cpu.es, cpu.bx);
  if (result.error) {
    fail(cpu, result.error);
    // Error 9 carries no size, so BX then keeps the caller's request.
    if (result.error == error::kInsufficientMemory) cpu.bx = result.largest;
    return;
  }
  succeed(cpu);
}

}  // namespace

void add_memory_services(FunctionTable& table) {
  table[function::kAllocate] = allocate_memory;
  table[function::kFree] = free_memory;
  table[function::kResize] = resize_memory;
}

}  // namespace pc::dos
