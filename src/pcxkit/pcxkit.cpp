#include "pcxkit/pcxkit.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "convert/pcx_reader.h"
#include "pc/dos/client.h"
#include "pc/dos/errors.h"
#include "pc/dos/files.h"
#include "pc/machine.h"
#include "pcxkit/kit_state.h"

namespace pcxkit {

namespace {

namespace error = pc::dos::error;

constexpr uint32_t kParagraph = 16;
constexpr uint16_t kHeaderBytes = convert::kPcxHeaderBytes;
// The body of a file is read in pieces of up to this many bytes.
constexpr uint16_t kMostPieceBytes = 0x8000;

// Sizes of the buffers handed out, so a load or a view is held to its buffer.
std::map<uint16_t, uint32_t>& buffer_sizes() { return kit_state(pc::current()).buffer_bytes; }

// The toolkit's client of DOS for the memory services, which hand DOS no name.
pc::dos::Client memory_client() { return pc::dos::Client(pc::current(), {}); }
// The same with its names put in the 128 bytes at place.
pc::dos::Client file_client(pc::dos::FarPointer place) { return pc::dos::Client(pc::current(), {place, kHeaderBytes}); }

// A name the 128 bytes of a client's area hold, with its NUL.
bool fits_name_area(const char* name) { return name != nullptr && std::string_view(name).size() < kHeaderBytes; }

// A DOS file opened for reading; closed on every path.
class DosFile {
 public:
  DosFile(pc::dos::Client& dos, const char* name) : dos_(dos) {
    const pc::dos::Opened opened = dos.open(name, pc::dos::kAccessRead);
    if (opened.error == error::kNone) handle_ = int(opened.handle);
  }
  ~DosFile() {
    if (handle_ >= 0) dos_.close(uint16_t(handle_));
  }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // Bytes read into place; 0 at the end or on failure.
  uint16_t read(pc::dos::FarPointer place, uint16_t count) {
    const pc::dos::Moved moved = dos_.read(uint16_t(handle_), place, count);
    return moved.error != error::kNone ? 0 : std::min(moved.count, count);
  }

