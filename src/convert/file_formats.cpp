/*
 * Picks a format by content or by name from one ordered table. To read a page, the first bytes are
 * taken off the source and offered to each sniff in turn; the first to accept them has the file
 * read through a wrapper that replays those bytes before the rest. The name matters only for the
 * refusal when no sniff accepts.
 */
#include "convert/file_formats.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "convert/conversion.h"
#include "convert/png_file.h"

namespace convert {

namespace {

constexpr std::array<const FileFormat*, 3> kFormats = {&kDrawingFile, &kPcxFile, &kPngFile};

// The bytes read to tell the format, then the rest of the file.
class ReplayingSource final : public ByteSource {
 public:
  ReplayingSource(std::span<const uint8_t> start, ByteSource& rest) : start_(start), rest_(rest) {}
  size_t read(std::span<uint8_t> into) override {
    if (position_ >= start_.size()) return rest_.read(into);
    // A read reaching past the replayed bytes returns short; the next call goes on in rest_.
    const size_t count = std::min(into.size(), start_.size() - position_);
    std::memcpy(into.data(), start_.data() + position_, count);
    position_ += count;
    return count;
  }

 private:
  std::span<const uint8_t> start_;
  ByteSource& rest_;
  size_t position_ = 0;
};

}  // namespace

std::span<const FileFormat* const> file_formats() { return kFormats; }

const FileFormat* format_named(std::string_view name) {
  const size_t dot = name.rfind('.');
  // A slash after the last dot puts that dot in a directory's name, as in "a.b/page", so there is
  // no extension.
  if (dot == std::string_view::npos || name.find('/', dot) != std::string_view::npos) return nullptr;
  std::string extension(name.substr(dot));
  for (char& c : extension) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  for (const FileFormat* format : kFormats) {
    if (extension == format->extension) return format;
  }
  return nullptr;
}

PageRead read_any_page(ByteSource& source, const FileFormat* named_as, const ConversionSettings& settings,
                       std::vector<uint8_t>& work) {
  std::array<uint8_t, kSniffBytes> bytes;
  const std::span<const uint8_t> start(bytes.data(), read_fully(source, bytes));
  for (const FileFormat* format : kFormats) {
    if (!format->sniff(start).ok()) continue;
    ReplayingSource whole(start, source);
    return read_page(whole, *format, settings, work);
  }
  PageRead refused;
  refused.status = (named_as != nullptr ? *named_as : kDrawingFile).sniff(start);
  return refused;
}

}  // namespace convert
