// Preloaded into dgxconv by its tests: the Nth write to a regular file (KILL_AT_WRITE=N) puts
// down half its bytes, then the process is killed as kill -9 kills it, with no chance to tidy
// up, so a test sees what such a kill leaves in the folder. KILL_AT_CLOSE=1 kills it instead
// just before it closes the first regular file it opened for writing that has a name (an
// unnamed one given up unlinked is no output).
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);
using CloseCall = int (*)(int);

WriteCall next_write() {
  static WriteCall next = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
  return next;
}

CloseCall next_close() {
  static CloseCall next = reinterpret_cast<CloseCall>(::dlsym(RTLD_NEXT, "close"));
  return next;
}

int number_in(const char* variable) {
  const char* number = std::getenv(variable);
  return number ? std::atoi(number) : 0;
}

int kill_at() {
  static int at = number_in("KILL_AT_WRITE");
  return at;
}

int kill_at_close() {
  static int at = number_in("KILL_AT_CLOSE");
  return at;
}

std::atomic<int> file_writes{0};

}  // namespace

extern "C" ssize_t write(int descriptor, const void* bytes, size_t count) {
  struct stat status;
  if (kill_at() > 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && ++file_writes == kill_at()) {
    next_write()(descriptor, bytes, count / 2);
    ::kill(::getpid(), SIGKILL);
  }
  return next_write()(descriptor, bytes, count);
}

extern "C" int close(int descriptor) {
  struct stat status;
  if (kill_at_close() > 0 && ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 0 &&
      (::fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_RDONLY) {
    ::kill(::getpid(), SIGKILL);
  }
  return next_close()(descriptor);
}
