#include "convert/pcx_line_encoder.h"

#include <array>
#include <bit>
#include <cstring>

#include "convert/pcx_encoder.h"
#include "convert/simd.h"

namespace convert {

namespace {

// Length of the run of equal bytes starting at line[0], at most limit.
[[gnu::always_inline]] inline size_t run_length(const uint8_t* line, size_t limit) {
  uint8_t value = line[0];
  size_t length = 1;
  // Eight bytes at a time: long runs of blank page are the common case.
  uint64_t pattern = 0x0101010101010101ULL * value;
  while (length + 8 <= limit) {
    uint64_t word;
    std::memcpy(&word, line + length, 8);
    if (word != pattern) break;
    length += 8;
  }
  while (length < limit && line[length] == value) ++length;
  return length;
}

constexpr uint64_t kLowBits = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;

// Byte k of the result has bit 7 set where byte k of word is 0 (exact up to the first such byte).
uint64_t zero_bytes(uint64_t word) { return (word - kLowBits) & ~word & kHighBits; }

constexpr uint64_t kByteIndexes = 0x0706050403020100ULL;
constexpr uint64_t kEscapeFill = 0xC1C1C1C1C1C1C1C1ULL;

// Byte k of the result: how many of bytes 0 to k of word are 0xC0 or more (need a 0xC1 before).
uint64_t escapes_through(uint64_t word) {
  uint64_t escapes = (word & (word << 1) & kHighBits) >> 7;
  return escapes * kLowBits;
}

// Eight bytes as singles, each alone, 0xC0 and above after a 0xC1; 8 to 16 bytes are stored.
// Without a branch on the values: 0xC1 fills the 16 bytes, then each byte goes where the escapes
// before it put it, and what is left between them are the escapes.
[[gnu::always_inline]] inline void emit_singles(uint64_t word, uint64_t escapes, uint8_t* out) {
  std::memcpy(out, &kEscapeFill, 8);
  std::memcpy(out + 8, &kEscapeFill, 8);
  uint64_t at = escapes + kByteIndexes;
  // Spelled out: constant shifts, where a loop is kept rolled at -O2 with shifts by a register.
  out[uint8_t(at)] = uint8_t(word);
  out[uint8_t(at >> 8)] = uint8_t(word >> 8);
  out[uint8_t(at >> 16)] = uint8_t(word >> 16);
  out[uint8_t(at >> 24)] = uint8_t(word >> 24);
  out[uint8_t(at >> 32)] = uint8_t(word >> 32);
  out[uint8_t(at >> 40)] = uint8_t(word >> 40);
  out[uint8_t(at >> 48)] = uint8_t(word >> 48);
  out[uint8_t(at >> 56)] = uint8_t(word >> 56);
}

// A byte unlike the next, after a 0xC1 when it is 0xC0 or more. Without a branch on the value:
// drawn lines mix bytes below and above 0xC0 at random.
[[gnu::always_inline]] inline uint8_t* emit_single(uint8_t value, uint8_t* out) {
  size_t escaped = value >= 0xC0;
  out[0] = 0xC1;
  out[escaped] = value;
  return out + 1 + escaped;
}

// Length of the run of equal bytes starting at run[0], at most limit, of which the first known
// are equal already. A run that reaches the limit (63, or the line end) is told by one word that
// ends there instead of a byte loop. Where a run stops inside a word it is found byte by byte:
// branches the CPU predicts, where a count from a bit mask would hold the next loads back.
[[gnu::always_inline]] inline size_t run_length_from(const uint8_t* run, size_t limit, size_t known) {
  uint8_t value = run[0];
  uint64_t pattern = kLowBits * value;
  uint64_t word;
  size_t length = known;
  while (length + 8 <= limit) {
    std::memcpy(&word, run + length, 8);
    if (word != pattern) break;
    length += 8;
  }
  if (length + 8 > limit && length < limit && limit >= 8) {
    std::memcpy(&word, run + limit - 8, 8);
    if (word == pattern) return limit;
  }
  while (length < limit && run[length] == value) ++length;
  return length;
}

// A run of 2 or more: its count byte, then its value.
[[gnu::always_inline]] inline uint8_t* emit_run(const uint8_t* bytes, size_t limit, uint8_t* out, size_t& run) {
  run = run_length(bytes, limit < kMaxRun ? limit : kMaxRun);
  out[0] = uint8_t(0xC0 + run);
  out[1] = bytes[0];
  return out + 2;
}

[[gnu::always_inline]] inline size_t encode_words(const uint8_t* bytes, size_t size, uint8_t* out) {
  uint8_t* start = out;
  size_t i = 0;
  while (i < size) {
    // Eight bytes at a time while nine remain: the singles before the first pair of equal
    // neighbours are emitted together (all eight are stored, the cursor moves past the singles
    // only), then that run. Stores stay within the 2 x size bytes the line may take.
    if constexpr (std::endian::native == std::endian::little) {
      while (i + 9 <= size) {
        uint64_t word, next;
        std::memcpy(&word, bytes + i, 8);
        std::memcpy(&next, bytes + i + 1, 8);
        uint64_t equal = zero_bytes(word ^ next);
        uint64_t escapes = escapes_through(word);
        if (equal == 0) {
          emit_singles(word, escapes, out);
          out += 8 + (escapes >> 56);
          i += 8;
          continue;
        }
        // The singles before the run stay; the stores past them are overwritten next.
        size_t singles = size_t(std::countr_zero(equal)) >> 3;
        if (singles == 1) {  // a drawn byte between blank runs: the common case of sparse lines
          out = emit_single(bytes[i], out);
          ++i;
        } else if (singles > 1) {
          emit_singles(word, escapes, out);
          out += singles + uint8_t(escapes >> (8 * singles - 8));
          i += singles;
        }
        size_t run;
        out = emit_run(bytes + i, size - i, out, run);
        i += run;
      }
      if (i >= size) break;
    }
    uint8_t value = bytes[i];
    // A byte unlike the next: the common case of a drawn line.
    if (i + 1 == size || bytes[i + 1] != value) {
      out = emit_single(value, out);
      ++i;
      continue;
    }
    size_t run;
    out = emit_run(bytes + i, size - i, out, run);
    i += run;
  }
  return size_t(out - start);
}

size_t encode_line_portable(std::span<const uint8_t> line, uint8_t* out) {
  return encode_words(line.data(), line.size(), out);
}

#if CONVERT_SSSE3_DISPATCH
// Dense lines are mostly singles, escaped singles and runs of 2. Sixteen bytes at a time, a block
// without a longer run and without a run across its end is expanded with pshufb: a run of 2 is
// its first byte turned into 0xC2 and its second kept, and every other byte of 0xC0 or more gets
// a 0xC1 before it. Other blocks emit their bytes up to the run that stops them, then that run.
#define CONVERT_SSSE3 gnu::target("ssse3,popcnt")

// For each mask of escaped bytes among eight, a pshufb control over the eight bytes (indexes 0 to
// 7) and a half of 0xC1 (index 8) that puts a 0xC1 before each escaped byte.
constexpr auto expand_shuffles() {
  std::array<std::array<uint8_t, 16>, 256> table{};
  for (uint32_t mask = 0; mask < 256; ++mask) {
    table[mask].fill(8);
    size_t at = 0;
    for (uint8_t bit = 0; bit < 8; ++bit) {
      if (mask >> bit & 1) table[mask][at++] = 8;
      table[mask][at++] = bit;
    }
  }
  return table;
}
alignas(16) constexpr std::array<std::array<uint8_t, 16>, 256> kExpandShuffles = expand_shuffles();

// Eight bytes (the low half of bytes_and_fill, 0xC1 in its high half) with their escapes: one
// 16-byte store, 8 to 16 bytes kept.
[[CONVERT_SSSE3, gnu::always_inline]] inline uint8_t* expand_half(__m128i bytes_and_fill, uint32_t escapes,
                                                                  uint8_t* out) {
  __m128i control = _mm_load_si128(reinterpret_cast<const __m128i*>(kExpandShuffles[escapes].data()));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_shuffle_epi8(bytes_and_fill, control));
  return out + 8 + size_t(std::popcount(escapes));
}

// The first kept of the sixteen bytes of chunk as singles and runs of 2 (bits of pairs: their
// first bytes, never two side by side), one 16-byte store for each half they reach; returns the
// end of their bytes.
[[CONVERT_SSSE3, gnu::always_inline]] inline uint8_t* expand_block(__m128i chunk, __m128i pairs, uint32_t pair_bits,
                                                                   size_t kept, uint8_t* out) {
  const __m128i fill = _mm_set1_epi8(char(0xC1));
  __m128i data = _mm_or_si128(_mm_and_si128(pairs, _mm_set1_epi8(char(0xC2))), _mm_andnot_si128(pairs, chunk));
  // Bits 7 and 6 of each byte meet at bit 7 after adding the byte to itself.
  uint32_t high = uint32_t(_mm_movemask_epi8(_mm_and_si128(chunk, _mm_add_epi8(chunk, chunk))));
  uint32_t escapes = high & ~(pair_bits | pair_bits << 1);
  uint8_t* low_end = expand_half(_mm_unpacklo_epi64(data, fill), escapes & 0xFF, out);
  if (kept > 8) {
    uint8_t* end = expand_half(_mm_unpackhi_epi64(data, fill), escapes >> 8 & 0xFF, low_end);
    if (kept == 16) return end;
  }
  return out + kept + size_t(std::popcount(escapes & ((1u << kept) - 1)));
}

[[CONVERT_SSSE3]] size_t encode_line_ssse3(std::span<const uint8_t> line, uint8_t* out) {
  const uint8_t* bytes = line.data();
  size_t size = line.size();
  uint8_t* start = out;
  size_t i = 0;
  // The output so far is at most twice the bytes read, so the two 16-byte stores of a block that
  // starts 16 or more bytes before the line end stay within the 2 x size bytes of room.
  while (size - i >= 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    __m128i next;
    if (size - i > 16) {
      next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i + 1));
    } else {  // the last sixteen bytes: nothing is read past the line, no run goes past its end
      const __m128i last = _mm_set_epi8(-1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
      next = _mm_or_si128(_mm_srli_si128(chunk, 1), _mm_andnot_si128(chunk, last));
    }
    __m128i pairs = _mm_cmpeq_epi8(chunk, next);
    uint32_t equal = uint32_t(_mm_movemask_epi8(pairs));
    // A run of 3 or more, or a run that goes on past the block, stops it.
    uint32_t stops = (equal & equal >> 1) | (equal & 0x8000);
    if (stops == 0) {
      out = expand_block(chunk, pairs, equal, 16, out);
      i += 16;
      continue;
    }
    // The bytes before the first stop are singles and runs of 2; the stop starts a run.
    size_t kept = size_t(std::countr_zero(stops));
    if (kept == 1) {  // a drawn byte before a blank run: the common case of sparse lines
      out = emit_single(bytes[i], out);
    } else if (kept > 1) {
      out = expand_block(chunk, pairs, equal, kept, out);
    }
    i += kept;
    // The run's equal neighbours within the block; one that reaches its end goes on past it.
    size_t run = size_t(std::countr_zero(~(equal >> kept))) + 1;
    if (kept + run > 16) run = run_length_from(bytes + i, size - i < kMaxRun ? size - i : kMaxRun, 17 - kept);
    out[0] = uint8_t(0xC0 + run);
    out[1] = bytes[i];
    out += 2;
    i += run;
  }
  return size_t(out - start) + encode_words(bytes + i, size - i, out);
}
#endif

