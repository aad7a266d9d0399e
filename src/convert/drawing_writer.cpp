#include "convert/drawing_writer.h"

#include <array>
#include <bit>
#include <cstring>

#include "convert/cell_transpose.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"

namespace convert {

namespace {

uint8_t* append_blank_run(uint8_t* out, size_t count) {
  uint16_t value = uint16_t(count * 4);
  *out++ = kBlankRunRecord;
  *out++ = uint8_t(value >> 8);
  *out++ = uint8_t(value);
  return out;
}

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

}  // namespace

size_t encode_cell_row(const uint8_t* row, size_t cells_across, uint8_t* out) {
  uint8_t* start = out;
  size_t pending = 0;
  auto put_cell = [&](uint64_t cell) {
    if (cell == 0) {
      ++pending;
      return;
    }
    if (pending > 0) out = append_blank_run(out, pending);
    pending = 0;
    *out = kCellRecord;
    store_little_endian(out + 1, cell);
    out += kCellRecordBytes;
  };
  size_t c = 0;
  // Eight cells at a time: one load per pixel line, and a blank stretch costs only those loads.
  for (; c + 8 <= cells_across; c += 8) {
    uint64_t words[8];
    uint64_t any_word = 0;
    unrolled<8>([&](auto k) {
      words[k] = load_little_endian(row + c + k * cells_across);
      any_word |= words[k];
    });
    if (any_word == 0) {
      pending += 8;
      continue;
    }
#if CONVERT_SSE2
    __m128i lines[8], cells[4];
    unrolled<8>([&](auto k) { lines[k] = _mm_cvtsi64_si128(int64_t(words[k])); });
    transpose_bytes(lines, cells);  // two cells a vector
    unsigned blank_bytes[4];
    unrolled<4>([&](auto n) {
      blank_bytes[n] = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(cells[n], _mm_setzero_si128())));
    });
    unsigned drawn = 0;
    unrolled<4>([&](auto n) {
      drawn |= unsigned((blank_bytes[n] & 0xFF) != 0xFF) << (2 * n) | unsigned(blank_bytes[n] < 0xFF00) << (2 * n + 1);
    });
    if (drawn == 0xFF) {
      // Eight drawn cells: eight records at fixed places.
      if (pending > 0) out = append_blank_run(out, pending);
      pending = 0;
      unrolled<4>([&](auto n) {
        out[2 * n * kCellRecordBytes] = kCellRecord;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 2 * n * kCellRecordBytes + 1), cells[n]);
        out[(2 * n + 1) * kCellRecordBytes] = kCellRecord;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + (2 * n + 1) * kCellRecordBytes + 1),
                         _mm_unpackhi_epi64(cells[n], cells[n]));
      });
      out += 8 * kCellRecordBytes;
      continue;
    }
    unrolled<4>([&](auto n) {
      words[2 * n] = uint64_t(_mm_cvtsi128_si64(cells[n]));
      words[2 * n + 1] = uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(cells[n], cells[n])));
    });
#else
    transpose_bytes(words);  // now a cell per word
    unsigned drawn = 0;
    unrolled<8>([&](auto j) { drawn |= unsigned(words[j] != 0) << j; });
#endif
    if (drawn != 0xFF) {
      unrolled<8>([&](auto j) { put_cell(words[j]); });
      continue;
    }
    // Eight drawn cells: eight records at fixed places.
    if (pending > 0) out = append_blank_run(out, pending);
    pending = 0;
    unrolled<8>([&](auto j) {
      out[j * kCellRecordBytes] = kCellRecord;
      store_little_endian(out + j * kCellRecordBytes + 1, words[j]);
    });
    out += 8 * kCellRecordBytes;
  }
  for (; c < cells_across; ++c) {
    uint64_t cell = 0;
    for (size_t k = 0; k < kCellBytes; ++k) cell |= uint64_t(row[c + k * cells_across]) << (8 * k);
    put_cell(cell);
  }
  if (pending > 0) out = append_blank_run(out, pending);
  return size_t(out - start);
}

Status write_drawing(std::span<const uint8_t> page, size_t cells_across, size_t cell_rows, ByteSink& sink) {
  // A row of more cells could outgrow the record buffer; no drawing is that wide.
  if (cells_across == 0 || cells_across > size_t(kMaxCellsAcross) || cell_rows > size_t(kMaxCellRows)) {
    return Status::failure(message::kTooWide);
  }
  auto header = drawing_header_bytes(uint16_t(cells_across), uint16_t(cells_across * cell_rows));
  if (int error = sink.write(header)) return Status::failure(message::kSystemError, error);
  std::array<uint8_t, kRecordBufferBytes> record_buffer;
  size_t record_fill = 0;
  size_t row_room = kCellRecordBytes * cells_across;
  size_t row_bytes = 8 * cells_across;
  for (size_t row = 0; row < cell_rows && row_bytes * (row + 1) <= page.size(); ++row) {
    record_fill += encode_cell_row(page.data() + row * row_bytes, cells_across, record_buffer.data() + record_fill);
    if (record_buffer.size() - record_fill < row_room) {
      if (int error = sink.write(std::span(record_buffer.data(), record_fill))) {
        return Status::failure(message::kSystemError, error);
      }
      record_fill = 0;
    }
  }
  if (record_fill > 0) {
    if (int error = sink.write(std::span(record_buffer.data(), record_fill))) {
      return Status::failure(message::kSystemError, error);
    }
  }
  return Status::ok_status();
}

}  // namespace convert
