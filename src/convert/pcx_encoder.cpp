/*
 * Turns a page into PCX output by gathering the header and the encoded lines in one fixed buffer,
 * which goes to the sink whenever another worst-case line may not fit. Lines are normally encoded
 * straight into the buffer's free space, and only a line whose worst case exceeds the whole buffer
 * takes a detour through a heap scratch. A sink error ends the encoding at once.
 */
#include "convert/pcx_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "convert/pcx_line_encoder.h"

namespace convert {

namespace {

using LineEncoder = size_t (*)(std::span<const uint8_t> line, uint8_t* out);

class ChunkWriter {
 public:
  explicit ChunkWriter(ByteSink& sink) : sink_(sink) {}
  uint8_t* end() { return buffer_.data() + fill_; }
  size_t free_bytes() const { return buffer_.size() - fill_; }
  void advance(size_t count) { fill_ += count; }
  // No bounds check: the caller must make sure bytes fit in free_bytes().
  void append(std::span<const uint8_t> bytes) {
    std::memcpy(end(), bytes.data(), bytes.size());
    fill_ += bytes.size();
  }
  // Writes nothing when empty, and empties the buffer even if the write fails.
  int flush() {
    int error = fill_ > 0 ? sink_.write(std::span(buffer_.data(), fill_)) : 0;
    fill_ = 0;
    return error;
  }

 private:
  ByteSink& sink_;
  std::array<uint8_t, kPcxBufferBytes> buffer_;
  size_t fill_ = 0;
};

// A line too long for the buffer (more than 3936 bytes) goes through a line-sized scratch.
int encode_long_line(std::span<const uint8_t> line, LineEncoder encode_line, ChunkWriter& writer) {
  std::vector<uint8_t> encoded(2 * line.size());
  size_t length = encode_line(line, encoded.data());
  for (size_t done = 0; done < length;) {
    if (writer.free_bytes() == 0) {
      if (int error = writer.flush()) return error;
    }
    size_t part = std::min(writer.free_bytes(), length - done);
    writer.append(std::span(encoded.data() + done, part));
    done += part;
  }
  return 0;
}

}  // namespace

size_t encode_pcx_line(std::span<const uint8_t> line, uint8_t* out) { return pcx_line_path().encode(line, out); }

Status encode_pcx(const PcxHeader& header, std::span<const uint8_t> page, size_t bytes_per_row, ByteSink& sink) {
  const PcxLinePath& path = pcx_line_path();
  ChunkWriter writer(sink);
  writer.append(pcx_header_bytes(header));
  size_t line_room = 2 * bytes_per_row;
  // A zero row size yields the header alone, and a partial row at the page's end is dropped.
  size_t lines = bytes_per_row == 0 ? 0 : page.size() / bytes_per_row;
  for (size_t y = 0; y < lines;) {
    if (writer.free_bytes() < line_room) {
      if (int error = writer.flush()) return Status::failure(message::kSystemError, error);
    }
    // As many lines at once as surely fit: the buffer is written out where a line at a time would.
    if (size_t fitting = std::min(writer.free_bytes() / line_room, lines - y); fitting > 0) {
      // With 100-byte rows, 7872 bytes free after the header take 39 lines; what they save by
      // compressing lets the next pass fit more.
      writer.advance(path.encode_lines(page.data() + y * bytes_per_row, bytes_per_row, fitting, writer.end()));
      y += fitting;
    } else if (int error = encode_long_line(page.subspan(y * bytes_per_row, bytes_per_row), path.encode, writer)) {
      return Status::failure(message::kSystemError, error);
    } else {
      ++y;
    }
  }
  if (int error = writer.flush()) return Status::failure(message::kSystemError, error);
  return Status::ok_status();
}

}  // namespace convert