#if CONVERT_AVX512_DISPATCH
// 64 bytes at a time, whatever they hold. A token (a run, or a single byte) starts where a byte
// differs from the one before; the places and values of a window's tokens are packed to the front,
// a token's length is the distance to the next one, and each token becomes its count byte (a run,
// or an escape for a single of 0xC0 or more) and its value, packed again under a mask. The last
// token of a window is finished by the next one (or the line end) as a single store, with runs of
// any length cut into 63s there. Windows sit at fixed places, so their work overlaps: sparse lines
// (long runs between single bytes) and dense ones take the same few steps.

// Byte k: k + offset.
constexpr std::array<uint8_t, 64> byte_indexes(uint8_t offset) {
  std::array<uint8_t, 64> table{};
  for (size_t k = 0; k < 64; ++k) table[k] = uint8_t(k + offset);
  return table;
}
// The count byte (first vector) and value (second vector) of tokens 32 x half to 32 x half + 31.
constexpr std::array<uint8_t, 64> interleaved_tokens(size_t half) {
  std::array<uint8_t, 64> table{};
  for (size_t k = 0; k < 32; ++k) {
    table[2 * k] = uint8_t(32 * half + k);
    table[2 * k + 1] = uint8_t(64 + 32 * half + k);
  }
  return table;
}
alignas(64) constexpr std::array<uint8_t, 64> kTokenPlaces = byte_indexes(0), kNextPlaces = byte_indexes(1);
alignas(64) constexpr std::array<std::array<uint8_t, 64>, 2> kInterleave = {interleaved_tokens(0),
                                                                            interleaved_tokens(1)};

