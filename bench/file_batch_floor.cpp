// The file system's share of a dgxconv batch: the calls dgxconv makes per input that has a new
// output name (open, fstat, read, close; an unnamed file in the output folder, written, linked
// in under its name, closed) with the bytes copied instead of converted, on N threads. It reaches
// the most a batch into one folder can; --folder-per-thread gives each thread a folder of its
// own, which shows the share of the one folder's lock. --flush-check adds the two calls dgxconv
// makes for safety beyond these (a duplicate closed before the link, so a deferred write error
// is known before the name is given), which shows what is left beside them.
//   file_batch_floor [--folder-per-thread] [--flush-check] JOBS OUT_DIR INPUT...    prints files/s
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

bool flush_check = false;

bool link_unnamed(const std::string& folder, const std::string& target, const char* bytes, ssize_t length) {
  int out = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (out < 0) return false;
  bool written = ::write(out, bytes, size_t(length)) == length;
  if (flush_check) {
    const int duplicate = ::fcntl(out, F_DUPFD_CLOEXEC, 0);
    const bool flushed = duplicate >= 0 && ::close(duplicate) == 0;
    written = written && flushed;
  }
  int linked = ::linkat(out, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
  if (linked != 0 && errno != EEXIST) {
    std::string self = "/proc/self/fd/" + std::to_string(out);
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
  }
  return ::close(out) == 0 && written && linked == 0;
}

bool copy_one(const char* input, const std::string& folder, const std::string& target, std::vector<char>& buffer) {
  int in = ::open(input, O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat status;
  if (::fstat(in, &status) != 0) return ::close(in), false;
  buffer.resize(size_t(status.st_size) + 1);
  ssize_t length = ::read(in, buffer.data(), buffer.size());
  ::close(in);
  return length >= 0 && link_unnamed(folder, target, buffer.data(), length);
}

}  // namespace

int main(int argc, char** argv) {
  bool folder_per_thread = false;
  for (; argc > 1 && std::string(argv[1]).starts_with("--"); --argc, ++argv) {
    const std::string option = argv[1];
    if (option == "--folder-per-thread") {
      folder_per_thread = true;
    } else if (option == "--flush-check") {
      flush_check = true;
    } else {
      argc = 0;  // the usage line
      break;
    }
  }
  if (argc < 4) {
    std::fprintf(stderr, "usage: file_batch_floor [--folder-per-thread] [--flush-check] JOBS OUT_DIR INPUT...\n");
    return 2;
  }
  unsigned jobs = unsigned(std::max(1, std::atoi(argv[1])));
  std::string out_dir = argv[2];
  std::vector<const char*> inputs(argv + 3, argv + argc);
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  auto worker = [&](unsigned number) {
    std::string folder = out_dir + "/";
    if (folder_per_thread) {
      folder += std::to_string(number) + "/";
      std::filesystem::create_directories(folder);
    }
    std::vector<char> buffer;
    for (size_t i = next++; i < inputs.size(); i = next++) {
      std::string name = std::string(inputs[i]);
      name = name.substr(name.rfind('/') + 1) + ".out";
      if (!copy_one(inputs[i], folder, folder + name, buffer)) failed = true;
    }
  };
  auto start = std::chrono::steady_clock::now();
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < jobs; ++t) pool.emplace_back(worker, t);
  worker(0);
  for (std::thread& thread : pool) thread.join();
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%u jobs%s%s: %zu files in %.3f s, %.0f files/s\n", jobs, folder_per_thread ? ", a folder each" : "",
              flush_check ? ", flush check" : "", inputs.size(), seconds, double(inputs.size()) / seconds);
  return failed ? 1 : 0;
}
