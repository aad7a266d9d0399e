#include "convert/drawing_writer.h"

#include <array>
#include <bit>
#include <cstring>

#include "convert/cell_transpose.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"
#include "convert/simd.h"
#include "convert/unrolled.h"

namespace convert {

namespace {

Status write_bytes(ByteSink& sink, std::span<const uint8_t> bytes) {
  if (int error = sink.write(bytes)) return Status::failure(message::kSystemError, error);
  return Status::ok_status();
}

// A run of a whole row's blank cells always fits one record.
static_assert(kMaxCellsAcross <= kMaxBlankRunCells);

uint64_t load_little_endian(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, 8);
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  return word;
}

void store_little_endian(uint8_t* bytes, uint64_t word) {
  if constexpr (std::endian::native != std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(bytes, &word, 8);
}

// Cell column c of a cell row: line k in byte k.
uint64_t load_cell(const uint8_t* row, size_t c, size_t cells_across) {
  uint64_t cell = 0;
  for (size_t k = 0; k < kCellBytes; ++k) cell |= uint64_t(row[c + k * cells_across]) << (8 * k);
  return cell;
}

// One cell row's records as they are appended. Blank cells are only counted until a drawn cell or
// the row's end writes their run, so a run never crosses a row and never follows another.
class RowRecords {
 public:
  explicit RowRecords(uint8_t* out) : start_(out), out_(out) {}

  [[gnu::always_inline]] void blank_cells(size_t count) { pending_ += count; }

  [[gnu::always_inline]] void cell(uint64_t lines) {
    if (lines == 0) {
      ++pending_;
      return;
    }
    end_blank_run();
    *out_ = kCellRecord;
    store_little_endian(out_ + 1, lines);
    out_ += kCellRecordBytes;
  }

  // Eight drawn cells: eight records at fixed places.
  [[gnu::always_inline]] void eight_drawn_cells(const uint64_t (&cells)[8]) {
    end_blank_run();
    unrolled<8>([&](auto j) {
      out_[j * kCellRecordBytes] = kCellRecord;
      store_little_endian(out_ + j * kCellRecordBytes + 1, cells[j]);
    });
    out_ += 8 * kCellRecordBytes;
  }

#if CONVERT_SSE2
  // The same from cell pairs, cell 2n in the low half of pairs[n] and cell 2n + 1 in the high.
  [[gnu::always_inline]] void eight_drawn_cells(const __m128i (&pairs)[4]) {
    end_blank_run();
    unrolled<4>([&](auto n) {
      uint8_t* even = out_ + 2 * n * kCellRecordBytes;
      uint8_t* odd = even + kCellRecordBytes;
      even[0] = kCellRecord;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(even + 1), pairs[n]);
      odd[0] = kCellRecord;
      _mm_storel_epi64(reinterpret_cast<__m128i*>(odd + 1), _mm_unpackhi_epi64(pairs[n], pairs[n]));
    });
    out_ += 8 * kCellRecordBytes;
  }
#endif

  // Room for bytes of drawn cells' records, after the blank run they end.
  [[gnu::always_inline]] uint8_t* drawn_records(size_t bytes) {
    end_blank_run();
    uint8_t* at = out_;
    out_ += bytes;
    return at;
  }

  // The bytes appended, the row's last blank run included.
  [[gnu::always_inline]] size_t finish() {
    end_blank_run();
    return size_t(out_ - start_);
  }

 private:
  [[gnu::always_inline]] void end_blank_run() {
    if (pending_ > 0) {
      BlankRunRecord run = BlankRunRecord::of(uint32_t(pending_));
      std::memcpy(out_, &run, kBlankRunRecordBytes);
      out_ += kBlankRunRecordBytes;
    }
    pending_ = 0;  // also when it was: so the count stays in a register through the row
  }

  uint8_t* start_;
  uint8_t* out_;
  size_t pending_ = 0;
};

// The step for eight cells, given as their eight pixel lines (cell j in byte j), not all blank.
#if CONVERT_SSE2
// Transposed two cells a vector; the blank cells are found by one byte compare of all four.
[[gnu::always_inline]] inline void eight_cells_sse2(const uint64_t (&lines)[8], RowRecords& records) {
  __m128i line_vectors[8], pairs[4];
  unrolled<8>([&](auto k) { line_vectors[k] = _mm_cvtsi64_si128(int64_t(lines[k])); });
  transpose_bytes(line_vectors, pairs);
  unsigned drawn = 0;
  unrolled<4>([&](auto n) {
    unsigned blank_bytes = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(pairs[n], _mm_setzero_si128())));
    drawn |= unsigned((blank_bytes & 0xFF) != 0xFF) << (2 * n) | unsigned(blank_bytes < 0xFF00) << (2 * n + 1);
  });
  if (drawn == 0xFF) {
    records.eight_drawn_cells(pairs);
    return;
  }
  unrolled<4>([&](auto n) {
    records.cell(uint64_t(_mm_cvtsi128_si64(pairs[n])));
    records.cell(uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(pairs[n], pairs[n]))));
  });
}
#else
// Transposed in words, a cell per word.
[[gnu::always_inline]] inline void eight_cells_portable(uint64_t (&lines)[8], RowRecords& records) {
  transpose_bytes(lines);
  unsigned drawn = 0;
  unrolled<8>([&](auto j) { drawn |= unsigned(lines[j] != 0) << j; });
  if (drawn == 0xFF) {
    records.eight_drawn_cells(lines);
    return;
  }
  unrolled<8>([&](auto j) { records.cell(lines[j]); });
}
#endif

