#include "pcxkit/pcxkit.h"

#include <cstring>
#include <string_view>

#include "convert/pcx_reader.h"
#include "pc/machine.h"
#include "pcxkit/kit_state.h"

namespace pcxkit {

namespace {

constexpr uint8_t kDos = 0x21;
constexpr uint32_t kParagraph = 16;
constexpr size_t kTransferBytes = convert::kPcxHeaderBytes;

// Sizes of the buffers handed out, so a load or a view is held to its buffer.
std::map<uint16_t, uint32_t>& buffer_sizes() { return kit_state(pc::current()).buffer_bytes; }

pc::Cpu dos_call(uint8_t function, pc::Cpu cpu) {
  cpu.set_ah(function);
  pc::current().raise(kDos, cpu);
  return cpu;
}

// A DOS file opened for reading by a name placed in emulated memory; closed on every path.
class DosFile {
 public:
  DosFile(uint16_t name_segment, uint16_t name_offset) {
    pc::Cpu cpu;
    cpu.ds = name_segment;
    cpu.dx = name_offset;
    cpu.set_al(0);  // read only
    pc::Cpu result = dos_call(0x3D, cpu);
    if (!result.carry) handle_ = int(result.ax);
  }
  ~DosFile() {
    if (handle_ < 0) return;
    pc::Cpu cpu;
    cpu.bx = uint16_t(handle_);
    dos_call(0x3E, cpu);
  }
  DosFile(const DosFile&) = delete;
  DosFile& operator=(const DosFile&) = delete;

  bool is_open() const { return handle_ >= 0; }
  // Bytes read into segment:offset; 0 at the end or on failure.
  uint16_t read(uint16_t segment, uint16_t offset, uint16_t count) {
    pc::Cpu cpu;
    cpu.bx = uint16_t(handle_);
    cpu.cx = count;
    cpu.ds = segment;
    cpu.dx = offset;
    pc::Cpu result = dos_call(0x3F, cpu);
    return result.carry ? 0 : std::min(result.ax, count);
  }

 private:
  int handle_ = -1;
};

bool put_name(uint16_t segment, uint16_t offset, const char* name, size_t room) {
  if (name == nullptr) return false;
  std::string_view text(name);
  if (text.size() + 1 > room) return false;
  std::span<uint8_t> target = pc::current().far_span(segment, offset, uint32_t(text.size() + 1));
  if (target.empty()) return false;
  std::memcpy(target.data(), text.data(), text.size());
  target[text.size()] = 0;
  return true;
}

// Reads up to 128 bytes at segment:0 until the header is whole.
bool read_header_at(DosFile& file, uint16_t segment) {
  uint32_t filled = 0;
  while (filled < kTransferBytes) {
    uint16_t count = file.read(segment, uint16_t(filled), uint16_t(kTransferBytes - filled));
    if (count == 0) return false;
    filled += count;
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
  pc::Cpu cpu;
  cpu.bx = 0xFFFF;  // more than there ever is: DOS answers with the largest block
  pc::Cpu result = dos_call(0x48, cpu);
  if (!result.carry) {  // it was granted after all; give it back
    pc::Cpu release;
    release.es = result.ax;
    dos_call(0x49, release);
    return int32_t(0xFFFF * kParagraph);
  }
  return int32_t(result.bx) * int32_t(kParagraph);
}

int16_t pcxkit_alloc_buffer(int kind, FarAddress* address, int mode, int width, int height) {
  if (kind != kConventionalMemory || address == nullptr) return kBadArgument;
  uint32_t bytes = uint32_t(pcxkit_buffer_size(mode, width, height));
  uint32_t paragraphs = (bytes + kParagraph - 1) / kParagraph;
  if (paragraphs > 0xFFFF) return kNoMemory;
  pc::Cpu cpu;
  cpu.bx = uint16_t(paragraphs);
  pc::Cpu result = dos_call(0x48, cpu);
  if (result.carry) return kNoMemory;
  *address = FarAddress{result.ax, 0};
  buffer_sizes()[result.ax] = bytes;
  return kOk;
}

int16_t pcxkit_free_buffer(FarAddress address) {
  pc::Cpu cpu;
  cpu.es = address.segment;
  pc::Cpu result = dos_call(0x49, cpu);
  buffer_sizes().erase(address.segment);
  return result.carry ? kBadArgument : kOk;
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
  pc::Cpu request;
  request.bx = 2 * kTransferBytes / kParagraph;
  pc::Cpu block = dos_call(0x48, request);
  if (block.carry) return kNoMemory;
  uint16_t segment = block.ax;
  int16_t status = kOk;
  if (!put_name(segment, uint16_t(kTransferBytes), name, kTransferBytes)) {
    status = kBadArgument;
  } else {
    DosFile file(segment, uint16_t(kTransferBytes));
    if (!file.is_open()) {
      status = kFileError;
    } else if (!read_header_at(file, segment)) {
      status = kNotPcx;
    } else {
      std::span<uint8_t> bytes = pc::current().far_span(segment, 0, kTransferBytes);
      *header = convert::pcx_header_from_bytes(bytes.first<convert::kPcxHeaderBytes>());
    }
  }
  pc::Cpu release;
  release.es = segment;
  dos_call(0x49, release);
  return status;
}

int16_t pcxkit_load_file(const char* name, FarAddress buffer) {
  auto size = buffer_sizes().find(buffer.segment);
  if (size == buffer_sizes().end() || buffer.offset != 0) return kBadArgument;
  uint32_t buffer_bytes = size->second;
  // The buffer's header area is the transfer area: it receives the name, the header and then
  // the file piece by piece, and holds the header again at the end.
  if (!put_name(buffer.segment, 0, name, kTransferBytes)) return kBadArgument;
  DosFile file(buffer.segment, 0);
  if (!file.is_open()) return kFileError;
  if (!read_header_at(file, buffer.segment)) return kNotPcx;
  pc::Machine& machine = pc::current();
  std::span<uint8_t> head = machine.far_span(buffer.segment, 0, kTransferBytes);
  convert::PcxHeader header = convert::pcx_header_from_bytes(head.first<convert::kPcxHeaderBytes>());
  uint64_t image_bytes = uint64_t(header.bytes_per_line.value()) * header.colour_planes *
                         (uint32_t(uint16_t(header.window_bottom.value() - header.window_top.value())) + 1);
  if (header.window_bottom.value() < header.window_top.value()) return kFormatError;
  if (image_bytes + kTransferBytes > buffer_bytes) return kNoMemory;
  std::span<uint8_t> image = machine.far_span(buffer.segment, uint16_t(kTransferBytes), uint32_t(image_bytes));
  if (image.size() != image_bytes) return kBadArgument;
  convert::PcxBodyDecoder decoder(image);
  while (!decoder.complete()) {
    uint16_t count = file.read(buffer.segment, 0, uint16_t(kTransferBytes));
    if (count == 0) return kFormatError;
    decoder.feed(machine.far_span(buffer.segment, 0, count));
  }
  auto bytes = convert::pcx_header_bytes(header);
  std::memcpy(head.data(), bytes.data(), bytes.size());
  return kOk;
}

}  // namespace pcxkit
