#include "convert/png_reader.h"

#include <spng.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/pcx_format.h"

namespace convert {

namespace {

// Ancillary chunks the library keeps (a colour profile, suggested palettes, Exif; text never
// reaches it) take at most this much memory, a compressed profile inflated included, so a small
// file cannot claim gigabytes for them.
constexpr size_t kChunkBytesLimit = 4u << 20;
constexpr size_t kChunkCacheLimit = 16u << 20;

constexpr size_t kSignatureBytes = 8;
constexpr uint32_t kLargestChunk = 0x7FFFFFFF;  // longer ones are the library's to refuse

// Where the pixels of each interlace pass lie in a row: the first column and the step.
constexpr std::array<uint32_t, 7> kPassFirstColumn = {0, 4, 0, 2, 0, 1, 0};
constexpr std::array<uint32_t, 7> kPassColumnStep = {8, 8, 4, 4, 2, 2, 1};

// Luminance scaled by 1000 (BT.601 weights in thousandths) keeps the test exact in integers.
constexpr uint32_t kWhiteLuminance = 255 * 1000;

uint32_t big_endian_32(const uint8_t* bytes) {
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

Status damaged(int error) { return Status::failure_because(message::kPcxFormat, spng_strerror(error)); }

bool is_text_chunk(const uint8_t* type) {
  return std::memcmp(type, "tEXt", 4) == 0 || std::memcmp(type, "zTXt", 4) == 0 || std::memcmp(type, "iTXt", 4) == 0;
}

uint32_t channels(uint32_t colour_type) {
  switch (colour_type) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;  // grey, or palette indices
  }
}

// The test for one RGBA pixel, its limit worked out once.
class PixelRule {
 public:
  explicit PixelRule(const PngThreshold& rule) : negative_(rule.negative), limit_(rule.threshold * kWhiteLuminance) {}

  bool drawn(const uint8_t* rgba) const {
    uint32_t alpha = rgba[3];
    if (alpha == 0) return false;
    uint32_t luminance = 299 * rgba[0] + 587 * rgba[1] + 114 * rgba[2];
    // Both sides times 255: the pixel laid over white (or black) at its alpha, without a division.
    if (negative_) return luminance * alpha >= limit_;
    return luminance * alpha + kWhiteLuminance * (255 - alpha) < limit_;
  }

 private:
  bool negative_;
  uint32_t limit_;
};

}  // namespace

// The file as the library reads it, without its text chunks (tEXt, zTXt, iTXt): nothing here
// reads them, and the library keeps each one in memory, so that past its cache limit it would
// call a valid file with much text damaged. Their checksums go unchecked, as the library's own
// default discards an ancillary chunk whose checksum is wrong; the first chunk (the header,
// which the library wants first) always passes.
class TextChunkSkipper {
 public:
  explicit TextChunkSkipper(ByteSource& source) : source_(source) {}

  // The next bytes of the file without text chunks; false when it ends first.
  bool read(std::span<uint8_t> into) {
    while (!into.empty()) {
      size_t count = 0;
      if (header_given_ < header_.size()) {
        count = std::min(into.size(), header_.size() - header_given_);
        std::memcpy(into.data(), header_.data() + header_given_, count);
        header_given_ += count;
      } else if (passing_ == 0) {
        if (!next_chunk()) return false;
      } else {
        count = size_t(std::min<uint64_t>(into.size(), passing_));
        if (read_fully(source_, into.first(count)) != count) return false;
        passing_ -= count;
      }
      into = into.subspan(count);
    }
    return true;
  }

 private:
  // Reads the next chunk's header; text chunks are read past until another comes.
  bool next_chunk() {
    for (;;) {
      if (read_fully(source_, header_) != header_.size()) return false;
      const uint32_t length = big_endian_32(header_.data());
      const bool skipped = !first_chunk_ && length <= kLargestChunk && is_text_chunk(header_.data() + 4);
      first_chunk_ = false;
      if (!skipped) {
        header_given_ = 0;
        passing_ = uint64_t(length) + 4;  // its data and checksum
        return true;
      }
      if (!read_past(uint64_t(length) + 4)) return false;
    }
  }

  bool read_past(uint64_t bytes) {
    std::array<uint8_t, 16384> piece;
    while (bytes > 0) {
      const size_t count = size_t(std::min<uint64_t>(bytes, piece.size()));
      if (read_fully(source_, std::span(piece.data(), count)) != count) return false;
      bytes -= count;
    }
    return true;
  }

