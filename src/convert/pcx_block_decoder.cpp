#include "convert/pcx_block_decoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "convert/simd.h"
#include "convert/unrolled.h"

namespace convert {

namespace {

constexpr uint64_t kEvenBits = 0x5555555555555555ULL;
constexpr uint64_t kByteHighBits = 0x8080808080808080ULL;

uint64_t load_word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  return word;
}

// Bit i set when bytes[i] (i = 0 to 7) is 0xC0 or more: a count byte unless it is a value byte.
uint64_t count_candidates8(const uint8_t* bytes) {
  uint64_t word = load_word(bytes);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  uint64_t high = word & (word << 1) & kByteHighBits;  // bit 7 and bit 6 of each byte
  return ((high >> 7) * 0x0102040810204080ULL) >> 56;
}

// Bit i set for every byte of bytes[0, 64) that is 0xC0 or more.
[[gnu::always_inline]] inline uint64_t count_candidates_portable(const uint8_t* bytes) {
  uint64_t mask = 0;
  for (int word = 0; word < 8; ++word) mask |= count_candidates8(bytes + 8 * word) << (8 * word);
  return mask;
}

#if CONVERT_SSE2
// Bits 7 and 6 of each byte meet at bit 7 after adding the byte to itself.
[[gnu::always_inline]] inline uint64_t count_candidates_sse2(const uint8_t* bytes) {
  auto high16 = [bytes](size_t at) -> uint64_t {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return uint32_t(_mm_movemask_epi8(_mm_and_si128(chunk, _mm_add_epi8(chunk, chunk))));
  };
  return high16(0) | high16(16) << 16 | high16(32) << 32 | high16(48) << 48;
}
#endif

// The count bytes among 64 bytes that begin at a token start: in a stretch of bytes of 0xC0 or
// more, the first is a count byte, the next its value, and so on alternately.
[[gnu::always_inline]] inline uint64_t count_bytes(uint64_t candidates) {
  uint64_t starts = candidates & ~(candidates << 1);
  // Adding a stretch's first bit clears the stretch: what is cleared is the stretch.
  uint64_t from_even = candidates & ~(candidates + (starts & kEvenBits));
  uint64_t from_odd = candidates & ~(candidates + (starts & ~kEvenBits));
  return (from_even & kEvenBits) | (from_odd & ~kEvenBits);
}

void store_word(uint8_t* out, uint64_t word) { std::memcpy(out, &word, 8); }

// A run one token at a time: one word of its value stored whatever the count (0 to 63), and for a
// count over 8 the rest of 64 bytes without a loop. Escapes and runs of 2 take the one store.
[[gnu::always_inline]] inline uint8_t* fill_run(uint8_t* out, uint8_t count_byte, uint8_t value) {
  size_t count = count_byte & 0x3F;
  uint64_t pattern = 0x0101010101010101ULL * value;
  store_word(out, pattern);
  if (count > 8) unrolled<7>([&](auto k) { store_word(out + 8 + 8 * k, pattern); });
  return out + count;
}

// A run in the packing forms, where escapes and runs of 2 are packed: 64 bytes of its value
// whatever the count, without a branch on it.
[[gnu::always_inline]] inline uint8_t* fill_whole_run(uint8_t* out, uint8_t count_byte, uint8_t value) {
  uint64_t pattern = 0x0101010101010101ULL * value;
  unrolled<8>([&](auto k) { store_word(out + 8 * k, pattern); });
  return out + (count_byte & 0x3F);
}

// The rest of a literal stretch longer than 16 bytes; the first 16 are copied already.
[[gnu::noinline]] void copy_literals_rest(uint8_t* out, const uint8_t* in, size_t count) {
  for (size_t done = 16; done < count; done += 16) std::memcpy(out + done, in + done, 16);
}

[[gnu::always_inline]] inline void copy_literals(uint8_t* out, const uint8_t* in, size_t count) {
  std::memcpy(out, in, 16);
  if (count > 16) copy_literals_rest(out, in, count);
}

// The count bytes of a block (from its candidates) that begins at a token start, or one byte after
// it when skipped is 1: that byte is the value of the last block's final count byte. Both readings
// are worked out and one is chosen without a branch, so that no block waits for the one before it.
[[gnu::always_inline]] inline uint64_t count_bytes(uint64_t candidates, uint64_t skipped) {
  uint64_t from_start = count_bytes(candidates), from_next = count_bytes(candidates & ~uint64_t(1));
  return from_start ^ ((from_start ^ from_next) & (0 - skipped));
}

// One token at a time from byte first: the literals before each count byte as one 16-byte copy,
// then its run.
[[gnu::always_inline]] inline PcxBlockProgress decode_tokens(const uint8_t* block, uint64_t counts, size_t first,
                                                             uint8_t* out) {
  uint8_t* start = out;
  size_t literal_start = first;
  while (counts != 0) {
    size_t at = size_t(std::countr_zero(counts));
    counts &= counts - 1;
    size_t literals = at - literal_start;
    copy_literals(out, block + literal_start, literals);
    out = fill_run(out + literals, block[at], block[at + 1]);
    literal_start = at + 2;
  }
  if (literal_start < 64) {
    copy_literals(out, block + literal_start, 64 - literal_start);
    out += 64 - literal_start;
    literal_start = 64;
  }
  return {literal_start, size_t(out - start)};
}

template <uint64_t (*count_candidates)(const uint8_t*)>
[[gnu::always_inline]] inline PcxBlockProgress decode_tokens(const uint8_t* block, uint64_t skipped, uint8_t* out) {
  return decode_tokens(block, count_bytes(count_candidates(block), skipped), skipped, out);
}

// The loops over blocks, spelled out in each path so that its block decode (block, skipped, out)
// stays in line. Each block begins at a token start, where the last one ended (used: 64, or 65 when
// it took the next block's first byte as a value).
#define CONVERT_DECODE_BLOCKS(decode_block)                                                             \
  PcxBlockProgress progress{0, 0};                                                                      \
  while (in_size - progress.used >= kPcxBlockInput && out_size - progress.written >= kPcxBlockOutput) { \
    PcxBlockProgress block = decode_block(in + progress.used, 0, out + progress.written);               \
    progress.used += block.used;                                                                        \
    progress.written += block.written;                                                                  \
  }                                                                                                     \
  return progress

// Blocks 64 bytes apart instead, the first byte skipped after a block that took it: for the forms
// whose blocks take fewer steps than the wait for the last one's end (the load of the next block).
#define CONVERT_DECODE_SPACED_BLOCKS(decode_block)                                  \
  size_t at = 0, written = 0;                                                       \
  uint64_t skipped = 0;                                                             \
  while (in_size - at >= kPcxBlockInput && out_size - written >= kPcxBlockOutput) { \
    PcxBlockProgress block = decode_block(in + at, skipped, out + written);         \
    written += block.written;                                                       \
    skipped = block.used - 64;                                                      \
    at += 64;                                                                       \
  }                                                                                 \
  return PcxBlockProgress { at + skipped, written }

PcxBlockProgress block_portable(const uint8_t* in, uint8_t* out) {
  return decode_tokens<count_candidates_portable>(in, 0, out);
}

PcxBlockProgress blocks_portable(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  CONVERT_DECODE_BLOCKS(decode_tokens<count_candidates_portable>);
}

#if CONVERT_SSE2
PcxBlockProgress block_sse2(const uint8_t* in, uint8_t* out) {
  return decode_tokens<count_candidates_sse2>(in, 0, out);
}

PcxBlockProgress blocks_sse2(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  CONVERT_DECODE_BLOCKS(decode_tokens<count_candidates_sse2>);
}
#endif

#if CONVERT_SSSE3_DISPATCH
// Dense pages are mostly literals, escapes (a count of 1) and runs of 2: an escape only drops its
// count byte and a run of 2 is its value byte twice, so all three are left-packed sixteen input
// bytes at a time with pshufb. Only the other runs are decoded one by one.
#define CONVERT_SSSE3 gnu::target("ssse3,popcnt")

// For each mask of eight bytes, the places of its set bits in order: a pshufb control that brings
// the bytes kept to the front. The high half's places are 8 further on.
constexpr auto pack_shuffles(uint64_t offset) {
  std::array<uint64_t, 256> table{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    int kept = 0;
    for (uint32_t bit = 0; bit < 8; ++bit) {
      if (mask >> bit & 1) table[mask] |= (bit + offset) << (8 * kept++);
    }
  }
  return table;
}
constexpr std::array<uint64_t, 256> kPackLow = pack_shuffles(0), kPackHigh = pack_shuffles(8);

// The bytes of data whose bit is set in kept, to out; each half is one 8-byte store, so the stores
// reach 16 bytes past out at most.
[[CONVERT_SSSE3, gnu::always_inline]] inline uint8_t* pack16(__m128i data, uint32_t kept, uint8_t* out) {
  __m128i low = _mm_cvtsi64_si128(int64_t(kPackLow[kept & 0xFF]));
  __m128i high = _mm_cvtsi64_si128(int64_t(kPackHigh[kept >> 8 & 0xFF]));
  __m128i packed = _mm_shuffle_epi8(data, _mm_unpacklo_epi64(low, high));
  size_t low_kept = size_t(std::popcount(kept & 0xFF));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), packed);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out + low_kept), _mm_unpackhi_epi64(packed, packed));
  return out + low_kept + size_t(std::popcount(kept >> 8 & 0xFF));
}

