#include "dgxconv/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

namespace dgxconv {

namespace {

std::atomic<unsigned> temporary_counter{0};

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int InputFile::open(const std::string& path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  struct stat status;
  if (::fstat(descriptor_, &status) == 0 && S_ISDIR(status.st_mode)) return EISDIR;
  return 0;
}

size_t InputFile::read(std::span<uint8_t> into) {
  for (;;) {
    ssize_t count = ::read(descriptor_, into.data(), into.size());
    if (count >= 0) return size_t(count);
    if (errno != EINTR) return 0;
  }
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::open_temporary() {
  // A read-only target stays as it is, as DOS refuses to create over it.
  if (::access(target_.c_str(), F_OK) == 0 && ::access(target_.c_str(), W_OK) != 0) return EACCES;
  // A device or pipe (/dev/stdout) is written as it is: renaming over it would replace it.
  struct stat status;
  if (::stat(target_.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
    return descriptor_ >= 0 ? 0 : errno;
  }
  std::string base = folder_of(target_) + "." + name_of(target_) + "." + std::to_string(::getpid()) + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = base + std::to_string(temporary_counter++) + ".tmp";
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0) return 0;
    if (errno != EEXIST) break;
  }
  int error = errno;
  temporary_.clear();
  return error;
}

int OutputFile::write(std::span<const uint8_t> bytes) {
  if (descriptor_ < 0) {
    if (open_failed_) return EBADF;
    if (int error = open_temporary()) {
      open_failed_ = true;
      return error;
    }
  }
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t count = ::write(descriptor_, bytes.data() + done, bytes.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += size_t(count);
  }
  return 0;
}

int OutputFile::commit() {
  if (open_failed_) return EBADF;
  if (descriptor_ < 0) {
    if (int error = open_temporary()) {
      open_failed_ = true;
      return error;
    }
  }
  int error = ::close(descriptor_) == 0 ? 0 : errno;
  descriptor_ = -1;
  if (error == 0 && !temporary_.empty() && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  if (error != 0) {
    discard();
    return error;
  }
  temporary_.clear();
  return 0;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace dgxconv
