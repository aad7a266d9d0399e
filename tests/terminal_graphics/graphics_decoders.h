// Small decoders of what the graphics face sends, written for tests from the formats
// alone: a sixel image, and the kitty protocol's chunks with the PNG they carry.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace graphics_decoders {

// An image as 0xRRGGBB per pixel; `error` says why one could not be read.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pixels;
  std::string error;
  uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// One DCS q ... ST sixel image with raster attributes; colours come back in 8 bits from
// the percentages. Pixels no sixel set stay 0xFF000000.
RgbImage decode_sixel(std::string_view bytes);
inline constexpr uint32_t kUnset = 0xFF000000;

// The kitty graphics sequences in `bytes`: the keys of the first chunk, and the payload
// of every chunk joined, base64 decoded.
struct KittyTransmission {
  std::string keys;     // "a=T,f=100,..."
  std::string payload;  // decoded bytes
  size_t chunks = 0;
  size_t largest_chunk = 0;  // base64 characters
  bool last_ends = false;    // the last chunk says m=0, every other m=1
  std::string error;
};
KittyTransmission decode_kitty(std::string_view bytes);

// A PNG of colour type 3 (palette), any bit depth, filter type 0 on every line.
RgbImage decode_png(std::string_view bytes);

}  // namespace graphics_decoders
