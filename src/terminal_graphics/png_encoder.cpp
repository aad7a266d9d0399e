#include "terminal_graphics/png_encoder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "convert/png_writer.h"

namespace pc::host {

namespace {

// Line art deflates to a few kilobytes at any level; the fastest keeps a frame cheap. With
// no row filter a line repeated is a match one line back; filters cost time and, on two
// colours, bytes.
constexpr int kCompressionLevel = 1;

class StringSink final : public convert::ByteSink {
 public:
  explicit StringSink(std::string& out) : out_(out) {}
  int write(std::span<const uint8_t> bytes) override {
    out_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return 0;
  }

 private:
  std::string& out_;
};

// The pixels packed from the high bit, `depth` bits each, every line behind its filter byte
// (none) and starting a byte.
std::vector<uint8_t> packed_lines(const IndexedFrame& frame, int depth) {
  const size_t width = size_t(frame.width);
  const size_t line_bytes = 1 + size_t(convert::png_line_bytes(uint32_t(width), uint8_t(depth)));
  const size_t per_byte = size_t(8 / depth);
  const uint32_t mask = (1u << depth) - 1;
  std::vector<uint8_t> lines(size_t(frame.height) * line_bytes, 0);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* out = lines.data() + size_t(y) * line_bytes + 1;
    const uint8_t* row = frame.pixels.data() + size_t(y) * width;
    for (size_t x = 0; x < width; x += per_byte) {
      const size_t count = std::min(per_byte, width - x);
      uint32_t byte = 0;
      for (size_t i = 0; i < per_byte; ++i) byte = byte << depth | (i < count ? row[x + i] & mask : 0u);
      *out++ = uint8_t(byte);
    }
  }
  return lines;
}

}  // namespace

int png_bit_depth(size_t colours) {
  if (colours <= 2) return 1;
  if (colours <= 4) return 2;
  if (colours <= 16) return 4;
  return 8;
}

std::string png_image(const IndexedFrame& frame) {
  if (frame.width <= 0 || frame.height <= 0 || frame.palette.empty() || frame.palette.size() > 256) return {};
  if (frame.pixels.size() < size_t(frame.width) * size_t(frame.height)) return {};
  const int depth = png_bit_depth(frame.palette.size());
  const std::vector<uint8_t> lines = packed_lines(frame, depth);
  const convert::PngImage image{uint32_t(frame.width),       uint32_t(frame.height), uint8_t(depth),
                                convert::PngColour::palette, frame.palette,          lines};
  std::string out;
  StringSink sink(out);
  return convert::write_png_image(image, kCompressionLevel, sink).ok() ? out : std::string();
}

}  // namespace pc::host
