#include "convert/drawing_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "convert/cell_transpose.h"
#include "convert/simd.h"
#include "convert/unrolled.h"

namespace convert {

namespace {

// Each widened byte as it lies in the page, high byte first, for one 16-bit store.
constexpr std::array<uint16_t, 256> make_widen_table() {
  std::array<uint16_t, 256> table{};
  for (int b = 0; b < 256; ++b) {
    uint16_t wide = widen_bits(uint8_t(b));
    table[size_t(b)] = std::endian::native == std::endian::little ? uint16_t((wide >> 8) | (wide << 8)) : wide;
  }
  return table;
}
constexpr std::array<uint16_t, 256> kWiden = make_widen_table();

// The marker pattern of is_marker_cell as one masked compare of the cell's eight bytes, line 0 in
// the lowest byte.
constexpr uint64_t kMarkerMask = 0xFF83FFFFF0F0F0F0ULL;
constexpr uint64_t kMarkerValue = 0xFE82FE00A0E0A040ULL;

// A cell's eight bytes, line 0 in the lowest byte whatever the host's order.
uint64_t load_cell(const uint8_t* cell) {
  uint64_t word;
  std::memcpy(&word, cell, 8);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  return word;
}

#if !CONVERT_SSE2
// The line bytes of a cell word in memory order, whatever the host's order.
[[gnu::always_inline]] inline void store_line(uint8_t* at, uint64_t word) {
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(at, &word, 8);
}

// Bytes 0 to 3 of word to bytes 0, 2, 4 and 6.
[[gnu::always_inline]] inline uint64_t spread_bytes(uint64_t word) {
  word &= 0xFFFFFFFFULL;
  word = (word | (word << 16)) & 0x0000FFFF0000FFFFULL;
  return (word | (word << 8)) & 0x00FF00FF00FF00FFULL;
}

// Each nibble's bit i to bits 2i and 2i + 1 of its byte.
[[gnu::always_inline]] inline uint64_t double_nibble_bits(uint64_t nibbles) {
  nibbles = (nibbles | (nibbles << 2)) & 0x3333333333333333ULL;
  nibbles = (nibbles | (nibbles << 1)) & 0x5555555555555555ULL;
  return nibbles | (nibbles << 1);
}

// Eight 1-bit line bytes (memory order in a little-endian word) as the sixteen 2-bit bytes of
// widen_bits, high byte first, in two words of the same order.
[[gnu::always_inline]] inline void widen_line(uint64_t line, uint64_t (&wide)[2]) {
  uint64_t high = double_nibble_bits((line >> 4) & 0x0F0F0F0F0F0F0F0FULL);
  uint64_t low = double_nibble_bits(line & 0x0F0F0F0F0F0F0F0FULL);
  wide[0] = spread_bytes(high) | (spread_bytes(low) << 8);
  wide[1] = spread_bytes(high >> 32) | (spread_bytes(low >> 32) << 8);
}
#endif  // the portable eight-cell path

#if CONVERT_SSE2
// Each byte's nibble (0 to 15) with every bit doubled, as widen_bits does.
inline __m128i double_bits(__m128i nibbles) {
  nibbles = _mm_and_si128(_mm_or_si128(nibbles, _mm_slli_epi16(nibbles, 2)), _mm_set1_epi8(0x33));
  nibbles = _mm_and_si128(_mm_or_si128(nibbles, _mm_slli_epi16(nibbles, 1)), _mm_set1_epi8(0x55));
  return _mm_or_si128(nibbles, _mm_slli_epi16(nibbles, 1));
}

// Eight 1-bit line bytes, each twice (as unpacking a line with itself gives), as the sixteen 2-bit
// bytes of the line in page order: the high nibble first.
inline __m128i widen_doubled(__m128i doubled) {
  __m128i nibbles = _mm_or_si128(_mm_and_si128(_mm_srli_epi16(doubled, 4), _mm_set1_epi16(0x000F)),
                                 _mm_and_si128(doubled, _mm_set1_epi16(0x0F00)));
  return double_bits(nibbles);
}
#endif

// Eight cell records (9 bytes apart from records) at top: one store per pixel line (two in colour)
// after a transpose; marker cells are drawn as blank, which the cleared page already is.
void place_eight(const uint8_t* records, uint8_t* top, size_t stride, bool wide) {
#if CONVERT_SSE2
  __m128i cells[8];
  unrolled<8>([&](auto j) {
    uint64_t lines = load_cell(records + j * kCellRecordBytes + 1);
    cells[j] = _mm_cvtsi64_si128(int64_t((lines & kMarkerMask) == kMarkerValue ? 0 : lines));
  });
  __m128i line_pairs[4];
  transpose_bytes(cells, line_pairs);
  unrolled<4>([&](auto n) {
    uint8_t* even = top + 2 * n * stride;
    uint8_t* odd = even + stride;
    if (wide) {
      _mm_storeu_si128(reinterpret_cast<__m128i*>(even),
                       widen_doubled(_mm_unpacklo_epi8(line_pairs[n], line_pairs[n])));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(odd), widen_doubled(_mm_unpackhi_epi8(line_pairs[n], line_pairs[n])));
    } else {
      _mm_storel_epi64(reinterpret_cast<__m128i*>(even), line_pairs[n]);
      _mm_storel_epi64(reinterpret_cast<__m128i*>(odd), _mm_unpackhi_epi64(line_pairs[n], line_pairs[n]));
    }
  });
#else
  uint64_t words[8];
  unrolled<8>([&](auto j) {
    uint64_t lines = load_cell(records + j * kCellRecordBytes + 1);
    words[j] = (lines & kMarkerMask) == kMarkerValue ? 0 : lines;
  });
  transpose_bytes(words);
  if (wide) {
    unrolled<8>([&](auto k) {
      uint64_t doubled[2];
      widen_line(words[k], doubled);
      store_line(top + k * stride, doubled[0]);
      store_line(top + k * stride + 8, doubled[1]);
    });
  } else {
    unrolled<8>([&](auto k) { store_line(top + k * stride, words[k]); });
  }
#endif
}

bool eight_cell_records(const uint8_t* records) {
  uint8_t kinds = kCellRecord;
  unrolled<7>([&](auto j) { kinds &= records[(j + 1) * kCellRecordBytes]; });
  return kinds == kCellRecord;
}

size_t place_groups_baseline(const uint8_t* records, size_t groups, uint8_t* top, size_t stride, bool wide) {
  size_t placed = 0;
  for (; placed < groups && eight_cell_records(records); ++placed) {
    place_eight(records, top, stride, wide);
    records += 8 * kCellRecordBytes;
    top += size_t(8) << wide;
  }
  return placed;
}

#if CONVERT_AVX512_DISPATCH
// Eight records in two loads: their kind bytes checked at once, the cells gathered from them by one
// byte permutation and the markers among them blanked by one compare, then another permutation to
// the eight pixel lines (cell j in byte j of line k's word), widened in colour by a table of nibbles.
constexpr std::array<uint8_t, 64> cell_bytes() {
  std::array<uint8_t, 64> table{};
  for (size_t j = 0; j < 8; ++j) {
    for (size_t k = 0; k < 8; ++k) table[8 * j + k] = uint8_t(j * kCellRecordBytes + 1 + k);
  }
  return table;
}
constexpr std::array<uint8_t, 64> transposed_bytes() {
  std::array<uint8_t, 64> table{};
  for (size_t j = 0; j < 8; ++j) {
    for (size_t k = 0; k < 8; ++k) table[8 * j + k] = uint8_t(8 * k + j);
  }
  return table;
}
// Bytes half * 32 to half * 32 + 31 of the lines, each twice.
constexpr std::array<uint8_t, 64> doubled_bytes(size_t half) {
  std::array<uint8_t, 64> table{};
  for (size_t i = 0; i < 64; ++i) table[i] = uint8_t(32 * half + i / 2);
  return table;
}
alignas(64) constexpr std::array<uint8_t, 64> kRecordCells = cell_bytes(), kTransposed = transposed_bytes();
alignas(64) constexpr std::array<std::array<uint8_t, 64>, 2> kDoubled = {doubled_bytes(0), doubled_bytes(1)};
constexpr uint64_t kKindBytes = 0x8040201008040201ULL;  // records 0 to 7 start at bytes 9j

[[CONVERT_AVX512, gnu::always_inline]] inline __m512i load_table(const std::array<uint8_t, 64>& table) {
  return _mm512_load_si512(table.data());
}

// Two lines of a group (words 2n and 2n + 1 of the vector's quarter) at top.
[[CONVERT_AVX512, gnu::always_inline]] inline void store_line_pair(__m128i pair, uint8_t* top, size_t stride) {
  _mm_storel_epi64(reinterpret_cast<__m128i*>(top), pair);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(top + stride), _mm_unpackhi_epi64(pair, pair));
}