// A cell row on the baseline form: SSE2 on x86-64, else portable words.
size_t encode_row_baseline(const uint8_t* row, size_t cells_across, uint8_t* out) {
  RowRecords records(out);
  size_t c = 0;
  // Eight cells at a time: one load per pixel line, and a blank stretch costs only those loads.
  for (; c + 8 <= cells_across; c += 8) {
    uint64_t lines[8];
    uint64_t any_line = 0;
    unrolled<8>([&](auto k) {
      lines[k] = load_little_endian(row + c + k * cells_across);
      any_line |= lines[k];
    });
    if (any_line == 0) {
      records.blank_cells(8);
      continue;
    }
#if CONVERT_SSE2
    eight_cells_sse2(lines, records);
#else
    eight_cells_portable(lines, records);
#endif
  }
  for (; c < cells_across; ++c) records.cell(load_cell(row, c, cells_across));
  return records.finish();
}

#if CONVERT_AVX512_DISPATCH
// Eight cells in one vector: their lines gathered a word each, one byte permutation to the cells
// (cell j in word j), the blank ones found by one test, and eight drawn cells' records made by
// spreading their bytes around the kind bytes in one instruction.
constexpr std::array<uint8_t, 64> transposed_bytes() {
  std::array<uint8_t, 64> table{};
  for (size_t j = 0; j < 8; ++j) {
    for (size_t k = 0; k < 8; ++k) table[8 * j + k] = uint8_t(8 * k + j);
  }
  return table;
}
alignas(64) constexpr std::array<uint8_t, 64> kTransposed = transposed_bytes();
// The kind bytes of records 0 to 7 among the first 64 bytes of eight records.
constexpr uint64_t kKindBytes = 0x8040201008040201ULL;

// Word k: the eight bytes of pixel line k from at.
[[CONVERT_AVX512, gnu::always_inline]] inline __m512i load_eight_lines(const uint8_t* at, size_t stride) {
  auto pair = [&](size_t k) {
    return _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + k * stride)),
                              _mm_loadl_epi64(reinterpret_cast<const __m128i*>(at + (k + 1) * stride)));
  };
  __m512i lines = _mm512_castsi128_si512(pair(0));
  lines = _mm512_inserti32x4(lines, pair(2), 1);
  lines = _mm512_inserti32x4(lines, pair(4), 2);
  return _mm512_inserti32x4(lines, pair(6), 3);
}

