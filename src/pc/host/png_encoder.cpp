/*
 * Encodes an indexed frame as a PNG in memory through libspng. The palette size decides the bit
 * depth, the pixels are packed to that depth, and spng hands the finished bytes to a callback that
 * appends them to a string. The spng calls form a chain in which the first error skips the rest,
 * and a refused frame or a failed call gives an empty string, not a partial file.
 */
#include "pc/host/png_encoder.h"

#include <spng.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

namespace pc::host {

namespace {

// Line art deflates to a few kilobytes at any level; the fastest keeps a frame cheap. With
// no row filter a line repeated is a match one line back; filters cost time and, on two
// colours, bytes.
constexpr int kCompressionLevel = 1;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_NONE;

struct ContextFree {
  void operator()(spng_ctx* context) const { spng_ctx_free(context); }
};
using Context = std::unique_ptr<spng_ctx, ContextFree>;

// The user pointer is the string registered with spng_set_png_stream; returning 0 tells spng the
// write succeeded.
int append_to_string(spng_ctx*, void* user, void* bytes, size_t length) {
  static_cast<std::string*>(user)->append(static_cast<const char*>(bytes), length);
  return 0;
}

// The pixels packed from the high bit, `depth` bits each, every line starting a byte.
std::vector<uint8_t> packed_lines(const IndexedFrame& frame, int depth) {
  const size_t width = size_t(frame.width);
  // Rounded up to whole bytes: 10 pixels at 1 bit take 2 bytes.
  const size_t line_bytes = (width * size_t(depth) + 7) / 8;
  const size_t per_byte = size_t(8 / depth);
  const uint32_t mask = (1u << depth) - 1;
  std::vector<uint8_t> lines(size_t(frame.height) * line_bytes, 0);
  for (int y = 0; y < frame.height; ++y) {
    uint8_t* out = lines.data() + size_t(y) * line_bytes;
    const uint8_t* row = frame.pixels.data() + size_t(y) * width;
    for (size_t x = 0; x < width; x += per_byte) {
      const size_t count = std::min(per_byte, width - x);
      uint32_t byte = 0;
      // Places past the end of the row shift in zeros, so a short last byte keeps its pixels at
      // the high end: 1, 0, 1 at 1 bit gives 0xA0. The mask keeps an index too large for the depth
      // out of the neighbouring pixels.
      for (size_t i = 0; i < per_byte; ++i) byte = byte << depth | (i < count ? row[x + i] & mask : 0u);
      *out++ = uint8_t(byte);
    }
  }
  return lines;
}

// The entries array holds 256 colours; png_image refuses larger palettes before calling this.
spng_plte palette_of(const IndexedFrame& frame) {
  spng_plte palette{};
  palette.n_entries = uint32_t(frame.palette.size());
  for (size_t i = 0; i < frame.palette.size(); ++i) {
    const uint32_t rgb = frame.palette[i];
    palette.entries[i] = {uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb), 0xFF};
  }
  return palette;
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
  // Multiplied as size_t, since the product of two ints could overflow; packed_lines relies on
  // this check when it reads the rows.
  if (frame.pixels.size() < size_t(frame.width) * size_t(frame.height)) return {};
  const int depth = png_bit_depth(frame.palette.size());
  const std::vector<uint8_t> lines = packed_lines(frame, depth);
  Context context(spng_ctx_new(SPNG_CTX_ENCODER));
  if (!context) return {};
  std::string out;
  spng_ihdr header{};
  header.width = uint32_t(frame.width);
  header.height = uint32_t(frame.height);
  header.bit_depth = uint8_t(depth);
  header.color_type = SPNG_COLOR_TYPE_INDEXED;
  spng_plte palette = palette_of(frame);
  int error = spng_set_png_stream(context.get(), append_to_string, &out);
  if (error == 0) error = spng_set_ihdr(context.get(), &header);
  if (error == 0) error = spng_set_plte(context.get(), &palette);
  if (error == 0) error = spng_set_option(context.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
  if (error == 0) error = spng_set_option(context.get(), SPNG_FILTER_CHOICE, kFilterChoice);
  // SPNG_FMT_PNG means the lines are already in the header's bit depth and layout, so their size
  // has to match it.
  if (error == 0)
    error = spng_encode_image(context.get(), lines.data(), lines.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  return error == 0 ? out : std::string();
}

}  // namespace pc::host
