// DOS memory blocks (48h/49h/4Ah) carved from the arena of conventional memory, with the
// bookkeeping on the host side so every paragraph of the arena can be handed out.
#pragma once
#include <cstdint>
#include <map>

#include "pc/machine.h"
#include "pc/memory_map.h"

namespace pc::dos {

constexpr uint32_t kArenaParagraphs = uint32_t(memory_map::kArenaEndSegment - memory_map::kArenaFirstSegment);

struct BlockResult {
  uint16_t error = 0;    // 0, 8 (not enough memory) or 9 (not a block)
  uint16_t segment = 0;  // the block, when error is 0
  uint16_t largest = 0;  // on error 8: the most paragraphs the request could have had
};

class MemoryArena {
 public:
  explicit MemoryArena(const MachineConfig& config);

  // First fit. A request of 0 paragraphs takes one, so every block has its own segment.
  BlockResult allocate(uint16_t paragraphs);
  // Bytes rounded up to paragraphs; more than the arena fails with 8 and never wraps.
  BlockResult allocate_bytes(uint32_t bytes);
  // 9 for a segment of the arena that starts no block. Segments outside the arena are the
  // program's own memory (code, data, prefix, environment): freeing or resizing them
  // succeeds and changes nothing, so a program may shrink its block as it did under DOS.
  uint16_t free(uint16_t segment);
  BlockResult resize(uint16_t segment, uint16_t paragraphs);

  uint16_t largest_free() const;  // paragraphs
  uint32_t free_total() const;    // paragraphs
  int block_count() const { return int(blocks_.size()); }

 private:
  uint16_t room_after(uint16_t segment) const;  // free paragraphs from a block's end

  std::map<uint16_t, uint16_t> blocks_;  // segment -> paragraphs
};

}  // namespace pc::dos
