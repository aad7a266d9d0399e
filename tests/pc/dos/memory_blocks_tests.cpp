/*
 * Checks how DOS hands out, frees and resizes memory in an arena of 524288 bytes. The tests mostly
 * go through calls 48h, 49h and 4Ah, each helper loading the registers and returning what DOS left
 * in them. Blocks taken within one test share an arena, so an expected segment depends on the
 * calls before it. The test of byte counts builds its own arenas instead.
 */
#include "pc/dos/memory_blocks.h"

#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;
// In 16-byte paragraphs: 32768 (0x8000), so kAll + 1 still fits the 16 bits of BX.
constexpr uint16_t kAll = 524288 / 16;

class MemoryBlocks : public DosTest {
 protected:
  pc::Cpu allocate(uint16_t paragraphs) {
    return call(0x48, [&](pc::Cpu& cpu) { cpu.bx = paragraphs; });
  }
  pc::Cpu free(uint16_t segment) {
    return call(0x49, [&](pc::Cpu& cpu) { cpu.es = segment; });
  }
  pc::Cpu resize(uint16_t segment, uint16_t paragraphs) {
    return call(0x4A, [&](pc::Cpu& cpu) {
      cpu.es = segment;
      cpu.bx = paragraphs;
    });
  }
};

TEST_F(MemoryBlocks, TheWholeArenaIs524288BytesAndNoMore) {
  const pc::Cpu too_much = allocate(kAll + 1);
  EXPECT_TRUE(too_much.carry);
  EXPECT_EQ(too_much.ax, error::kInsufficientMemory);
  EXPECT_EQ(too_much.bx, kAll);
  const pc::Cpu all = allocate(kAll);
  ASSERT_FALSE(all.carry);
  EXPECT_EQ(all.ax, pc::memory_map::kArenaFirstSegment);
  const pc::Cpu none_left = allocate(1);
  EXPECT_EQ(none_left.ax, error::kInsufficientMemory);
  EXPECT_EQ(none_left.bx, 0);
  EXPECT_FALSE(free(all.ax).carry);
  EXPECT_EQ(dos().memory.largest_free(), kAll);
}

// 0x10000 * 16 + 16 bytes are 0x10001 paragraphs, which cut to 16 bits would be 1 and succeed;
// 0xFFFFFFFF would wrap if rounded up to a paragraph in 32 bits.
TEST_F(MemoryBlocks, ByteRequestsBeyondTheArenaFailWithoutWrapping) {
  const struct {
    uint32_t bytes;
    uint16_t error;
  } cases[] = {{524288, 0},
               {524289, error::kInsufficientMemory},
               {0x10000u * 16 + 16, error::kInsufficientMemory},
               {0xFFFFFFFFu, error::kInsufficientMemory},
               {1, 0}};
  for (const auto& c : cases) {
    // A new arena for each case: the first case takes everything and would leave nothing for the
    // last.
    pc::dos::MemoryArena arena(pc::MachineConfig{});
    const pc::dos::BlockResult result = arena.allocate_bytes(c.bytes);
    EXPECT_EQ(result.error, c.error) << c.bytes;
    if (result.error) {
      EXPECT_EQ(result.largest, kAll) << c.bytes;
    }
  }
}

TEST_F(MemoryBlocks, FreedHolesAreReusedAndTheLargestBlockIsReported) {
  const uint16_t a = allocate(0x1000).ax;
  const uint16_t b = allocate(0x2000).ax;
  const uint16_t c = allocate(0x1000).ax;
  EXPECT_EQ(b, a + 0x1000);
  EXPECT_EQ(c, b + 0x2000);
  EXPECT_FALSE(free(b).carry);
  // Free: 0x2000 between a and c, 0x4000 after c.
  const pc::Cpu refused = allocate(0x5000);
  // 0x6000 paragraphs are free in all, but a block must be contiguous.
  EXPECT_EQ(refused.bx, 0x4000);
  EXPECT_EQ(allocate(0x1800).ax, b);  // first fit
  EXPECT_EQ(free(b + 1).ax, error::kInvalidMemoryBlock);
  EXPECT_EQ(free(b).carry, false);
  EXPECT_EQ(free(b).ax, error::kInvalidMemoryBlock);
}

TEST_F(MemoryBlocks, ResizeGrowsIntoFreeSpaceAndReportsTheMostPossible) {
  const uint16_t a = allocate(0x100).ax;
  const uint16_t b = allocate(0x100).ax;
  EXPECT_FALSE(free(b).carry);
  const uint16_t c = allocate(0x100).ax;  // reuses b's place
  EXPECT_EQ(c, b);
  const pc::Cpu refused = resize(a, 0x180);
  EXPECT_TRUE(refused.carry);
  EXPECT_EQ(refused.ax, error::kInsufficientMemory);
  // c begins right behind a, so a can have no more than the 0x100 it holds.
  EXPECT_EQ(refused.bx, 0x100);
  EXPECT_FALSE(resize(c, kAll - 0x100).carry);  // grows to the end of the arena
  EXPECT_EQ(resize(c, kAll - 0xFF).bx, kAll - 0x100);
  EXPECT_FALSE(resize(a, 0x10).carry);
  EXPECT_EQ(allocate(0xF0).ax, a + 0x10);
  EXPECT_EQ(resize(0x5000, 1).ax, error::kInvalidMemoryBlock);
  // The program's own memory lies outside the arena: shrinking it is allowed and harmless.
  for (const uint16_t own : {pc::memory_map::kDataSegment, pc::memory_map::kArenaEndSegment}) {
    EXPECT_FALSE(resize(own, 0x100).carry) << own;
    EXPECT_FALSE(free(own).carry) << own;
  }
  // a, the block of 0xF0 and c fill the arena: 0x10 + 0xF0 + 0x7F00 = 0x8000. The calls on the
  // program's own segments added and removed none.
  EXPECT_EQ(dos().memory.block_count(), 3);
}

}  // namespace
