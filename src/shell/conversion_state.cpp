/*
 * Manages the single image buffer of the shared conversion state: allocating replaces the one
 * held, freeing resets the record, and byte access maps offsets into emulated memory.
 */
#include "shell/conversion_state.h"

#include "pc/machine.h"

namespace shell {

std::span<uint8_t> file_buffer_bytes(pc::dos::FarPointer buffer) {
  return pc::current().far_span(buffer.segment, buffer.offset, kFileBufferBytes);
}

convert::Status image_allocate(int32_t width_bits, int32_t height) {
  // Freed first, so the old buffer's memory can count in the test below; any failure then leaves
  // no buffer held.
  image_free();
  const int32_t needed = pcxkit::pcxkit_buffer_size(0, width_bits, height);
  if (needed > pcxkit::pcxkit_free_memory(pcxkit::kConventionalMemory)) {
    return convert::Status::failure(convert::message::kInsufficientMemory);
  }
  if (pcxkit::pcxkit_alloc_buffer(pcxkit::kConventionalMemory, &conversion.image_buffer, 0, width_bits, height) !=
      pcxkit::kOk) {
    return convert::Status::failure(convert::message::kUntold);
  }
  conversion.image_allocated = true;
  return convert::Status::ok_status();
}

void image_free() {
  if (!conversion.image_allocated) return;
  pcxkit::pcxkit_free_buffer(conversion.image_buffer);
  conversion.image_buffer = {};
  conversion.image_allocated = false;
}

std::span<uint8_t> image_bytes(uint32_t offset, uint32_t count) {
  if (!conversion.image_allocated) return {};
  // Offsets past 64 KiB move the segment, as a huge pointer does.
  const auto segment = uint16_t(conversion.image_buffer.segment + offset / 16);
  // Offset 65541 adds 4096 to the segment and 5 to the offset, so the 16-bit offset needn't hold
  // the whole distance.
  return pc::current().far_span(segment, uint16_t(conversion.image_buffer.offset + offset % 16), count);
}

}  // namespace shell