[[CONVERT_AVX512, gnu::always_inline]] inline __m512i load_table(const std::array<uint8_t, 64>& table) {
  return _mm512_load_si512(table.data());
}

// Bits 0 to count - 1 (count 0 to 64).
[[CONVERT_AVX512, gnu::always_inline]] inline uint64_t low_bits(size_t count) {
  return _bzhi_u64(~0ULL, unsigned(count));
}

// A token of any length: runs of 63 while more remain, then the rest as a run or a single.
[[CONVERT_AVX512, gnu::always_inline]] inline uint8_t* emit_token(uint8_t value, size_t length, uint8_t* out) {
  for (; length > kMaxRun; length -= kMaxRun) {
    out[0] = uint8_t(0xC0 + kMaxRun);
    out[1] = value;
    out += 2;
  }
  size_t prefixed = length > 1 || value >= 0xC0;
  out[0] = uint8_t(length > 1 ? 0xC0 + length : 0xC1);
  out[prefixed] = value;
  return out + 1 + prefixed;
}

// The count bytes (first vector) and values (second) of tokens 0 to count - 1 interleaved, half a
// vector of tokens at a time, packed under keep (two bits a token: its count byte, its value).
// The stores are masked to the bytes written, so they stay within the room.
[[CONVERT_AVX512, gnu::always_inline]] inline uint8_t* emit_pairs(__m512i prefixes, __m512i values, uint64_t prefixed,
                                                                  uint64_t tokens, uint8_t* out) {
  for (size_t half = 0; half < 2; ++half) {
    if (half == 1 && (tokens >> 32) == 0) break;
    __m512i pairs = _mm512_permutex2var_epi8(prefixes, load_table(kInterleave[half]), values);
    uint64_t keep = _pdep_u64(prefixed >> (32 * half), 0x5555555555555555ULL) |
                    _pdep_u64(tokens >> (32 * half), 0xAAAAAAAAAAAAAAAAULL);
    size_t kept = size_t(std::popcount(keep));
    _mm512_mask_storeu_epi8(out, low_bits(kept), _mm512_maskz_compress_epi8(keep, pairs));
    out += kept;
  }
  return out;
}

