#include "convert/pcx_encoder.h"

#include <array>
#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

namespace convert {

namespace {

// Length of the run of equal bytes starting at line[0], at most limit.
size_t run_length(const uint8_t* line, size_t limit) {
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

class ChunkWriter {
 public:
  explicit ChunkWriter(ByteSink& sink) : sink_(sink) {}
  uint8_t* end() { return buffer_.data() + fill_; }
  size_t free_bytes() const { return buffer_.size() - fill_; }
  void advance(size_t count) { fill_ += count; }
  void append(std::span<const uint8_t> bytes) {
    std::memcpy(end(), bytes.data(), bytes.size());
    fill_ += bytes.size();
  }
  int flush() {
    int error = fill_ > 0 ? sink_.write(std::span(buffer_.data(), fill_)) : 0;
    fill_ = 0;
    return error;
  }

 private:
  ByteSink& sink_;
  std::array<uint8_t, kPcxBufferBytes> buffer_;
  size_t fill_ = 0;
};

// A line too long for the buffer (more than 3936 bytes) goes through a line-sized scratch.
int encode_long_line(std::span<const uint8_t> line, ChunkWriter& writer) {
  std::vector<uint8_t> encoded(2 * line.size());
  size_t length = encode_pcx_line(line, encoded.data());
  for (size_t done = 0; done < length;) {
    if (writer.free_bytes() == 0) {
      if (int error = writer.flush()) return error;
    }
    size_t part = std::min(writer.free_bytes(), length - done);
    writer.append(std::span(encoded.data() + done, part));
    done += part;
  }
  return 0;
}

}  // namespace

namespace {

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

}  // namespace

size_t encode_pcx_line(std::span<const uint8_t> line, uint8_t* out) {
  const uint8_t* bytes = line.data();
  size_t size = line.size();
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
          size_t escaped = bytes[i] >= 0xC0;
          out[0] = 0xC1;
          out[escaped] = bytes[i];
          out += 1 + escaped;
          ++i;
        } else if (singles > 1) {
          emit_singles(word, escapes, out);
          out += singles + uint8_t(escapes >> (8 * singles - 8));
          i += singles;
        }
        size_t limit = size - i < kMaxRun ? size - i : kMaxRun;
        size_t run = run_length(bytes + i, limit);
        out[0] = uint8_t(0xC0 + run);
        out[1] = bytes[i];
        out += 2;
        i += run;
      }
      if (i >= size) break;
    }
    uint8_t value = bytes[i];
    // A byte unlike the next: the common case of a drawn line.
    if (i + 1 == size || bytes[i + 1] != value) {
      // Without a branch on the value: drawn lines mix bytes below and above 0xC0 at random.
      size_t escaped = value >= 0xC0;
      out[0] = 0xC1;
      out[escaped] = value;
      out += 1 + escaped;
      ++i;
      continue;
    }
    size_t limit = size - i < kMaxRun ? size - i : kMaxRun;
    size_t run = run_length(bytes + i, limit);
    *out++ = uint8_t(0xC0 + run);
    *out++ = value;
    i += run;
  }
  return size_t(out - start);
}

Status encode_pcx(const PcxHeader& header, std::span<const uint8_t> page, size_t bytes_per_row, ByteSink& sink) {
  ChunkWriter writer(sink);
  writer.append(pcx_header_bytes(header));
  size_t line_room = 2 * bytes_per_row;
  size_t lines = bytes_per_row == 0 ? 0 : page.size() / bytes_per_row;
  for (size_t y = 0; y < lines; ++y) {
    std::span<const uint8_t> line = page.subspan(y * bytes_per_row, bytes_per_row);
    if (writer.free_bytes() < line_room) {
      if (int error = writer.flush()) return Status::failure(message::kSystemError, error);
    }
    if (line_room <= writer.free_bytes()) {
      writer.advance(encode_pcx_line(line, writer.end()));
    } else if (int error = encode_long_line(line, writer)) {
      return Status::failure(message::kSystemError, error);
    }
  }
  if (int error = writer.flush()) return Status::failure(message::kSystemError, error);
  return Status::ok_status();
}

}  // namespace convert
