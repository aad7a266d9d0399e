// The file system's share of a dgxconv batch: the same calls per input (open, read, create a
// temporary file in the output folder, write, rename over the target) with the bytes copied
// instead of converted, on N threads. What it reaches is the most a batch into one folder can.
// With --unnamed the output is made as an unnamed file in the folder and linked in under its
// name once written, as dgxconv does for a target that does not exist yet.
//   file_batch_floor [--unnamed] JOBS OUT_DIR INPUT...    prints files/s
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

bool unnamed = false;
bool one_at_a_time = false;
std::mutex folder_lock;

bool link_unnamed(const std::string& folder, const std::string& target, const char* bytes, ssize_t length) {
  int out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool written = ::write(out, bytes, size_t(length)) == length;
  std::string self = "/proc/self/fd/" + std::to_string(out);
  std::unique_lock guard(folder_lock, std::defer_lock);
  if (one_at_a_time) guard.lock();
  written = written && ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0;
  return ::close(out) == 0 && written;
}

bool copy_through_temporary(const char* input, const std::string& folder, const std::string& target,
                            const std::string& temporary, std::vector<char>& buffer) {
  int in = ::open(input, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status;
  if (::fstat(in, &status) != 0) return ::close(in), false;
  buffer.resize(size_t(status.st_size) + 1);
  ssize_t length = ::read(in, buffer.data(), buffer.size());
  ::close(in);
  if (length < 0) return false;
  struct stat target_status;
  if (::stat(target.c_str(), &target_status) != 0 && unnamed) {
    return link_unnamed(folder, target, buffer.data(), length);
  }
  int out = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool written = ::write(out, buffer.data(), size_t(length)) == length;
  written = ::close(out) == 0 && written;
  return written && ::rename(temporary.c_str(), target.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--unnamed") {
    unnamed = true;
    --argc, ++argv;
  }
  if (argc > 1 && std::string(argv[1]) == "--one-link-at-a-time") {
    one_at_a_time = true;
    --argc, ++argv;
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: file_batch_floor [--unnamed] JOBS OUT_DIR INPUT...\n");
    return 2;
  }
  unsigned jobs = unsigned(std::max(1, std::atoi(argv[1])));
  std::string folder = std::string(argv[2]) + "/";
  std::vector<const char*> inputs(argv + 3, argv + argc);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&] {
    std::vector<char> buffer;
    for (size_t i = next++; i < inputs.size(); i = next++) {
      std::string name = std::string(inputs[i]);
      name = name.substr(name.rfind('/') + 1) + ".out";
      std::string temporary = folder + "." + name + "." + std::to_string(i) + ".tmp";
      if (!copy_through_temporary(inputs[i], folder, folder + name, temporary, buffer)) failed = true;
    }
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < jobs; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%u jobs: %zu files in %.3f s, %.0f files/s\n", jobs, inputs.size(), seconds,
              double(inputs.size()) / seconds);
  return failed ? 1 : 0;
}