// Tokens 0 to count - 1, their values and lengths (1 to 63) packed to the front.
[[CONVERT_AVX512, gnu::always_inline]] inline uint8_t* emit_tokens(__m512i values, __m512i lengths, size_t count,
                                                                   uint8_t* out) {
  uint64_t tokens = low_bits(count);
  uint64_t runs = _mm512_mask_cmpgt_epu8_mask(tokens, lengths, _mm512_set1_epi8(1));
  uint64_t high = _mm512_mask_cmpge_epu8_mask(tokens, values, _mm512_set1_epi8(char(0xC0)));
  __m512i prefixes = _mm512_mask_add_epi8(_mm512_set1_epi8(char(0xC1)), runs, lengths, _mm512_set1_epi8(char(0xC0)));
  return emit_pairs(prefixes, values, runs | high, tokens, out);
}

// The tokens of the window's bytes in emitted when none is longer than 2, the common case of dense
// lines: a byte each, without packing the tokens first. A run of 2 is its first byte turned into
// 0xC2 and its second kept, a single of 0xC0 or more gets a 0xC1 before it.
[[CONVERT_AVX512, gnu::always_inline]] inline uint8_t* emit_short_tokens(__m512i chunk, uint64_t starts,
                                                                         uint64_t emitted, uint8_t* out) {
  uint64_t pair_starts = starts & ~(starts >> 1) & emitted;
  uint64_t high = _mm512_cmpge_epu8_mask(chunk, _mm512_set1_epi8(char(0xC0)));
  __m512i data = _mm512_mask_mov_epi8(chunk, pair_starts, _mm512_set1_epi8(char(0xC2)));
  return emit_pairs(_mm512_set1_epi8(char(0xC1)), data, starts & ~pair_starts & high & emitted, emitted, out);
}

// A window's tokens, packed first: their places and values to the front of two vectors.
[[CONVERT_AVX512, gnu::always_inline]] inline uint8_t* emit_packed_tokens(__m512i chunk, uint64_t starts,
                                                                          uint8_t* out) {
  __m512i places = _mm512_maskz_compress_epi8(starts, load_table(kTokenPlaces));
  __m512i next_places = _mm512_maskz_permutexvar_epi8(~0ULL, load_table(kNextPlaces), places);
  __m512i values = _mm512_maskz_compress_epi8(starts, chunk);
  return emit_tokens(values, _mm512_sub_epi8(next_places, places), size_t(std::popcount(starts)) - 1, out);
}

