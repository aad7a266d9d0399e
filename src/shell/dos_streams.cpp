/*
 * Carries codec bytes between host spans and DOS handles, staging each transfer in an
 * emulated-memory buffer because DOS cannot reach host memory. DOS errors become errno values,
 * kept in the source's status or returned by the sink.
 */
#include "shell/dos_streams.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "pc/dos/errors.h"
#include "pc/dos/runtime.h"
#include "pc/machine.h"
#include "shell/data_segment.h"

namespace shell {

pc::dos::Client dos_client() { return pc::dos::Client(pc::current(), data_segment::kDosArea); }

convert::Status dos_failure(uint16_t dos_error) {
  return convert::Status::system_error(pc::dos::runtime::errno_from_dos_error(dos_error));
}

convert::Status open_refusal(uint16_t dos_error, int otherwise) {
  const bool denied = dos_error == pc::dos::error::kAccessDenied;
  return convert::Status::failure(denied ? convert::message::kAccessDenied : otherwise);
}

size_t DosSource::read(std::span<uint8_t> into) {
  // One call delivers at most a buffer's worth, so a larger span may come back partly filled; the
  // cap also makes the 16-bit cast lossless.
  const auto count = uint16_t(std::min<size_t>(into.size(), buffer_bytes_));
  if (count == 0) return 0;
  const pc::dos::Moved moved = dos_.read(handle_, buffer_, count);
  if (moved.error != 0) {
    status_ = dos_failure(moved.error);
    return 0;
  }
  // Clamped so the copy can't overrun the caller's span, whatever count is reported.
  const size_t got = std::min<size_t>(moved.count, count);
  if (got == 0) return 0;
  std::memcpy(into.data(), pc::current().far_span(buffer_.segment, buffer_.offset, uint32_t(got)).data(), got);
  return got;
}

int DosSink::write(std::span<const uint8_t> bytes) {
  std::span<uint8_t> buffer = pc::current().far_span(buffer_.segment, buffer_.offset, buffer_bytes_);
  while (!bytes.empty()) {
    // With an 8000-byte buffer, 20000 bytes go out as 8000, 8000 and 4000.
    const auto count = uint16_t(std::min<size_t>(bytes.size(), buffer_bytes_));
    std::memcpy(buffer.data(), bytes.data(), count);
    const pc::dos::Moved moved = dos_.write(handle_, buffer_, count);
    if (moved.error != 0) return dos_failure(moved.error).errno_value();
    if (moved.count < count) return ENOSPC;
    bytes = bytes.subspan(count);
  }
  return 0;
}

}  // namespace shell
