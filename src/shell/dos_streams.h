// The codec's byte streams over DOS handles, so the conversion steps read and write their files
// through int 0x21 and a file buffer in the data segment, as the program did. They live with
// the shell: pc/ knows nothing of the codec and the codec nothing of the machine, and the shell
// is the one layer that knows both.
#pragma once
#include <cstdint>
#include <span>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "pc/dos/client.h"

namespace shell {

// TRAXIM's client of the DOS services, with its area in the data segment.
pc::dos::Client dos_client();

// A DOS error of a read, a write or a close as the shell tells it: the run-time's errno for it,
// shown with the system's text.
convert::Status dos_failure(uint16_t dos_error);

// Why an input DOS would not open for reading (or whose content the step could not take) is
// refused: "5 - Access denied" for a file there that may not be read, as dgxconv says, else the
// step's own message `otherwise`.
convert::Status open_refusal(uint16_t dos_error, int otherwise);

// Reads a handle through a buffer of buffer_bytes in emulated memory. A failed read counts as
// the end of the file, as the program treated it; status() tells it apart.
class DosSource final : public convert::ByteSource {
 public:
  DosSource(pc::dos::Client& dos, uint16_t handle, pc::dos::FarPointer buffer, uint16_t buffer_bytes)
      : dos_(dos), handle_(handle), buffer_(buffer), buffer_bytes_(buffer_bytes) {}
  size_t read(std::span<uint8_t> into) override;
  // ok, or the failure of the read that ended the file.
  convert::Status status() const { return status_; }

 private:
  pc::dos::Client& dos_;
  uint16_t handle_;
  pc::dos::FarPointer buffer_;
  uint16_t buffer_bytes_;
  convert::Status status_;
};

// Writes a handle through a buffer in emulated memory. A failure is the errno of its DOS error
// (dos_failure); a short count is a full disk, as DOS reports one.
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
