#include "convert/png_writer.h"

#include <libdeflate.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "convert/png_signature.h"

namespace convert {

namespace {

// Tuned on 1-bit line art (bench/png_vs_peers.sh). With no row filter a line like the one
// above is a match one line back; the other filters turn white runs and repeated lines into
// noise. Level 7 is the first whose search finds lines repeated two or more lines back:
// levels 5 and 6, a third faster, make hatching, every second line drawn or an 8x8
// checker two to three times the size of Pillow's files, where level 7 stays below them.
constexpr int kPageLevel = 7;
constexpr uint8_t kFilterNone = 0;
constexpr int kMostLevel = 12;  // libdeflate's slowest

struct CompressorFree {
  void operator()(libdeflate_compressor* compressor) const { libdeflate_free_compressor(compressor); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// One compressor a level and thread, kept for the run: allocating one is a third of the cost
// of a page. Null for a level libdeflate has not, or without the memory for it.
libdeflate_compressor* compressor_at(int level) {
  thread_local std::array<Compressor, kMostLevel + 1> kept;
  Compressor& compressor = kept[size_t(level)];
  if (!compressor) compressor.reset(libdeflate_alloc_compressor(level));
  return compressor.get();
}

void put_big_endian32(uint8_t* at, uint32_t value) {
  at[0] = uint8_t(value >> 24);
  at[1] = uint8_t(value >> 16);
  at[2] = uint8_t(value >> 8);
  at[3] = uint8_t(value);
}

// A chunk is its length, type, data and the CRC of type and data; `chunk` holds 8 bytes of
// room before the data and 4 after it, so each chunk goes out in one write.
std::span<const uint8_t> sealed_chunk(const char (&type)[5], std::span<uint8_t> chunk) {
  const size_t length = chunk.size() - 12;
  put_big_endian32(chunk.data(), uint32_t(length));
  std::memcpy(chunk.data() + 4, type, 4);
  put_big_endian32(chunk.data() + 8 + length, libdeflate_crc32(0, chunk.data() + 4, length + 4));
  return chunk;
}

bool fits_format(const PngImage& image) {
  const uint8_t depth = image.bit_depth;
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return false;
  if (image.colour == PngColour::grey && !image.palette.empty()) return false;
  if (image.colour == PngColour::palette && (image.palette.empty() || image.palette.size() > (1u << depth)))
    return false;
  return image.lines.size() == uint64_t(image.height) * (1 + png_line_bytes(image.width, depth));
}

// The signature and the header chunk, in one write.
int write_header(const PngImage& image, ByteSink& sink) {
  std::array<uint8_t, 8 + 8 + 13 + 4> bytes{};
  std::memcpy(bytes.data(), kPngSignature.data(), kPngSignature.size());
  uint8_t* data = bytes.data() + 16;
  put_big_endian32(data, image.width);
  put_big_endian32(data + 4, image.height);
  data[8] = image.bit_depth;
  data[9] = uint8_t(image.colour);  // compression, filter method and interlace stay 0
  sealed_chunk("IHDR", std::span(bytes).subspan(8));
  return sink.write(bytes);
}

int write_palette(std::span<const uint32_t> palette, ByteSink& sink) {
  std::array<uint8_t, 8 + 3 * 256 + 4> bytes{};
  uint8_t* entry = bytes.data() + 8;
  for (uint32_t rgb : palette) {
    *entry++ = uint8_t(rgb >> 16);
    *entry++ = uint8_t(rgb >> 8);
    *entry++ = uint8_t(rgb);
  }
  return sink.write(sealed_chunk("PLTE", std::span(bytes).first(8 + 3 * palette.size() + 4)));
}

// A line copied with its bits flipped or not, a word at a time.
void copy_line(const uint8_t* from, uint8_t* to, size_t bytes, uint64_t flip) {
  size_t x = 0;
  for (; x + 8 <= bytes; x += 8) {
    uint64_t word;
    std::memcpy(&word, from + x, 8);
    word ^= flip;
    std::memcpy(to + x, &word, 8);
  }
  for (; x < bytes; ++x) to[x] = uint8_t(from[x] ^ flip);
}

// The page's lines, each behind its filter byte. In the PNG a 0 bit is black: a drawn pixel,
// unless the page is shown negative.
std::vector<uint8_t> filtered_rows(std::span<const uint8_t> page, uint32_t bytes_per_row, uint32_t height,
                                   bool negative) {
  const uint64_t flip = negative ? 0 : ~uint64_t(0);
  std::vector<uint8_t> rows(size_t(bytes_per_row + 1) * height);
  uint8_t* out = rows.data();
  for (uint32_t y = 0; y < height; ++y) {
    *out++ = kFilterNone;
    copy_line(page.data() + size_t(y) * bytes_per_row, out, bytes_per_row, flip);
    out += bytes_per_row;
  }
  return rows;
}

}  // namespace

Status write_png_image(const PngImage& image, int level, ByteSink& sink) {
  if (!fits_format(image) || level < 0 || level > kMostLevel) return Status::failure(message::kSystemError, EINVAL);
  libdeflate_compressor* compressor = compressor_at(level);
  if (compressor == nullptr) return Status::failure(message::kSystemError, ENOMEM);
  std::vector<uint8_t> idat;
  try {
    idat.resize(8 + libdeflate_zlib_compress_bound(compressor, image.lines.size()) + 4);
  } catch (const std::bad_alloc&) {
    return Status::failure(message::kSystemError, ENOMEM);
  }
  const size_t packed =
      libdeflate_zlib_compress(compressor, image.lines.data(), image.lines.size(), idat.data() + 8, idat.size() - 12);
  if (packed == 0) return Status::failure(message::kSystemError, ENOMEM);
  idat.resize(8 + packed + 4);
  std::array<uint8_t, 12> end{};
  int error = write_header(image, sink);
  if (error == 0 && image.colour == PngColour::palette) error = write_palette(image.palette, sink);
  if (error == 0) error = sink.write(sealed_chunk("IDAT", idat));
  if (error == 0) error = sink.write(sealed_chunk("IEND", end));
  if (error != 0) return Status::failure(message::kSystemError, error);
  return Status::ok_status();
}

Status write_png(std::span<const uint8_t> page, uint32_t bytes_per_row, uint32_t height, bool negative,
                 ByteSink& sink) {
  if (page.size() < uint64_t(bytes_per_row) * height) return Status::failure(message::kSystemError, EINVAL);
  std::vector<uint8_t> rows;
  try {
    rows = filtered_rows(page, bytes_per_row, height, negative);
  } catch (const std::bad_alloc&) {
    return Status::failure(message::kSystemError, ENOMEM);
  }
  return write_png_image({8 * bytes_per_row, height, 1, PngColour::grey, {}, rows}, kPageLevel, sink);
}

}  // namespace convert
