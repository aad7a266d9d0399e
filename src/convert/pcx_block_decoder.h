// The run-length decoder's inner loop over 64-byte blocks: a portable form and the forms this CPU
// can run, the fastest chosen once when first asked for.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

namespace convert {

// Input a block decode may read from its start: 64 bytes, a value byte after them, and the reach
// of the 16-byte loads.
inline constexpr size_t kPcxBlockInput = 64 + 1 + 16;
// Output room a block decode may write: every store reaches at most 64 bytes past the bytes
// decoded, which are at most 32 runs of 63 and 64 literals. Bytes past the decoded ones hold
// garbage until the next store, which always starts at the first byte not yet decoded.
inline constexpr size_t kPcxBlockOutput = 32 * 64 + 64 + 64;

struct PcxBlockProgress {
  size_t used;     // input bytes: whole blocks of 64, or 65 when a block ends with a count byte
  size_t written;  // image bytes decoded
};

struct PcxBlockPath {
  const char* name;
  // Blocks that begin at a token start, while in_size - used >= kPcxBlockInput and
  // out_size - written >= kPcxBlockOutput.
  PcxBlockProgress (*blocks)(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size);
  // One block into out, which has kPcxBlockOutput bytes of room; in has kPcxBlockInput bytes.
  PcxBlockProgress (*block)(const uint8_t* in, uint8_t* out);
};

// Every path this CPU runs, the portable one first; each decodes to the same bytes.
std::span<const PcxBlockPath> pcx_block_paths();
// The fastest of them.
const PcxBlockPath& pcx_block_path();

}  // namespace convert
