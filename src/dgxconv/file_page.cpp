/*
 * Tells a file's kind from its first bytes and decodes it into one page of bits. The bytes read
 * for that test are not lost: the PNG and PCX readers get them replayed ahead of the rest, while a
 * drawing uses them as its header and reads on from the source. The page returned is a view into
 * the caller's work buffer, so it lasts only until that buffer is used again.
 */
#include "dgxconv/file_page.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"
#include "convert/messages.h"
#include "convert/pcx_format.h"
#include "convert/pcx_reader.h"
#include "convert/png_reader.h"

namespace dgxconv {

namespace {

using convert::Status;

constexpr std::array<uint8_t, 8> kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The bytes read to tell the kind, then the rest of the file.
class ReplayingSource final : public convert::ByteSource {
 public:
  ReplayingSource(std::span<const uint8_t> start, convert::ByteSource& rest) : start_(start), rest_(rest) {}
  // A read that crosses from the kept bytes to the rest comes back short: with 10 kept bytes, a
  // request for 16 returns 10 and the next one goes to the source.
  size_t read(std::span<uint8_t> into) override {
    if (position_ >= start_.size()) return rest_.read(into);
    const size_t count = std::min(into.size(), start_.size() - position_);
    std::memcpy(into.data(), start_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::span<const uint8_t> start_;
  convert::ByteSource& rest_;
  size_t position_ = 0;
};

// The buffer only grows, and bytes of an earlier file stay in it until a decoder writes over them.
// Growing can move the storage, which ends any page handed out before.
std::span<uint8_t> page_in(std::vector<uint8_t>& work, size_t bytes) {
  if (work.size() < bytes) work.resize(bytes);
  return {work.data(), bytes};
}

FilePage drawing_page(convert::ByteSource& body, std::span<const uint8_t> header, std::vector<uint8_t>& work) {
  FilePage result;
  auto geometry = convert::drawing_page_geometry(header, convert::OutputType::black_and_white);
  if (!geometry.ok()) return {geometry.status()};
  // Tested before the page is sized, so a header that claims a huge drawing costs no memory.
  if (convert::drawing_buffer_bytes(geometry.value()) > convert::kConventionalMemoryBytes) {
    return {Status::failure(convert::message::kInsufficientMemory)};
  }
  std::span<uint8_t> page = page_in(work, geometry.value().page_bytes());
  result.problem = convert::decode_drawing_body(body, geometry.value(), page);
  result.cells_across = geometry.value().cells_across;
  result.cell_rows = geometry.value().cell_rows;
  result.page = page;
  return result;
}

FilePage pcx_page(convert::ByteSource& source, std::vector<uint8_t>& work) {
  std::array<uint8_t, convert::kPcxHeaderBytes> header;
  const size_t length = convert::read_fully(source, header);
  // Only the bytes really read are passed on: after a short read the rest of the array is
  // uninitialised.
  auto geometry = convert::pcx_geometry(std::span<const uint8_t>(header.data(), length));
  if (!geometry.ok()) return {geometry.status()};
  FilePage result;
  // Set ahead of the memory test, so the warning is kept when that test fails.
  result.truncated = geometry.value().truncated;
  if (convert::pcx_buffer_bytes(geometry.value()) > convert::kConventionalMemoryBytes) {
    result.problem = Status::failure(convert::message::kInsufficientMemory);
    return result;
  }
  std::span<uint8_t> image = page_in(work, geometry.value().image_bytes());
  result.problem = convert::decode_pcx_body(source, image);
  if (!result.problem.ok()) return result;
  // Reversing comes after narrowing, so it touches just the bytes that end up in the page.
  std::span<uint8_t> page = convert::narrow_to_cells(image, geometry.value());
  convert::reverse_page(page);
  result.cells_across = geometry.value().cells_across;
  result.cell_rows = geometry.value().cell_rows;
  result.page = page;
  return result;
}

FilePage png_page(convert::ByteSource& source, std::vector<uint8_t>& work) {
  convert::PngReader reader(source);
  auto geometry = reader.read_header();
  if (!geometry.ok()) return {geometry.status()};
  FilePage result;
  result.truncated = geometry.value().truncated;
  if (convert::png_buffer_bytes(geometry.value()) > convert::kConventionalMemoryBytes) {
    result.problem = Status::failure(convert::message::kInsufficientMemory);
    return result;
  }
  std::span<uint8_t> page = page_in(work, geometry.value().page_bytes());
  result.problem = reader.read_page(geometry.value(), convert::PngThreshold{}, page);
  result.cells_across = geometry.value().cells_across;
  result.cell_rows = geometry.value().cell_rows;
  result.page = page;
  return result;
}

}  // namespace

FilePage read_file_page(convert::ByteSource& source, convert::FileKind named_as, std::vector<uint8_t>& work) {
  std::array<uint8_t, convert::kDrawingHeaderBytes> start;
  const size_t length = convert::read_fully(source, start);
  const std::span<const uint8_t> read(start.data(), length);
  ReplayingSource whole(read, source);
  FilePage page;
  // The length is tested first because a file shorter than the signature leaves the end of start
  // unset.
  if (length >= kPngSignature.size() && std::equal(kPngSignature.begin(), kPngSignature.end(), start.begin())) {
    page = png_page(whole, work);
    page.kind = convert::FileKind::png;
  } else if (length >= 1 && start[0] == convert::kPcxManufacturer) {
    page = pcx_page(whole, work);
    page.kind = convert::FileKind::pcx;
  } else if (const int check = convert::drawing_check_header(read); check == 0) {
    // The body comes from source, not whole: replaying the header would feed it to the body
    // decoder as data.
    page = drawing_page(source, read, work);
    page.kind = convert::FileKind::drawing;
  } else if (named_as == convert::FileKind::pcx || named_as == convert::FileKind::png) {
    page.problem = Status::failure(convert::message::kPcxFormat);
    page.kind = named_as;
  } else {
    // check is not 0 here and picks the message; files named as no known kind end here too.
    page.problem = Status::failure(convert::drawing_check_message(check));
    page.kind = named_as;
  }
  return page;
}

}  // namespace dgxconv
