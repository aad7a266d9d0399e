/*
 * Drives a Client through two loops: one gathers the names a search yields, the other moves bytes
 * between handles piece by piece through the caller's buffer.
 */
#include "pc/dos/client_loops.h"

#include <algorithm>

#include "pc/dos/errors.h"

namespace pc::dos {

std::vector<std::string> matching_files(Client& dos, std::string_view pattern, uint16_t attributes) {
  // The separator stays in the prefix, so "A:X.SYM" keeps "A:" and a bare pattern gets an empty
  // prefix.
  const size_t last = pattern.find_last_of(":\\/");
  const std::string folder(last == std::string_view::npos ? std::string_view() : pattern.substr(0, last + 1));
  std::vector<std::string> names;
  for (Found found = dos.find_first(pattern, attributes); found.error == error::kNone; found = dos.find_next()) {
    names.push_back(folder + found.name);
  }
  return names;
}

uint16_t copy_handle(Client& dos, uint16_t source, uint16_t destination, FarPointer buffer, uint16_t buffer_bytes,
                     uint64_t limit, const std::function<bool()>& stop_asked) {
  const auto stopped = [&] { return stop_asked && stop_asked(); };
  for (;;) {
    if (stopped()) return kCopyStopped;
    // With limit 5000 and a 4096-byte buffer, full reads ask for 4096, then 904; then want is 0
    // and the copy ends without another read.
    const auto want = uint16_t(std::min<uint64_t>(limit, buffer_bytes));
    if (want == 0) return error::kNone;
    const Moved got = dos.read(source, buffer, want);
    if (stopped()) return kCopyStopped;
    if (got.error != error::kNone) return got.error;
    if (got.count == 0) return error::kNone;
    limit -= std::min<uint64_t>(limit, got.count);
    const Moved put = dos.write(destination, buffer, got.count);
    if (put.error != error::kNone) return put.error;
    if (put.count != got.count) return error::kDiskFull;
  }
}

}  // namespace pc::dos