  ByteSource& source_;
  uint64_t passing_ = kSignatureBytes;  // bytes handed over as they are before the next chunk
  std::array<uint8_t, 8> header_{};     // the chunk header read last: length and type
  size_t header_given_ = 8;             // how much of it the library has had
  bool first_chunk_ = true;
};

namespace {

int read_from_source(spng_ctx*, void* user, void* into, size_t length) {
  auto* stream = static_cast<TextChunkSkipper*>(user);
  return stream->read(std::span(static_cast<uint8_t*>(into), length)) ? 0 : SPNG_IO_EOF;
}

}  // namespace

uint32_t PngGeometry::bits_per_pixel() const { return bit_depth * channels(colour_type); }

uint64_t png_buffer_bytes(const PngGeometry& geometry) {
  return kPcxHeaderBytes + (uint64_t(geometry.width) + 7) / 8 * geometry.height;
}

void PngReader::ContextFree::operator()(spng_ctx* context) const { spng_ctx_free(context); }

PngReader::PngReader(ByteSource& source) : stream_(std::make_unique<TextChunkSkipper>(source)) {}

PngReader::~PngReader() = default;

Result<PngGeometry> PngReader::read_header() {
  // The stream's Adler-32 is left unchecked: the CRC of every chunk covers each stored byte
  // already, and summing the inflated image again was a tenth of the time of a 1-bit page.
  context_.reset(spng_ctx_new(SPNG_CTX_IGNORE_ADLER32));
  if (!context_) return Status::failure(message::kInsufficientMemory);
  spng_ctx* context = context_.get();
  int error = spng_set_png_stream(context, read_from_source, stream_.get());
  if (error == 0) error = spng_set_chunk_limits(context, kChunkBytesLimit, kChunkCacheLimit);
  if (error != 0) return damaged(error);
  spng_ihdr header;
  if (int failed = spng_get_ihdr(context, &header)) return damaged(failed);
  PngGeometry geometry;
  geometry.width = header.width;
  geometry.height = header.height;
  geometry.bit_depth = header.bit_depth;
  geometry.colour_type = header.color_type;
  geometry.interlaced = header.interlace_method != 0;
  header_ = geometry;
  if (geometry.width < 8 || geometry.height < 8) return Status::failure(message::kPcxHeader);
  geometry.cells_across = geometry.width / 8;
  if (geometry.cells_across > uint32_t(kMaxCellsAcross)) return Status::failure(message::kTooWide);
  geometry.cell_rows = geometry.height / 8;
  if (geometry.cell_rows > uint32_t(kMaxCellRows)) {
    geometry.cell_rows = kMaxCellRows;
    geometry.truncated = true;
  }
  return geometry;
}

Status PngReader::read_page(const PngGeometry& geometry, const PngThreshold& rule, std::span<uint8_t> page) {
  if (!context_) return Status::failure(message::kPcxFormat);
  std::memset(page.data(), 0, geometry.page_bytes());
  Status status = read_rows(geometry, rule, page);
  if (!status.ok()) return status;
  // The chunks after the image, up to its end: a damaged file is found even there.
  if (int error = spng_decode_chunks(context_.get())) return damaged(error);
  return Status::ok_status();
}

Status PngReader::read_rows(const PngGeometry& geometry, const PngThreshold& rule, std::span<uint8_t> page) {
  spng_ctx* context = context_.get();
  spng_trns transparency;
  int has_transparency = spng_get_trns(context, &transparency);
  if (has_transparency != 0 && has_transparency != SPNG_ECHUNKAVAIL) return damaged(has_transparency);
  // A plain 1-bit grey image is the page already, a 0 bit black: its rows are taken as they are.
  // (Threshold 0 draws no black, or with negative every white and black pixel: that goes pixel by pixel.)
  bool packed = geometry.colour_type == SPNG_COLOR_TYPE_GRAYSCALE && geometry.bit_depth == 1 && !geometry.interlaced &&
                has_transparency == SPNG_ECHUNKAVAIL && rule.threshold > 0;
  int format = packed ? SPNG_FMT_PNG : SPNG_FMT_RGBA8;
  int flags = SPNG_DECODE_PROGRESSIVE | (packed ? 0 : SPNG_DECODE_TRNS);
  if (int error = spng_decode_image(context, nullptr, 0, format, flags)) return damaged(error);

  const uint32_t across = geometry.cells_across;
  const uint32_t kept_rows = geometry.cell_rows * 8;
  const uint32_t kept_columns = across * 8;
  std::vector<uint8_t> row(packed ? (size_t(geometry.width) + 7) / 8 : size_t(geometry.width) * 4);
  // Packed rows of whole cells are decoded into the page itself, and turned to drawn bits at once.
  bool into_page = packed && row.size() == across;
  PixelRule pixel_rule(rule);
  for (;;) {
    spng_row_info where;
    if (int error = spng_get_row_info(context, &where)) return damaged(error);
    if (geometry.interlaced && (where.pass < 0 || where.pass > 6)) return damaged(SPNG_EINTERNAL);
    bool kept = where.row_num < kept_rows;
    uint8_t* line = page.data() + size_t(kept ? where.row_num : 0) * across;
    int error = spng_decode_scanline(context, kept && into_page ? line : row.data(), row.size());
    if (error != 0 && error != SPNG_EOI) return damaged(error);
    if (kept && !into_page) {
      if (packed) {
        std::memcpy(line, row.data(), across);
      } else {
        uint32_t first = geometry.interlaced ? kPassFirstColumn[size_t(where.pass)] : 0;
        uint32_t step = geometry.interlaced ? kPassColumnStep[size_t(where.pass)] : 1;
        const uint8_t* pixel = row.data();
        for (uint32_t x = first; x < kept_columns; x += step, pixel += 4) {
          if (pixel_rule.drawn(pixel)) line[x / 8] = uint8_t(line[x / 8] | (0x80 >> (x % 8)));
        }
      }
    }
    if (error == SPNG_EOI) break;
  }
  // In the file a 0 bit is black: drawn, unless the image is negative.
  if (packed && !rule.negative) reverse_page(page.first(geometry.page_bytes()));
  return Status::ok_status();
}

}  // namespace convert
