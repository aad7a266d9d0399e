// Small builders for codec tests: drawing files and PCX files from readable parts.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/drawing_format.h"
#include "convert/pcx_format.h"

namespace codec_test {

using Bytes = std::vector<uint8_t>;

inline Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes all;
  for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

inline Bytes drawing_header(uint16_t across, uint16_t total) {
  auto header = convert::drawing_header_bytes(across, total);
  return Bytes(header.begin(), header.end());
}

// Nothing checks that eight lines are given; a shorter list makes a record cut short.
inline Bytes cell_record(std::initializer_list<uint8_t> lines) {
  Bytes record{0xFF};
  record.insert(record.end(), lines.begin(), lines.end());
  return record;
}

// value is the raw field, four times the cell count: 12 gives 00 00 0C, a run of three cells.
inline Bytes blank_run(uint16_t value) { return {0x00, uint8_t(value >> 8), uint8_t(value)}; }

// A one-plane PCX header for an image of width x height pixels.
inline convert::PcxHeader pcx_header(int width, int height, int bits_per_pixel, int bytes_per_line, int planes = 1) {
  convert::PcxHeader header{};
  header.manufacturer = 10;
  header.version = 5;
  header.encoding = 1;
  header.bits_per_pixel = uint8_t(bits_per_pixel);
  // The window's edges are inclusive, so a width of 640 is stored as 639. A width of 0 would wrap
  // to 65535.
  header.window_right.set(uint16_t(width - 1));
  header.window_bottom.set(uint16_t(height - 1));
  header.colour_planes = uint8_t(planes);
  header.bytes_per_line.set(uint16_t(bytes_per_line));
  return header;
}

inline Bytes header_bytes(const convert::PcxHeader& header) {
  auto bytes = convert::pcx_header_bytes(header);
  return Bytes(bytes.begin(), bytes.end());
}

// Comparing two of these texts compares only the first limit bytes and whether more follow, so a
// limit must be larger than the data it is to check in full.
inline std::string hex(const Bytes& bytes, size_t limit = 48) {
  static const char* digits = "0123456789ABCDEF";
  std::string text;
  for (size_t i = 0; i < bytes.size() && i < limit; ++i) {
    if (i) text += ' ';
    text += digits[bytes[i] >> 4];
    text += digits[bytes[i] & 15];
  }
  if (bytes.size() > limit) text += " ...";
  return text;
}

// Gives its bytes in reads of the listed sizes, then the rest in one read.
class ScriptedSource final : public convert::ByteSource {
 public:
  ScriptedSource(Bytes bytes, std::vector<size_t> sizes) : bytes_(std::move(bytes)), sizes_(std::move(sizes)) {}
  size_t read(std::span<uint8_t> into) override {
    size_t want = into.size();
    // Each call uses up one listed size, even when into is smaller than it. Once the list is
    // spent, into alone sets the limit.
    if (next_ < sizes_.size()) want = std::min(want, sizes_[next_++]);
    // At the end of the bytes count is 0, which is how a reader sees the end.
    size_t count = std::min(want, bytes_.size() - position_);
    std::copy_n(bytes_.begin() + long(position_), count, into.begin());
    position_ += count;
    return count;
  }

 private:
  Bytes bytes_;
  std::vector<size_t> sizes_;
  size_t next_ = 0;
  size_t position_ = 0;
};

class FailingSink final : public convert::ByteSink {
 public:
  // Refuses each write with the system's error number, so a test can follow a full disk through an
  // encoder.
  int write(std::span<const uint8_t>) override { return 28; }  // ENOSPC
};

}  // namespace codec_test
