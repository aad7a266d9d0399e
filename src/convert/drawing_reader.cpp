#include "convert/drawing_reader.h"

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

  // Eight cell records in a row (9 bytes apart from records) fit before the cell row ends.
  bool room_for_eight() const { return !full() && column_ + 8 <= across_; }

  // Eight cells at once: one store per pixel line (two in colour) after a transpose; marker cells
  // are drawn as blank, which the cleared page already is.
  void place_eight(const uint8_t* records) {
#if CONVERT_SSE2
    __m128i cells[8];
    unrolled<8>([&](auto j) {
      uint64_t lines = load_cell(records + j * kCellRecordBytes + 1);
      cells[j] = _mm_cvtsi64_si128(int64_t((lines & kMarkerMask) == kMarkerValue ? 0 : lines));
    });
    __m128i line_pairs[4];
    transpose_bytes(cells, line_pairs);
    unrolled<4>([&](auto n) {
      uint8_t* even = next_ + 2 * n * stride_;
      uint8_t* odd = even + stride_;
      if (wide_) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(even),
                         widen_doubled(_mm_unpacklo_epi8(line_pairs[n], line_pairs[n])));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(odd),
                         widen_doubled(_mm_unpackhi_epi8(line_pairs[n], line_pairs[n])));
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
    if (wide_) {
      unrolled<8>([&](auto k) {
        uint64_t wide[2];
        widen_line(words[k], wide);
        store_line(next_ + k * stride_, wide[0]);
        store_line(next_ + k * stride_ + 8, wide[1]);
      });
    } else {
      unrolled<8>([&](auto k) { store_line(next_ + k * stride_, words[k]); });
    }
#endif
    next_ += size_t(8) << wide_;
    column_ += 8;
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
    row_ += column_ / across_;
    column_ %= across_;
    if (!full()) next_ = page_ + size_t(row_) * 8 * stride_ + (size_t(column_) << wide_);
  }

 private:
  void draw(uint64_t lines) {
    uint8_t* top = next_;
    for (size_t k = 0; k < kCellBytes; ++k) top[k * stride_] = uint8_t(lines >> (8 * k));
  }

  void draw_wide(uint64_t lines) {
    uint8_t* top = next_;
    for (size_t k = 0; k < kCellBytes; ++k) {
      uint16_t wide = kWiden[uint8_t(lines >> (8 * k))];
      std::memcpy(top + k * stride_, &wide, 2);
    }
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

bool eight_cell_records(const uint8_t* records) {
  uint8_t kinds = kCellRecord;
  for (size_t j = 1; j < 8; ++j) kinds &= records[j * kCellRecordBytes];
  return kinds == kCellRecord;
}

// Decodes the whole records in buffer[0, length); returns the offset of the first one not whole,
// or SIZE_MAX after a byte that starts no record.
size_t decode_records(const uint8_t* buffer, size_t length, CellPlacer& placer) {
  size_t position = 0;
  while (position < length) {
    uint8_t kind = buffer[position];
    if (kind == kCellRecord) {
      if (length - position >= 8 * kCellRecordBytes && placer.room_for_eight() &&
          eight_cell_records(buffer + position)) {
        placer.place_eight(buffer + position);
        position += 8 * kCellRecordBytes;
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

Status decode_drawing_body(ByteSource& source, const PageGeometry& geometry, std::span<uint8_t> page) {
  std::memset(page.data(), 0, geometry.page_bytes());
  CellPlacer placer(geometry, page);
  std::array<uint8_t, kRecordBufferBytes> record_buffer;
  size_t carry = 0;
  for (;;) {
    size_t count = source.read(std::span(record_buffer).subspan(carry, kRecordReadBytes));
    if (count == 0) break;
    size_t length = carry + count;
    size_t position = decode_records(record_buffer.data(), length, placer);
    if (position == SIZE_MAX) return Status::failure(message::kDrawingFormat);
    carry = length - position;  // part of one record: at most 8 bytes
    std::memmove(record_buffer.data(), record_buffer.data() + position, carry);
  }
  // What is left is a last record cut short by the end of the file: ignored, once it is a record.
  if (carry > 0 && decode_records(record_buffer.data(), carry, placer) == SIZE_MAX) {
    return Status::failure(message::kDrawingFormat);
  }
  return Status::ok_status();
}

}  // namespace convert