[[CONVERT_AVX512, gnu::always_inline]] inline void store_lines(__m512i lines, uint8_t* top, size_t stride) {
  store_line_pair(_mm512_maskz_extracti32x4_epi32(0xF, lines, 0), top, stride);
  store_line_pair(_mm512_maskz_extracti32x4_epi32(0xF, lines, 1), top + 2 * stride, stride);
  store_line_pair(_mm512_maskz_extracti32x4_epi32(0xF, lines, 2), top + 4 * stride, stride);
  store_line_pair(_mm512_maskz_extracti32x4_epi32(0xF, lines, 3), top + 6 * stride, stride);
}

// Four 2-bit lines of 16 bytes at top: each byte of the 1-bit lines twice, the first of each pair
// turned into its high nibble doubled by a table, the second into its low one.
[[CONVERT_AVX512, gnu::always_inline]] inline void store_wide_lines(__m512i twice, uint8_t* top, size_t stride) {
  const __m512i doubled_nibbles = _mm512_maskz_broadcast_i32x4(
      0xFFFF, _mm_setr_epi8(0x00, 0x03, 0x0C, 0x0F, 0x30, 0x33, 0x3C, 0x3F, char(0xC0), char(0xC3), char(0xCC),
                            char(0xCF), char(0xF0), char(0xF3), char(0xFC), char(0xFF)));
  const __m512i nibble = _mm512_set1_epi8(0x0F);
  __m512i nibbles = _mm512_mask_blend_epi8(0x5555555555555555ULL, _mm512_and_si512(twice, nibble),
                                           _mm512_and_si512(_mm512_srli_epi16(twice, 4), nibble));
  __m512i wide = _mm512_shuffle_epi8(doubled_nibbles, nibbles);
  auto at = [&](size_t k) { return reinterpret_cast<__m128i*>(top + k * stride); };
  _mm_storeu_si128(at(0), _mm512_maskz_extracti32x4_epi32(0xF, wide, 0));
  _mm_storeu_si128(at(1), _mm512_maskz_extracti32x4_epi32(0xF, wide, 1));
  _mm_storeu_si128(at(2), _mm512_maskz_extracti32x4_epi32(0xF, wide, 2));
  _mm_storeu_si128(at(3), _mm512_maskz_extracti32x4_epi32(0xF, wide, 3));
}

