#include "host_files/standard_descriptors.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace host_files {

void hold_standard_descriptors() {
  // One call tells all three: a start that finds them open costs no more.
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (::poll(standard, 3, 0) < 0) return;
  for (const struct pollfd& entry : standard) {
    if ((entry.revents & POLLNVAL) == 0) continue;
    const int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);  // the lowest free number: this one
    if (held < 0) return;
    if (held != entry.fd) {
      ::dup3(held, entry.fd, O_CLOEXEC);
      ::close(held);
    }
  }
}

}  // namespace host_files
