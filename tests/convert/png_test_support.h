// PNG files for tests, built from pixels with zlib: every colour type, depth, interlacing,
// extra chunks, and damage where a test wants it.
#pragma once
#include <zlib.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace png_test {

using Bytes = std::vector<uint8_t>;

inline void put_u32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(uint8_t(value >> shift));
}

inline Bytes chunk(const char* kind, const Bytes& data) {
  Bytes out;
  put_u32(out, uint32_t(data.size()));
  Bytes typed(kind, kind + 4);
  typed.insert(typed.end(), data.begin(), data.end());
  out.insert(out.end(), typed.begin(), typed.end());
  put_u32(out, uint32_t(crc32(0, typed.data(), uInt(typed.size()))));
  return out;
}

inline Bytes deflated(const Bytes& raw, int level = 6) {
  uLongf size = compressBound(uLong(raw.size()));
  Bytes out(size);
  compress2(out.data(), &size, raw.data(), uLong(raw.size()), level);
  out.resize(size);
  return out;
}

// One pixel's samples at the file's depth, as many as its colour type has (a palette index for 3).
using Samples = std::vector<uint16_t>;

struct Image {
  uint32_t width = 0, height = 0;
  int depth = 8, colour = 0;  // colour types 0, 2, 3, 4, 6
  bool interlaced = false;
  std::vector<Samples> pixels;  // row by row
  Bytes before_image;           // chunks between IHDR and IDAT (PLTE, tRNS, text)
};

inline int channels(int colour) { return colour == 2 ? 3 : colour == 4 ? 2 : colour == 6 ? 4 : 1; }

// The filtered scanline (filter 0) of pixels x = first, first + step, ... of row y.
inline Bytes scanline(const Image& image, uint32_t y, uint32_t first, uint32_t step) {
  Bytes line{0};
  uint32_t bits = 0, accumulator = 0;
  auto put = [&](uint32_t value, int width) {
    accumulator = (accumulator << width) | value;
    bits += uint32_t(width);
    while (bits >= 8) {
      bits -= 8;
      line.push_back(uint8_t(accumulator >> bits));
    }
  };
  for (uint32_t x = first; x < image.width; x += step) {
    for (uint16_t sample : image.pixels[y * image.width + x]) {
      if (image.depth == 16) {
        put(sample >> 8, 8);
        put(sample & 0xFF, 8);
      } else {
        put(sample, image.depth);
      }
    }
  }
  if (bits > 0) line.push_back(uint8_t(accumulator << (8 - bits)));
  return line;
}

inline Bytes raw_image(const Image& image) {
  Bytes raw;
  auto append = [&](const Bytes& line) { raw.insert(raw.end(), line.begin(), line.end()); };
  if (!image.interlaced) {
    for (uint32_t y = 0; y < image.height; ++y) append(scanline(image, y, 0, 1));
    return raw;
  }
  const std::array<uint32_t, 7> x0 = {0, 4, 0, 2, 0, 1, 0}, dx = {8, 8, 4, 4, 2, 2, 1};
  const std::array<uint32_t, 7> y0 = {0, 0, 4, 0, 2, 0, 1}, dy = {8, 8, 8, 4, 4, 2, 2};
  for (size_t pass = 0; pass < 7; ++pass) {
    if (x0[pass] >= image.width) continue;  // a pass with no columns has no scanlines
    for (uint32_t y = y0[pass]; y < image.height; y += dy[pass]) append(scanline(image, y, x0[pass], dx[pass]));
  }
  return raw;
}

inline Bytes ihdr(uint32_t width, uint32_t height, int depth, int colour, bool interlaced) {
  Bytes data;
  put_u32(data, width);
  put_u32(data, height);
  data.insert(data.end(), {uint8_t(depth), uint8_t(colour), 0, 0, uint8_t(interlaced ? 1 : 0)});
  return chunk("IHDR", data);
}

inline Bytes signature() { return {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}; }

inline Bytes file_from_parts(const Bytes& header, const Bytes& before, const Bytes& idat_data) {
  Bytes file = signature();
  for (const Bytes* part : {&header, &before}) file.insert(file.end(), part->begin(), part->end());
  Bytes idat = chunk("IDAT", idat_data), end = chunk("IEND", {});
  file.insert(file.end(), idat.begin(), idat.end());
  file.insert(file.end(), end.begin(), end.end());
  return file;
}

inline Bytes encode(const Image& image) {
  return file_from_parts(ihdr(image.width, image.height, image.depth, image.colour, image.interlaced),
                         image.before_image, deflated(raw_image(image)));
}

}  // namespace png_test