 private:
  pc::dos::Client& dos_;
  int handle_ = -1;
};

// Reads up to 128 bytes at segment:0 until the header is whole.
bool read_header_at(DosFile& file, uint16_t segment) {
  uint16_t filled = 0;
  while (filled < kHeaderBytes) {
    const uint16_t count = file.read({segment, filled}, uint16_t(kHeaderBytes - filled));
    if (count == 0) return false;
    filled = uint16_t(filled + count);
  }
  return pc::current().read_byte(segment, 0) == convert::kPcxManufacturer;
}

}  // namespace

int32_t pcxkit_buffer_size(int /*mode*/, int width, int height) {
  if (width < 0 || height < 0) return int32_t(convert::kPcxHeaderBytes);
  int64_t bytes = int64_t(convert::kPcxHeaderBytes) + (int64_t(width) + 7) / 8 * height;
  return bytes > INT32_MAX ? INT32_MAX : int32_t(bytes);
}

int32_t pcxkit_free_memory(int kind) {
  if (kind != kConventionalMemory) return 0;
  pc::dos::Client dos = memory_client();
  const pc::dos::Block block = dos.allocate(0xFFFF);  // more than there ever is: DOS answers with the largest block
  if (block.error == error::kNone) {                  // it was granted after all; give it back
    dos.free(block.segment);
    return int32_t(0xFFFF * kParagraph);
  }
  return int32_t(block.largest) * int32_t(kParagraph);
}

int16_t pcxkit_alloc_buffer(int kind, pc::dos::FarPointer* address, int mode, int width, int height) {
  if (kind != kConventionalMemory || address == nullptr) return kBadArgument;
  uint32_t bytes = uint32_t(pcxkit_buffer_size(mode, width, height));
  uint32_t paragraphs = (bytes + kParagraph - 1) / kParagraph;
  if (paragraphs > 0xFFFF) return kNoMemory;
  const pc::dos::Block block = memory_client().allocate(uint16_t(paragraphs));
  if (block.error != error::kNone) return kNoMemory;
  *address = pc::dos::FarPointer{block.segment, 0};
  buffer_sizes()[block.segment] = bytes;
  return kOk;
}

int16_t pcxkit_free_buffer(pc::dos::FarPointer address) {
  const uint16_t failure = memory_client().free(address.segment);
  buffer_sizes().erase(address.segment);
  return failure != error::kNone ? kBadArgument : kOk;
}

int16_t pcxkit_put_header(std::span<uint8_t, convert::kPcxHeaderBytes> destination, const convert::PcxHeader& header) {
  if (header.manufacturer != convert::kPcxManufacturer) return kNotPcx;
  auto bytes = convert::pcx_header_bytes(header);
  std::memcpy(destination.data(), bytes.data(), bytes.size());
  return kOk;
}

int16_t pcxkit_read_header(const char* name, convert::PcxHeader* header) {
  if (header == nullptr) return kBadArgument;
  // A small block holds the name and receives the header.
  pc::dos::Client memory = memory_client();
  const pc::dos::Block block = memory.allocate(2 * kHeaderBytes / kParagraph);
  if (block.error != error::kNone) return kNoMemory;
  const uint16_t segment = block.segment;
  int16_t status = kOk;
  if (!fits_name_area(name)) {
    status = kBadArgument;
  } else {
    pc::dos::Client dos = file_client({segment, kHeaderBytes});
    DosFile file(dos, name);
    if (!file.is_open()) {
      status = kFileError;
    } else if (!read_header_at(file, segment)) {
      status = kNotPcx;
    } else {
      std::span<uint8_t> bytes = pc::current().far_span(segment, 0, kHeaderBytes);
      *header = convert::pcx_header_from_bytes(bytes.first<convert::kPcxHeaderBytes>());
    }
  }
  memory.free(segment);
  return status;
}

int16_t pcxkit_load_file(const char* name, pc::dos::FarPointer buffer) {
  auto size = buffer_sizes().find(buffer.segment);
  if (size == buffer_sizes().end() || buffer.offset != 0) return kBadArgument;
  uint32_t buffer_bytes = size->second;
  // The buffer's header area receives the name and the header, and holds the header again at
  // the end, whatever the body's pieces passed through.
  if (!fits_name_area(name)) return kBadArgument;
  pc::dos::Client dos = file_client({buffer.segment, 0});
  DosFile file(dos, name);
  if (!file.is_open()) return kFileError;
  if (!read_header_at(file, buffer.segment)) return kNotPcx;
  pc::Machine& machine = pc::current();
  std::span<uint8_t> head = machine.far_span(buffer.segment, 0, kHeaderBytes);
  convert::PcxHeader header = convert::pcx_header_from_bytes(head.first<convert::kPcxHeaderBytes>());
  uint64_t image_bytes = uint64_t(header.bytes_per_line.value()) * header.colour_planes *
                         (uint32_t(uint16_t(header.window_bottom.value() - header.window_top.value())) + 1);
  if (header.window_bottom.value() < header.window_top.value()) return kFormatError;
  if (image_bytes + kHeaderBytes > buffer_bytes) return kNoMemory;
  std::span<uint8_t> image = machine.far_span(buffer.segment, kHeaderBytes, uint32_t(image_bytes));
  if (image.size() != image_bytes) return kBadArgument;
  // The image is decoded aside and put in place when whole, so the part of the buffer it goes
  // to can take the file's pieces meanwhile: many bytes a read, and none outside the buffer.
  // An image smaller than the header area has its pieces pass through that area.
  std::vector<uint8_t> decoded(image_bytes);
  convert::PcxBodyDecoder decoder(decoded);
  const pc::dos::FarPointer through{buffer.segment, image_bytes >= kHeaderBytes ? kHeaderBytes : uint16_t(0)};
  const auto piece_bytes = uint16_t(std::clamp<uint64_t>(image_bytes, kHeaderBytes, kMostPieceBytes));
  while (!decoder.complete()) {
    const uint16_t count = file.read(through, piece_bytes);
    if (count == 0) return kFormatError;
    decoder.feed(machine.far_span(through.segment, through.offset, count));
  }
  std::memcpy(image.data(), decoded.data(), decoded.size());
  auto bytes = convert::pcx_header_bytes(header);
  std::memcpy(head.data(), bytes.data(), bytes.size());
  return kOk;
}

}  // namespace pcxkit