// Byte i all ones when bit i of bits is set.
[[CONVERT_SSSE3, gnu::always_inline]] inline __m128i byte_mask(uint32_t bits) {
  const __m128i halves = _mm_set_epi8(1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m128i select = _mm_set1_epi64x(int64_t(0x8040201008040201ULL));
  __m128i spread = _mm_shuffle_epi8(_mm_cvtsi32_si128(int(bits)), halves);
  return _mm_cmpeq_epi8(_mm_and_si128(spread, select), select);
}

[[CONVERT_SSSE3, gnu::always_inline]] inline PcxBlockProgress decode_packed(const uint8_t* block, uint64_t skipped,
                                                                            uint8_t* out) {
  __m128i chunks[5];  // the fifth holds the value byte after the block
  uint64_t candidates = 0, ones_or_twos = 0;
#pragma GCC unroll 5
  for (int part = 0; part < 5; ++part)
    chunks[part] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + 16 * part));
#pragma GCC unroll 4
  for (int part = 0; part < 4; ++part) {
    __m128i chunk = chunks[part];
    // Bits 7 and 6 of each byte meet at bit 7 after adding the byte to itself.
    __m128i high = _mm_and_si128(chunk, _mm_add_epi8(chunk, chunk));
    candidates |= uint64_t(uint32_t(_mm_movemask_epi8(high))) << (16 * part);
    __m128i above = _mm_sub_epi8(chunk, _mm_set1_epi8(char(0xC1)));  // 0 or 1 for 0xC1 and 0xC2
    __m128i small = _mm_cmpeq_epi8(_mm_min_epu8(above, _mm_set1_epi8(1)), above);
    ones_or_twos |= uint64_t(uint32_t(_mm_movemask_epi8(small))) << (16 * part);
  }
  uint64_t counts = count_bytes(candidates, skipped);
  // A count byte at the end has its value past the block: it is decoded as a run.
  uint64_t runs = counts & ~(ones_or_twos & ~(uint64_t(1) << 63));
  // Blocks mostly of other runs (blank stretches) go faster one token at a time.
  if (2 * std::popcount(runs) > std::popcount(counts)) return decode_tokens(block, counts, skipped, out);
  uint64_t kept = ~counts & ~(runs << 1) & ~skipped;  // literals and escaped values
  uint64_t twos_candidates = counts & ~runs;
  uint8_t* start = out;
