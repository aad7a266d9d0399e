#include "convert/pcx_reader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "convert/drawing_format.h"
#include "convert/pcx_block_decoder.h"
#include "convert/simd.h"

namespace convert {

namespace {

// Eight 2-bit page bytes to the four 1-bit bytes of the same pixels, a pixel set when not 0.
uint32_t narrow_word(uint64_t wide) {
  uint64_t set = (wide | (wide >> 1)) & 0x5555555555555555ULL;  // one bit per pixel, at even bits
  set = (set | (set >> 1)) & 0x3333333333333333ULL;
  set = (set | (set >> 2)) & 0x0F0F0F0F0F0F0F0FULL;  // each byte's four pixels in its low nibble
  // The first byte of each pair (the low byte in a little-endian word) holds the left pixels.
  uint64_t pairs = ((set & 0x000F000F000F000FULL) << 4) | ((set >> 8) & 0x000F000F000F000FULL);
  pairs = (pairs | (pairs >> 8)) & 0x0000FFFF0000FFFFULL;
  return uint32_t(pairs | (pairs >> 16));
}

#if CONVERT_SSE2
// Sixteen 2-bit page bytes to eight 1-bit bytes, in the low bytes of each 16-bit lane.
inline __m128i narrow_lanes(__m128i wide) {
  const __m128i evens = _mm_set1_epi8(0x55), pairs = _mm_set1_epi8(0x33), nibble = _mm_set1_epi8(0x0F);
  __m128i set = _mm_and_si128(_mm_or_si128(wide, _mm_srli_epi16(wide, 1)), evens);
  set = _mm_and_si128(_mm_or_si128(set, _mm_srli_epi16(set, 1)), pairs);
  set = _mm_and_si128(_mm_or_si128(set, _mm_srli_epi16(set, 2)), nibble);  // four pixels a byte
  // The first byte of each pair (the low one of the lane) holds the left pixels.
  return _mm_or_si128(_mm_and_si128(_mm_slli_epi16(set, 4), _mm_set1_epi16(0xF0)), _mm_srli_epi16(set, 8));
}
#endif

// The baseline form: SSE2 on x86-64, else portable words.
void narrow_line_baseline(const uint8_t* in, uint8_t* out, size_t across) {
  size_t j = 0;
#if CONVERT_SSE2
  // Both loads come before the store, which ends before the next loads' bytes even in place.
  for (; j + 16 <= across; j += 16) {
    __m128i left = narrow_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j)));
    __m128i right = narrow_lanes(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 2 * j + 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + j), _mm_packus_epi16(left, right));
  }
#endif
  if constexpr (std::endian::native == std::endian::little) {
    // Each store lands before the next load's bytes: out[j + 3] < in[2j + 8] even in place.
    for (; j + 4 <= across; j += 4) {
      uint64_t wide;
      std::memcpy(&wide, in + 2 * j, 8);
      uint32_t narrow = narrow_word(wide);
      std::memcpy(out + j, &narrow, 4);
    }
  }
  for (; j < across; ++j) out[j] = narrow_bits(uint16_t((in[2 * j] << 8) | in[2 * j + 1]));
}

#if CONVERT_AVX512_DISPATCH
// 64 page bytes a step: each byte's four pixels to a nibble by two table lookups, two nibbles to a
// byte by one multiply-add, the words narrowed to bytes in order. Loads and stores are masked at
// the line's end; a step's stores end before the next step's bytes begin, even in place.
[[CONVERT_AVX512]] void narrow_line_avx512(const uint8_t* in, uint8_t* out, size_t across) {
  const __m512i evens = _mm512_set1_epi8(0x55), nibble = _mm512_set1_epi8(0x0F);
  // Bits 0, 2 (of the low nibble) and 4, 6 (of the high one) as pixels 0 and 1, and 2 and 3.
  const __m512i low_pixels =
      _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(0, 1, 0, 0, 2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m512i high_pixels =
      _mm512_maskz_broadcast_i32x4(0xFFFF, _mm_setr_epi8(0, 4, 0, 0, 8, 12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0));
  const __m512i left_first = _mm512_set1_epi16(0x0110);  // the first byte of a pair is the high nibble
  for (size_t j = 0; j < across; j += 32) {
    size_t count = across - j < 32 ? across - j : 32;
    __m512i wide = _mm512_maskz_loadu_epi8(_bzhi_u64(~0ULL, unsigned(2 * count)), in + 2 * j);
    __m512i set = _mm512_and_si512(_mm512_or_si512(wide, _mm512_srli_epi16(wide, 1)), evens);
    __m512i pixels =
        _mm512_or_si512(_mm512_shuffle_epi8(low_pixels, _mm512_and_si512(set, nibble)),
                        _mm512_shuffle_epi8(high_pixels, _mm512_and_si512(_mm512_srli_epi16(set, 4), nibble)));
    __m256i bytes = _mm512_maskz_cvtepi16_epi8(~0U, _mm512_maddubs_epi16(pixels, left_first));
    _mm256_mask_storeu_epi8(out + j, _bzhi_u32(~0U, unsigned(count)), bytes);
  }
}
#endif

PathList<PcxNarrowPath, 2> available_narrow_paths() {
  PathList<PcxNarrowPath, 2> list;
  list.add({CONVERT_SSE2 ? "sse2" : "portable", narrow_line_baseline});
#if CONVERT_AVX512_DISPATCH
  if (cpu_runs_avx512_forms()) list.add({"avx512", narrow_line_avx512});
#endif
  return list;
}

}  // namespace

std::span<const PcxNarrowPath> pcx_narrow_paths() {
  static const PathList<PcxNarrowPath, 2> list = available_narrow_paths();
  return list.all();
}

