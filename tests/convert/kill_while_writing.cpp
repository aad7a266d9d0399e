// Preloaded into dgxconv by its tests: the Nth write to a regular file (KILL_AT_WRITE=N) puts
// down half its bytes, then the process is killed as kill -9 kills it, with no chance to tidy
// up, so a test sees what such a kill leaves in the folder.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

namespace {

using WriteCall = ssize_t (*)(int, const void*, size_t);

WriteCall next_write() {
  static WriteCall next = reinterpret_cast<WriteCall>(::dlsym(RTLD_NEXT, "write"));
  return next;
}

int kill_at() {
  static int at = [] {
    const char* number = std::getenv("KILL_AT_WRITE");
    return number ? std::atoi(number) : 0;
  }();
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