[[CONVERT_AVX512]] size_t place_groups_avx512(const uint8_t* records, size_t groups, uint8_t* top, size_t stride,
                                              bool wide) {
  const __m512i from_records = load_table(kRecordCells), transposed = load_table(kTransposed);
  const __m512i marker_mask = _mm512_set1_epi64(int64_t(kMarkerMask)),
                marker = _mm512_set1_epi64(int64_t(kMarkerValue));
  size_t placed = 0;
  for (; placed < groups; ++placed) {
    __m512i first = _mm512_loadu_si512(records);
    if ((_mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8(char(kCellRecord))) & kKindBytes) != kKindBytes) break;
    __m512i rest = _mm512_maskz_loadu_epi8(0xFF, records + 64);
    __m512i cells = _mm512_permutex2var_epi8(first, from_records, rest);
    uint8_t markers = _mm512_cmpeq_epi64_mask(_mm512_and_si512(cells, marker_mask), marker);
    __m512i lines = _mm512_maskz_permutexvar_epi8(~0ULL, transposed, _mm512_maskz_mov_epi64(uint8_t(~markers), cells));
    if (wide) {
      store_wide_lines(_mm512_maskz_permutexvar_epi8(~0ULL, load_table(kDoubled[0]), lines), top, stride);
      store_wide_lines(_mm512_maskz_permutexvar_epi8(~0ULL, load_table(kDoubled[1]), lines), top + 4 * stride, stride);
    } else {
      store_lines(lines, top, stride);
    }
    records += 8 * kCellRecordBytes;
    top += size_t(8) << wide;
  }
  return placed;
}
#endif

PathList<DrawingCellPath, 2> available_paths() {
  PathList<DrawingCellPath, 2> list;
  list.add({CONVERT_SSE2 ? "sse2" : "portable", place_groups_baseline});
#if CONVERT_AVX512_DISPATCH
  if (cpu_runs_avx512_forms()) list.add({"avx512", place_groups_avx512});
#endif
  return list;
}

// Where the next record's cells go. The page starts cleared, so blank cells only move on.
class CellPlacer {
 public:
  CellPlacer(const PageGeometry& geometry, std::span<uint8_t> page)
      : page_(page.data()), next_(page.data()), stride_(geometry.bytes_per_row), across_(geometry.cells_across),
        rows_(geometry.cell_rows), wide_(geometry.bits_per_pixel == 2) {}

  bool full() const { return row_ >= rows_; }

  void place_cell(const uint8_t* cell) {
    if (full()) return;
    uint64_t lines = load_cell(cell);
    if ((lines & kMarkerMask) != kMarkerValue) wide_ ? draw_wide(lines) : draw(lines);
    next_ += wide_ ? 2 : 1;
    if (++column_ == across_) {
      column_ = 0;
      ++row_;
      next_ += 7 * stride_;  // past the other seven pixel lines of the finished cell row
    }
  }