Result<PcxGeometry> pcx_geometry(std::span<const uint8_t> header_bytes) {
  if (header_bytes.size() < kPcxHeaderBytes || header_bytes[0] != kPcxManufacturer) {
    return Status::failure(message::kPcxFormat);
  }
  PcxHeader header = pcx_header_from_bytes(header_bytes.first<kPcxHeaderBytes>());
  if (header.colour_planes != 1) return Status::failure(message::kNotBlackAndWhite);
  if (header.bits_per_pixel != 1 && header.bits_per_pixel != 2) return Status::failure(message::kNotBlackAndWhite);
  uint32_t left = header.window_left.value(), right = header.window_right.value();
  uint32_t top = header.window_top.value(), bottom = header.window_bottom.value();
  if (right < left || bottom < top) return Status::failure(message::kPcxHeader);
  PcxGeometry geometry;
  geometry.bits_per_pixel = header.bits_per_pixel;
  geometry.bytes_per_line = header.bytes_per_line.value();
  geometry.page_width = right - left + 1;
  geometry.page_height = bottom - top + 1;
  if (geometry.page_width < 8 || geometry.page_height < 8) return Status::failure(message::kPcxHeader);
  if (uint64_t(geometry.bytes_per_line) * 8 < uint64_t(geometry.page_width) * geometry.bits_per_pixel) {
    return Status::failure(message::kPcxHeader);
  }
  geometry.cells_across = geometry.page_width / 8;
  if (geometry.cells_across > uint32_t(kMaxCellsAcross)) return Status::failure(message::kTooWide);
  geometry.cell_rows = geometry.page_height / 8;
  if (geometry.cell_rows > uint32_t(kMaxCellRows)) {
    geometry.cell_rows = kMaxCellRows;
    geometry.truncated = true;
  }
  return geometry;
}

uint64_t pcx_buffer_bytes(const PcxGeometry& geometry) {
  return kPcxHeaderBytes + uint64_t(geometry.bytes_per_line) * geometry.page_height;
}

PcxBodyDecoder::PcxBodyDecoder(std::span<uint8_t> image) : image_(image), path_(&pcx_block_path()) {}

size_t PcxBodyDecoder::feed(std::span<const uint8_t> bytes) {
  size_t position = 0;
  size_t size = image_.size();
  uint8_t* image = image_.data();
  const uint8_t* in = bytes.data();
  if (pending_count_ >= 0 && position < bytes.size() && filled_ < size) {
    size_t count = std::min(size_t(pending_count_), size - filled_);
    std::memset(image + filled_, bytes[position++], count);
    filled_ += count;
    pending_count_ = -1;
  }
  // Whole blocks of 64 bytes while both sides have room for everything a block can do: the
  // stores may reach past the bytes decoded, inside the image, and are overwritten later.
  if (bytes.size() - position >= kPcxBlockInput && size - filled_ >= kPcxBlockOutput) {
    PcxBlockProgress blocks = path_->blocks(in + position, bytes.size() - position, image + filled_, size - filled_);
    position += blocks.used;
    filled_ += blocks.written;
  }
  // Near the image end a block goes through scratch and is kept when it stops short of the end;
  // the block that would reach it is left to the byte loop, which stops where the image does.
  if (bytes.size() - position >= kPcxBlockInput && filled_ < size) {
    std::array<uint8_t, kPcxBlockOutput> scratch;
    while (bytes.size() - position >= kPcxBlockInput) {
      PcxBlockProgress block = path_->block(in + position, scratch.data());
      if (block.written >= size - filled_) break;
      std::memcpy(image + filled_, scratch.data(), block.written);
      position += block.used;
      filled_ += block.written;
    }
  }
  while (position < bytes.size() && filled_ < size) {
    size_t count;
    uint8_t value;
    uint8_t byte = bytes[position++];
    if (byte < 0xC0) {
      image[filled_++] = byte;
      continue;
    }
    if (position == bytes.size()) {
      pending_count_ = byte & 0x3F;
      break;
    }
    count = byte & 0x3F;
    value = bytes[position++];
    count = std::min(count, size - filled_);  // a run of 0 writes nothing
    std::memset(image + filled_, value, count);
    filled_ += count;
  }
  return position;
}

Status decode_pcx_body(ByteSource& source, std::span<uint8_t> image) {
  PcxBodyDecoder decoder(image);
  std::array<uint8_t, 8000> buffer;
  while (!decoder.complete()) {
    size_t count = source.read(buffer);
    if (count == 0) return Status::failure(message::kPcxFormat);
    decoder.feed(std::span(buffer.data(), count));
  }
  return Status::ok_status();
}

std::span<uint8_t> narrow_to_cells(std::span<uint8_t> image, const PcxGeometry& geometry) {
  size_t across = geometry.cells_across;
  size_t lines = size_t(geometry.cell_rows) * 8;
  uint8_t* bytes = image.data();
  // Each output line starts at or before its input line, so working forward never overwrites
  // input not yet read.
  if (geometry.bits_per_pixel == 1) {
    // Lines without fill bytes are the page already.
    if (geometry.bytes_per_line == across) return image.first(across * lines);
    for (size_t y = 0; y < lines; ++y) std::memmove(bytes + y * across, bytes + y * geometry.bytes_per_line, across);
  } else {
    auto narrow_line = pcx_narrow_paths().back().narrow_line;
    for (size_t y = 0; y < lines; ++y) narrow_line(bytes + y * geometry.bytes_per_line, bytes + y * across, across);
  }
  return image.first(across * lines);
}

}  // namespace convert
