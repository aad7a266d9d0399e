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

}  // namespace

size_t encode_cell_row(const uint8_t* row, size_t cells_across, uint8_t* out) {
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
  for (size_t row = 0; row < cell_rows && row_bytes * (row + 1) <= page.size(); ++row) {
    record_fill += encode_cell_row(page.data() + row * row_bytes, cells_across, record_buffer.data() + record_fill);
    if (record_buffer.size() - record_fill < row_room) {
      if (Status status = write_bytes(sink, std::span(record_buffer.data(), record_fill)); !status.ok()) return status;
      record_fill = 0;
    }
  }
  if (record_fill == 0) return Status::ok_status();
  return write_bytes(sink, std::span(record_buffer.data(), record_fill));
}

}  // namespace convert