[[CONVERT_AVX512, gnu::always_inline]] inline void store_eight_records(uint8_t* at, __m512i cells) {
  _mm512_storeu_si512(at, _mm512_mask_expand_epi8(_mm512_set1_epi8(char(kCellRecord)), ~kKindBytes, cells));
  __m128i last_pair = _mm512_maskz_extracti32x4_epi32(0xF, cells, 3);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(at + 64), _mm_unpackhi_epi64(last_pair, last_pair));
}

[[CONVERT_AVX512]] size_t encode_row_avx512(const uint8_t* row, size_t cells_across, uint8_t* out) {
  RowRecords records(out);
  const __m512i transposed = _mm512_load_si512(kTransposed.data());
  size_t c = 0;
  for (; c + 8 <= cells_across; c += 8) {
    __m512i cells = _mm512_maskz_permutexvar_epi8(~0ULL, transposed, load_eight_lines(row + c, cells_across));
    unsigned drawn = _mm512_test_epi64_mask(cells, cells);
    if (drawn == 0) {
      records.blank_cells(8);
    } else if (drawn == 0xFF) {
      store_eight_records(records.drawn_records(8 * kCellRecordBytes), cells);
    } else {
      alignas(64) uint64_t words[8];
      _mm512_store_si512(words, cells);
      unrolled<8>([&](auto j) { records.cell(words[j]); });
    }
  }
  for (; c < cells_across; ++c) records.cell(load_cell(row, c, cells_across));
  return records.finish();
}
#endif

PathList<DrawingRowPath, 2> available_paths() {
  PathList<DrawingRowPath, 2> list;
  list.add({CONVERT_SSE2 ? "sse2" : "portable", encode_row_baseline});
#if CONVERT_AVX512_DISPATCH
  if (cpu_runs_avx512_forms()) list.add({"avx512", encode_row_avx512});
#endif
  return list;
}

}  // namespace

std::span<const DrawingRowPath> drawing_row_paths() {
  static const PathList<DrawingRowPath, 2> list = available_paths();
  return list.all();
}

size_t encode_cell_row(const uint8_t* row, size_t cells_across, uint8_t* out) {
  return drawing_row_paths().back().encode_row(row, cells_across, out);
}

Status write_drawing(std::span<const uint8_t> page, size_t cells_across, size_t cell_rows, ByteSink& sink) {
  // A row of more cells could outgrow the record buffer; no drawing is that wide.
  if (cells_across == 0 || cells_across > size_t(kMaxCellsAcross) || cell_rows > size_t(kMaxCellRows)) {
    return Status::failure(message::kTooWide);
  }
  auto header = drawing_header_bytes(uint16_t(cells_across), uint16_t(cells_across * cell_rows));
  if (Status status = write_bytes(sink, header); !status.ok()) return status;
  std::array<uint8_t, kRecordBufferBytes> record_buffer;
  size_t record_fill = 0;
  size_t row_room = kCellRecordBytes * cells_across;
  size_t row_bytes = 8 * cells_across;
  auto encode_row = drawing_row_paths().back().encode_row;
  for (size_t row = 0; row < cell_rows && row_bytes * (row + 1) <= page.size(); ++row) {
    record_fill += encode_row(page.data() + row * row_bytes, cells_across, record_buffer.data() + record_fill);
    if (record_buffer.size() - record_fill < row_room) {
      if (Status status = write_bytes(sink, std::span(record_buffer.data(), record_fill)); !status.ok()) return status;
      record_fill = 0;
    }
  }
  if (record_fill == 0) return Status::ok_status();
  return write_bytes(sink, std::span(record_buffer.data(), record_fill));
}

}  // namespace convert