#pragma GCC unroll 4
  for (int part = 0; part < 4; ++part) {
    // A run of 2 is its value twice: its count byte takes the value from the byte after it.
    __m128i is_two = _mm_cmpeq_epi8(chunks[part], _mm_set1_epi8(char(0xC2)));
    uint32_t twos = uint32_t(_mm_movemask_epi8(is_two)) & uint32_t(twos_candidates >> (16 * part));
    __m128i next = _mm_alignr_epi8(chunks[part + 1], chunks[part], 1);
    __m128i take_next = byte_mask(twos);
    __m128i data = _mm_or_si128(_mm_and_si128(take_next, next), _mm_andnot_si128(take_next, chunks[part]));
    uint32_t part_kept = (uint32_t(kept >> (16 * part)) & 0xFFFF) | twos;
    uint32_t part_runs = uint32_t(runs >> (16 * part)) & 0xFFFF;
    while (part_runs != 0) {
      uint32_t at = uint32_t(std::countr_zero(part_runs));
      part_runs &= part_runs - 1;
      uint32_t before = part_kept & ((1u << at) - 1);
      if (before != 0) out = pack16(data, before, out);
      part_kept ^= before;
      const uint8_t* token = block + 16 * part + at;
      out = fill_whole_run(out, token[0], token[1]);
    }
    out = pack16(data, part_kept, out);
  }
  return {64 + size_t(runs >> 63), size_t(out - start)};
}

