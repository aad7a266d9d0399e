// The codec's byte streams over DOS handles, so the conversion steps read and write their files
// through int 0x21 and a file buffer in the data segment, as the program did. They live with
// the shell: pc/ knows nothing of the codec and the codec nothing of the machine, and the shell
// is the one layer that knows both.
#pragma once
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "pc/dos/client.h"

namespace shell {

// TRAXIM's client of the DOS services, with its area in the data segment.
pc::dos::Client dos_client();

// Reads a handle through a buffer of buffer_bytes in emulated memory. A failed read counts as
// the end of the file, as the program treated it; error() tells it apart.
class DosSource final : public convert::ByteSource {
 public:
  DosSource(pc::dos::Client& dos, uint16_t handle, pc::dos::FarPointer buffer, uint16_t buffer_bytes)
      : dos_(dos), handle_(handle), buffer_(buffer), buffer_bytes_(buffer_bytes) {}
  size_t read(std::span<uint8_t> into) override;
  uint16_t error() const { return error_; }

 private:
  pc::dos::Client& dos_;
  uint16_t handle_;
  pc::dos::FarPointer buffer_;
  uint16_t buffer_bytes_;
  uint16_t error_ = 0;
};

// Writes a handle through a buffer in emulated memory. A failure is the errno of its DOS error;
// a short count is a full disk, as DOS reports one.
class DosSink final : public convert::ByteSink {
 public:
  DosSink(pc::dos::Client& dos, uint16_t handle, pc::dos::FarPointer buffer, uint16_t buffer_bytes)
      : dos_(dos), handle_(handle), buffer_(buffer), buffer_bytes_(buffer_bytes) {}
  int write(std::span<const uint8_t> bytes) override;

 private:
  pc::dos::Client& dos_;
  uint16_t handle_;
  pc::dos::FarPointer buffer_;
  uint16_t buffer_bytes_;
};

}  // namespace shell
