#include "convert/png_writer.h"

#include <libdeflate.h>

#include <algorithm>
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
constexpr uint8_t kFilterSub = 1;
constexpr uint8_t kFilterUp = 2;
constexpr int kMostLevel = 12;  // libdeflate's slowest

// A page whose first pass came out under one byte for every kCellsPerByte drawn cells repeats
// itself in rows: checkers, stripes, hatching, grids. Its runs outlast level 7's search, which
// then misses the repeat a period back: up to 2.6 times Pillow's size (a 2x2 checker), 1.1
// times on bands crossed by a few lines (0.39 bytes a drawn cell). Line art and text make 0.57
// bytes a drawn cell or more (the bench's pages, the samples): they pay for no second pass.
constexpr uint64_t kCellsPerByte = 2;
// libdeflate's deepest lazy search, which reaches a period back on those pages.
constexpr int kPatternLevel = 9;
// Lines up to this size (a page a quarter of the bench's or less) are tried both ways, as
// bands and unfiltered: a pass costs little there, and which one wins is not told cheaply.
constexpr size_t kBothWaysBytes = 16 * 1024;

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

// Bytes made without being cleared: the writer fills every one before it reads it back, and
// clearing a page's lines and their compression room was half a percent of a page's time.
struct Bytes {
  std::unique_ptr<uint8_t[]> data;
  size_t size = 0;
  std::span<uint8_t> all() const { return {data.get(), size}; }
};

Bytes bytes_of(size_t size) { return {std::make_unique_for_overwrite<uint8_t[]>(size), size}; }

// How many of the word's bytes are not zero, without POPCNT, which the x86-64 baseline lacks.
uint64_t nonzero_bytes(uint64_t word) {
  const uint64_t low7 = 0x7F7F7F7F7F7F7F7Full;
  const uint64_t ones = (((((word & low7) + low7) | word) & ~low7) >> 7);  // 1 in each byte not zero
  return (ones * 0x0101010101010101ull) >> 56;                             // their sum, in the top byte
}

// A line copied behind filter 0 with its bits flipped or not, a word at a time; its bits also
// ORed into `cells`, the marks of its cell row.
void copy_line(const uint8_t* from, uint8_t* to, uint8_t* cells, size_t bytes, uint64_t flip) {
  *to++ = kFilterNone;
  size_t x = 0;
  for (; x + 8 <= bytes; x += 8) {
    uint64_t word, marks;
    std::memcpy(&word, from + x, 8);
    std::memcpy(&marks, cells + x, 8);
    marks |= word;
    std::memcpy(cells + x, &marks, 8);
    word ^= flip;
    std::memcpy(to + x, &word, 8);
  }
  for (; x < bytes; ++x) {
    cells[x] |= from[x];
    to[x] = uint8_t(from[x] ^ flip);
  }
}

// How many of a cell row's marks are not zero: its drawn cells. The marks are cleared.
uint64_t drawn_cells_of(uint8_t* cells, size_t bytes) {
  uint64_t drawn = 0;
  size_t x = 0;
  for (; x + 8 <= bytes; x += 8) {
    uint64_t word;
    std::memcpy(&word, cells + x, 8);
    drawn += nonzero_bytes(word);
  }
  for (; x < bytes; ++x) drawn += cells[x] != 0;
  std::memset(cells, 0, bytes);
  return drawn;
}

// A page's lines as the image data wants them, and how many of its cells (8 lines by 8
// pixels, a last short cell row included) are drawn.
struct PageLines {
  Bytes rows;
  uint64_t drawn_cells = 0;
};

// The page's lines, each behind filter 0. In the PNG a 0 bit is black: a drawn pixel, unless
// the page is shown negative.
PageLines page_lines(std::span<const uint8_t> page, uint32_t bytes_per_row, uint32_t height, bool negative) {
  const uint64_t flip = negative ? 0 : ~uint64_t(0);
  const size_t stride = size_t(bytes_per_row) + 1;
  PageLines lines{bytes_of(stride * height)};
  std::vector<uint8_t> cells(bytes_per_row, 0);
  for (uint32_t y = 0; y < height; ++y) {
    copy_line(page.data() + size_t(y) * bytes_per_row, lines.rows.data.get() + y * stride, cells.data(), bytes_per_row,
              flip);
    if (y % 8 == 7 || y + 1 == height) lines.drawn_cells += drawn_cells_of(cells.data(), bytes_per_row);
  }
  return lines;
}

bool all_bytes_are(const uint8_t* line, size_t bytes, uint8_t value) {
  for (size_t x = 0; x < bytes; ++x) {
    if (line[x] != value) return false;
  }
  return true;
}

// Whether half the lines or more are blank or fully drawn: bands of rows, which the unfiltered
// lines leave at Pillow's size or over it at any level.
bool mostly_solid_lines(std::span<const uint8_t> rows, uint32_t bytes_per_row, uint32_t height) {
  const size_t stride = size_t(bytes_per_row) + 1;
  uint64_t solid = 0;
  for (uint32_t y = 0; y < height && bytes_per_row > 0; ++y) {
    const uint8_t* line = rows.data() + y * stride + 1;
    if ((line[0] == 0 || line[0] == 0xFF) && all_bytes_are(line, bytes_per_row, line[0])) ++solid;
  }
  return 2 * solid >= height;
}