[[CONVERT_SSSE3]] PcxBlockProgress block_ssse3(const uint8_t* in, uint8_t* out) { return decode_packed(in, 0, out); }

[[CONVERT_SSSE3]] PcxBlockProgress blocks_ssse3(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  CONVERT_DECODE_BLOCKS(decode_packed);
}
#endif

#if CONVERT_AVX512_DISPATCH
// The whole block at once: the bytes kept (literals, the values of escapes and runs of 2, and a run
// of 2's count byte turned into its value) are packed under a mask with one instruction between the
// other runs, which are filled one by one. Blank stretches (mostly such runs) go token by token.
[[CONVERT_AVX512, gnu::always_inline]] inline PcxBlockProgress decode_packed_avx512(const uint8_t* block,
                                                                                    uint64_t skipped, uint8_t* out) {
  __m512i chunk = _mm512_loadu_si512(block);
  __m512i next = _mm512_loadu_si512(block + 1);
  uint64_t counts = count_bytes(_mm512_cmpge_epu8_mask(chunk, _mm512_set1_epi8(char(0xC0))), skipped);
  // A run of 2's count byte, and an escape's at the end of the block (its value is past the
  // block), take the value from the byte after them and are kept.
  uint64_t last = uint64_t(1) << 63;
  uint64_t twos = _mm512_mask_cmpeq_epi8_mask(counts & ~last, chunk, _mm512_set1_epi8(char(0xC2)));
  uint64_t escapes = _mm512_mask_cmpeq_epi8_mask(counts, chunk, _mm512_set1_epi8(char(0xC1)));
  uint64_t runs = counts & ~twos & ~escapes;
  uint64_t take_next = twos | (escapes & last);
  __m512i data = _mm512_mask_mov_epi8(chunk, take_next, next);
  uint64_t kept = (~counts | take_next) & ~(runs << 1) & ~skipped;
  uint8_t* start = out;
  while (runs != 0) {
    uint32_t at = uint32_t(std::countr_zero(runs));
    runs &= runs - 1;
    uint64_t before = kept & ((uint64_t(1) << at) - 1);
    if (before != 0) {  // runs one after another are blank stretches
      kept ^= before;
      _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(before, data));
      out += std::popcount(before);
    }
    out = fill_whole_run(out, block[at], block[at + 1]);
  }
  _mm512_storeu_si512(out, _mm512_maskz_compress_epi8(kept, data));
  return {64 + size_t(counts >> 63), size_t(out - start) + size_t(std::popcount(kept))};
}

[[CONVERT_AVX512]] PcxBlockProgress block_avx512(const uint8_t* in, uint8_t* out) {
  return decode_packed_avx512(in, 0, out);
}

[[CONVERT_AVX512]] PcxBlockProgress blocks_avx512(const uint8_t* in, size_t in_size, uint8_t* out, size_t out_size) {
  CONVERT_DECODE_SPACED_BLOCKS(decode_packed_avx512);
}
#endif

PathList<PcxBlockPath, 4> available_paths() {
  PathList<PcxBlockPath, 4> list;
  list.add({"portable", blocks_portable, block_portable});
#if CONVERT_SSE2
  list.add({"sse2", blocks_sse2, block_sse2});
#endif
#if CONVERT_SSSE3_DISPATCH
  if (cpu_runs_ssse3_forms()) list.add({"ssse3", blocks_ssse3, block_ssse3});
#endif
#if CONVERT_AVX512_DISPATCH
  if (cpu_runs_avx512_forms()) list.add({"avx512", blocks_avx512, block_avx512});
#endif
  return list;
}

}  // namespace

std::span<const PcxBlockPath> pcx_block_paths() {
  static const PathList<PcxBlockPath, 4> list = available_paths();
  return list.all();
}

const PcxBlockPath& pcx_block_path() { return pcx_block_paths().back(); }

}  // namespace convert
