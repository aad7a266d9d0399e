/*
 * Reads a whole PCX file into memory, decodes its body into packed lines and spreads their bits
 * out to one byte a pixel. A file that is too short, has more than one bit a pixel or fails to
 * decode gives a default Page of 0 by 0.
 */
#include "one_bit_page.h"

#include <fstream>
#include <iterator>
#include <span>

#include "convert/byte_stream.h"
#include "convert/pcx_reader.h"

namespace bench {

Page load_page(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < convert::kPcxHeaderBytes) return {};
  const auto geometry = convert::pcx_geometry(std::span<const uint8_t>(bytes).first(convert::kPcxHeaderBytes));
  if (!geometry.ok() || geometry.value().bits_per_pixel != 1) return {};
  std::vector<uint8_t> image(geometry.value().image_bytes());
  convert::MemorySource source(std::span<const uint8_t>(bytes).subspan(convert::kPcxHeaderBytes));
  if (!convert::decode_pcx_body(source, image).ok()) return {};
  Page page{int(geometry.value().page_width), int(geometry.value().page_height), {}};
  page.pixels.resize(size_t(page.width) * size_t(page.height));
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      // Lines start bytes_per_line apart, not width / 8. The leftmost pixel is the top bit: x = 10
      // is in byte 1, shifted down by 5.
      const uint8_t byte = image[size_t(y) * geometry.value().bytes_per_line + size_t(x / 8)];
      page.pixels[size_t(y) * size_t(page.width) + size_t(x)] = (byte >> (7 - x % 8)) & 1;
    }
  }
  return page;
}

}  // namespace bench