  // Groups of eight cell records that fit before the cell row ends.
  size_t groups_left_in_row() const { return full() ? 0 : (across_ - column_) / 8; }
  uint8_t* next() const { return next_; }
  size_t stride() const { return stride_; }
  bool wide() const { return wide_; }

  // Past cells placed by a group path, within the cell row.
  void advance(uint32_t cells) {
    next_ += size_t(cells) << wide_;
    column_ += cells;
    if (column_ == across_) {
      column_ = 0;
      ++row_;
      next_ += 7 * stride_;
    }
  }

  void skip(uint32_t cells) {
    if (full()) return;
    column_ += cells;
    if (column_ < across_) {
      next_ += size_t(cells) << wide_;
      return;
    }
    if (column_ < 2 * across_) {  // to the next cell row, as runs that end a row do: no division
      ++row_;
      column_ -= across_;
    } else {
      row_ += column_ / across_;
      column_ %= across_;
    }
    if (!full()) next_ = page_ + size_t(row_) * 8 * stride_ + (size_t(column_) << wide_);
  }

 private:
  void draw(uint64_t lines) {
    uint8_t* top = next_;
    unrolled<kCellBytes>([&](auto k) { top[k * stride_] = uint8_t(lines >> (8 * k)); });
  }

  void draw_wide(uint64_t lines) {
    uint8_t* top = next_;
    unrolled<kCellBytes>([&](auto k) {
      uint16_t wide = kWiden[uint8_t(lines >> (8 * k))];
      std::memcpy(top + k * stride_, &wide, 2);
    });
  }

  uint8_t* page_;
  uint8_t* next_;  // the top-left byte of the next cell while the page is not full
  size_t stride_;
  uint32_t across_;
  uint32_t rows_;
  bool wide_;
  uint32_t row_ = 0;
  uint32_t column_ = 0;
};

// Decodes the whole records in buffer[0, length); returns the offset of the first one not whole,
// or SIZE_MAX after a byte that starts no record.
size_t decode_records(const uint8_t* buffer, size_t length, CellPlacer& placer, const DrawingCellPath& path) {
  size_t position = 0;
  while (position < length) {
    uint8_t kind = buffer[position];
    if (kind == kCellRecord) {
      // Sparse pages have lone cell records: the kinds of the next eight are looked at first.
      if (length - position >= 8 * kCellRecordBytes && eight_cell_records(buffer + position) &&
          placer.groups_left_in_row() > 0) {
        size_t groups = std::min((length - position) / (8 * kCellRecordBytes), placer.groups_left_in_row());
        size_t placed = path.place_groups(buffer + position, groups, placer.next(), placer.stride(), placer.wide());
        placer.advance(uint32_t(8 * placed));
        position += placed * 8 * kCellRecordBytes;
        continue;
      }
      if (length - position < kCellRecordBytes) break;
      placer.place_cell(buffer + position + 1);
      position += kCellRecordBytes;
    } else if (kind == kBlankRunRecord) {
      if (length - position < kBlankRunRecordBytes) break;
      BlankRunRecord run;
      std::memcpy(&run, buffer + position, kBlankRunRecordBytes);
      placer.skip(run.cells());
      position += kBlankRunRecordBytes;
    } else {
      return SIZE_MAX;
    }
  }
  return position;
}

}  // namespace

std::span<const DrawingCellPath> drawing_cell_paths() {
  static const PathList<DrawingCellPath, 2> list = available_paths();
  return list.all();
}

Status decode_drawing_body(ByteSource& source, const PageGeometry& geometry, std::span<uint8_t> page) {
  return decode_drawing_body(source, geometry, page, drawing_cell_paths().back());
}

Status decode_drawing_body(ByteSource& source, const PageGeometry& geometry, std::span<uint8_t> page,
                           const DrawingCellPath& path) {
  std::memset(page.data(), 0, geometry.page_bytes());
  CellPlacer placer(geometry, page);
  std::array<uint8_t, kRecordBufferBytes> record_buffer;
  size_t carry = 0;
  for (;;) {
    size_t count = source.read(std::span(record_buffer).subspan(carry, kRecordReadBytes));
    if (count == 0) break;
    size_t length = carry + count;
    size_t position = decode_records(record_buffer.data(), length, placer, path);
    if (position == SIZE_MAX) return Status::failure(message::kDrawingFormat);
    carry = length - position;  // part of one record: at most 8 bytes
    std::memmove(record_buffer.data(), record_buffer.data() + position, carry);
  }
  // What is left is a last record cut short by the end of the file: ignored, once it is a record.
  if (carry > 0 && decode_records(record_buffer.data(), carry, placer, path) == SIZE_MAX) {
    return Status::failure(message::kDrawingFormat);
  }
  return Status::ok_status();
}

}  // namespace convert
