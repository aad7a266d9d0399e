#include "pc/host/png_encoder.h"

#include <zlib.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace pc::host {

namespace {

constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
constexpr uint8_t kPaletteColourType = 3;
// Line art deflates to a few kilobytes at any level; the fastest keeps a frame cheap.
constexpr int kCompressionLevel = Z_BEST_SPEED;

void append_u32(std::string& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(char((value >> shift) & 0xFF));
}

void append_chunk(std::string& out, std::string_view type, std::string_view data) {
  append_u32(out, uint32_t(data.size()));
  const size_t start = out.size();
  out += type;
  out += data;
  const auto* bytes = reinterpret_cast<const Bytef*>(out.data() + start);
  append_u32(out, uint32_t(crc32(crc32(0, nullptr, 0), bytes, uInt(out.size() - start))));
}

// Each line: filter type 0, then the pixels packed from the high bit.
std::vector<uint8_t> packed_lines(const IndexedFrame& frame, int depth) {
  const size_t line_bytes = (size_t(frame.width) * size_t(depth) + 7) / 8;
  std::vector<uint8_t> lines(size_t(frame.height) * (line_bytes + 1), 0);
  const int per_byte = 8 / depth;
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* out = lines.data() + size_t(y) * (line_bytes + 1) + 1;
    const uint8_t* row = frame.pixels.data() + size_t(y) * size_t(frame.width);
    for (int x = 0; x < frame.width; ++x) {
      const int shift = 8 - depth * (x % per_byte + 1);
      out[x / per_byte] |= uint8_t(row[x] << shift);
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
  uLongf deflated_size = compressBound(uLong(lines.size()));
  std::string deflated(deflated_size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(deflated.data()), &deflated_size, lines.data(), uLong(lines.size()),
                kCompressionLevel) != Z_OK) {
    return {};
  }
  deflated.resize(deflated_size);

  std::string header;
  append_u32(header, uint32_t(frame.width));
  append_u32(header, uint32_t(frame.height));
  header.push_back(char(depth));
  header.push_back(char(kPaletteColourType));
  header.append(3, '\0');  // deflate, adaptive filtering, no interlace
  std::string palette;
  for (uint32_t rgb : frame.palette) {
    palette.push_back(char((rgb >> 16) & 0xFF));
    palette.push_back(char((rgb >> 8) & 0xFF));
    palette.push_back(char(rgb & 0xFF));
  }

  std::string out(kSignature);
  append_chunk(out, "IHDR", header);
  append_chunk(out, "PLTE", palette);
  append_chunk(out, "IDAT", deflated);
  append_chunk(out, "IEND", {});
  return out;
}

}  // namespace pc::host
