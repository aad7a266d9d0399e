/*
 * Loops over write, dropping from the front what each call took, so that short writes are resumed.
 */
#include "host_base/descriptor_write.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace pc::host {

int write_fully(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // The result of poll is not needed: the next write reports any lasting error.
      pollfd entry{fd, POLLOUT, 0};
      ::poll(&entry, 1, -1);
      continue;
    }
    if (written < 0) return errno;
    if (written == 0) return EIO;
    bytes.remove_prefix(size_t(written));
  }
  return 0;
}

}  // namespace pc::host