// The lines of line_bytes each (64 or more, or all of bytes as one line) that fill bytes, one
// stream of windows: a token also starts at each line start, so no run crosses a line end.
[[CONVERT_AVX512, gnu::always_inline]] inline size_t encode_stream(const uint8_t* bytes, size_t size, size_t line_bytes,
                                                                   uint8_t* out) {
  if (size == 0) return 0;
  uint8_t* start = out;
  uint8_t pending_value = bytes[0];  // the token the last window left open
  size_t pending_length = 0;
  size_t line_start = line_bytes;  // the next one
  uint64_t carried = 0;
  for (size_t at = 0; at < size; at += 64) {
    size_t rest = size - at, window = rest < 64 ? rest : 64;
    __m512i chunk, next;
    uint64_t equal;
    if (rest > 64) {
      chunk = _mm512_loadu_si512(bytes + at);
      next = _mm512_loadu_si512(bytes + at + 1);
      equal = _mm512_cmpeq_epi8_mask(chunk, next);
    } else {  // the last window: nothing is read past the stream
      uint64_t has_next = low_bits(rest - 1);
      chunk = _mm512_maskz_loadu_epi8(low_bits(window), bytes + at);
      next = _mm512_maskz_loadu_epi8(has_next, bytes + at + 1);
      equal = _mm512_mask_cmpeq_epi8_mask(has_next, chunk, next);
    }
    uint64_t continued = carried;  // the window's first byte goes on the last window's last token
    carried = equal >> 63;
    uint64_t starts = ~(equal << 1 | continued) & low_bits(window);
    if (line_start - at < window) {
      starts |= uint64_t(1) << (line_start - at);
      line_start += line_bytes;
    }
    if (starts == 0) {  // the open token goes on through the window
      pending_length += window;
      continue;
    }
    size_t first = size_t(std::countr_zero(starts)), last = size_t(63 - std::countl_zero(starts));
    if (at > 0) out = emit_token(pending_value, pending_length + first, out);
    // The window's tokens but the last, byte by byte unless there is a run of 3 or more in them (two
    // bytes in a row that go on a token). The order of these branches is the fastest one found.
    uint64_t emitted = low_bits(last) & ~low_bits(first);
    uint64_t continuing = ~starts & emitted;
    if (emitted == 0) {
      // only the token left open
    } else if ((continuing & continuing << 1) == 0) {
      out = emit_short_tokens(chunk, starts, emitted, out);
    } else {
      out = emit_packed_tokens(chunk, starts, out);
    }
    pending_value = bytes[at + last];
    pending_length = window - last;
  }
  return size_t(emit_token(pending_value, pending_length, out) - start);
}

[[CONVERT_AVX512]] size_t encode_line_avx512(std::span<const uint8_t> line, uint8_t* out) {
  return encode_stream(line.data(), line.size(), line.size(), out);
}

[[CONVERT_AVX512]] size_t encode_lines_avx512(const uint8_t* lines, size_t line_bytes, size_t count, uint8_t* out) {
  if (line_bytes >= 64) return encode_stream(lines, line_bytes * count, line_bytes, out);
  uint8_t* start = out;
  for (size_t y = 0; y < count; ++y) out += encode_stream(lines + y * line_bytes, line_bytes, line_bytes, out);
  return size_t(out - start);
}
#endif

// The lines one at a time, for the forms that work a line at a time anyway.
template <size_t (*encode_line)(std::span<const uint8_t>, uint8_t*)>
size_t each_line(const uint8_t* lines, size_t line_bytes, size_t count, uint8_t* out) {
  uint8_t* start = out;
  for (size_t y = 0; y < count; ++y) out += encode_line(std::span(lines + y * line_bytes, line_bytes), out);
  return size_t(out - start);
}

PathList<PcxLinePath, 3> available_paths() {
  PathList<PcxLinePath, 3> list;
  list.add({"portable", encode_line_portable, each_line<encode_line_portable>});
#if CONVERT_SSSE3_DISPATCH
  if (cpu_runs_ssse3_forms()) list.add({"ssse3", encode_line_ssse3, each_line<encode_line_ssse3>});
#endif
#if CONVERT_AVX512_DISPATCH
  if (cpu_runs_avx512_forms()) list.add({"avx512", encode_line_avx512, encode_lines_avx512});
#endif
  return list;
}

}  // namespace

std::span<const PcxLinePath> pcx_line_paths() {
  static const PathList<PcxLinePath, 3> list = available_paths();
  return list.all();
}

const PcxLinePath& pcx_line_path() { return pcx_line_paths().back(); }

}  // namespace convert