// The lines of such a page as runs of zeros: a solid line becomes its first byte and zeros
// (filter Sub), a line like the one above all zeros (Up). A line of zeros stays unfiltered, so
// that a black band is one run across its filter bytes, and so does a line neither rule fits.
Bytes band_filtered(std::span<const uint8_t> rows, uint32_t bytes_per_row, uint32_t height) {
  const size_t stride = size_t(bytes_per_row) + 1;
  Bytes filtered = bytes_of(rows.size());
  std::copy(rows.begin(), rows.end(), filtered.data.get());
  for (uint32_t y = 0; y < height && bytes_per_row > 0; ++y) {
    const uint8_t* line = rows.data() + y * stride + 1;
    uint8_t* out = filtered.data.get() + y * stride;
    const bool solid = all_bytes_are(line, bytes_per_row, line[0]);
    if (solid && line[0] == 0) continue;
    if (solid) {
      out[0] = kFilterSub;
      std::fill(out + 2, out + stride, 0);  // each byte less the one before it
    } else if (y > 0 && std::memcmp(line, line - stride, bytes_per_row) == 0) {
      out[0] = kFilterUp;
      std::fill(out + 1, out + stride, 0);  // each byte less the one above it
    }
  }
  return filtered;
}

// The image data chunk around `lines` compressed at `level`: 8 bytes of room for its length
// and type before the zlib stream and 4 for its CRC after it, as sealed_chunk wants them.
Status compress_into_chunk(std::span<const uint8_t> lines, int level, Bytes& idat) {
  libdeflate_compressor* compressor = compressor_at(level);
  if (compressor == nullptr) return Status::failure(message::kSystemError, ENOMEM);
  try {
    idat = bytes_of(8 + libdeflate_zlib_compress_bound(compressor, lines.size()) + 4);
  } catch (const std::bad_alloc&) {
    return Status::failure(message::kSystemError, ENOMEM);
  }
  const size_t packed =
      libdeflate_zlib_compress(compressor, lines.data(), lines.size(), idat.data.get() + 8, idat.size - 12);
  if (packed == 0) return Status::failure(message::kSystemError, ENOMEM);
  idat.size = 8 + packed + 4;
  return Status::ok_status();
}

// The image's chunks around an image data chunk already compressed, a write each.
Status write_chunks(const PngImage& image, const Bytes& idat, ByteSink& sink) {
  std::array<uint8_t, 12> end{};
  int error = write_header(image, sink);
  if (error == 0 && image.colour == PngColour::palette) error = write_palette(image.palette, sink);
  if (error == 0) error = sink.write(sealed_chunk("IDAT", idat.all()));
  if (error == 0) error = sink.write(sealed_chunk("IEND", end));
  if (error != 0) return Status::failure(message::kSystemError, error);
  return Status::ok_status();
}

// Compresses `lines` at `level` and keeps the result in `best` when it is smaller.
Status keep_smaller(std::span<const uint8_t> lines, int level, Bytes& best) {
  Bytes idat;
  const Status status = compress_into_chunk(lines, level, idat);
  if (status.ok() && idat.size < best.size) std::swap(best, idat);
  return status;
}

// The second pass of a patterned page: level 9 on its lines as bands or as they are (both ways
// on a small page), the smallest image data kept in idat.
Status recompress_patterned(std::span<const uint8_t> lines, uint32_t bytes_per_row, uint32_t height, Bytes& idat) {
  const bool both = lines.size() <= kBothWaysBytes;
  const bool bands = mostly_solid_lines(lines, bytes_per_row, height);
  if (both || !bands) {
    const Status status = keep_smaller(lines, kPatternLevel, idat);
    if (!status.ok() || !both) return status;
  }
  try {
    return keep_smaller(band_filtered(lines, bytes_per_row, height).all(), kPatternLevel, idat);
  } catch (const std::bad_alloc&) {
    return Status::failure(message::kSystemError, ENOMEM);
  }
}

}  // namespace

Status write_png_image(const PngImage& image, int level, ByteSink& sink) {
  if (!fits_format(image) || level < 0 || level > kMostLevel) return Status::failure(message::kSystemError, EINVAL);
  Bytes idat;
  const Status packed = compress_into_chunk(image.lines, level, idat);
  if (!packed.ok()) return packed;
  return write_chunks(image, idat, sink);
}

Status write_png(std::span<const uint8_t> page, uint32_t bytes_per_row, uint32_t height, bool negative,
                 ByteSink& sink) {
  if (page.size() < uint64_t(bytes_per_row) * height) return Status::failure(message::kSystemError, EINVAL);
  PageLines lines;
  try {
    lines = page_lines(page, bytes_per_row, height, negative);
  } catch (const std::bad_alloc&) {
    return Status::failure(message::kSystemError, ENOMEM);
  }
  const PngImage image{8 * bytes_per_row, height, 1, PngColour::grey, {}, lines.rows.all()};
  Bytes idat;
  Status status = compress_into_chunk(image.lines, kPageLevel, idat);
  if (!status.ok()) return status;
  if ((idat.size - 12) * kCellsPerByte < lines.drawn_cells) {
    status = recompress_patterned(image.lines, bytes_per_row, height, idat);
    if (!status.ok()) return status;
  }
  return write_chunks(image, idat, sink);
}

}  // namespace convert
