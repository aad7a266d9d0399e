#include "dgxconv/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace dgxconv {

namespace {

// Large enough for a full drawing or PCX page in one read.
constexpr size_t kInputPiece = 256 * 1024;

std::atomic<unsigned> temporary_counter{0};
const std::string process_id = std::to_string(::getpid());

// The kernel locks a folder for every name it adds or removes; threads that queue for it there
// spin and lose more time than they would waiting here.
std::mutex folder_change_lock;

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

bool InputFile::refill() {
  if (at_end_) return false;
  if (buffer_.size() < kInputPiece) buffer_.resize(kInputPiece);
  for (;;) {
    ssize_t count = ::read(descriptor_, buffer_.data(), buffer_.size());
    if (count > 0) {
      start_ = 0;
      end_ = size_t(count);
      return true;
    }
    if (count < 0 && errno == EINTR) continue;
    at_end_ = true;  // a failed read counts as the end
    return false;
  }
}

size_t InputFile::read(std::span<uint8_t> into) {
  if (start_ == end_ && !refill()) return 0;
  size_t count = std::min(into.size(), end_ - start_);
  std::memcpy(into.data(), buffer_.data() + start_, count);
  start_ += count;
  return count;
}

OutputFile::~OutputFile() { discard(); }

int OutputFile::write(std::span<const uint8_t> bytes) {
  bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
  return 0;
}

int OutputFile::write_all(int descriptor) const {
  size_t done = 0;
  while (done < bytes_.size()) {
    ssize_t count = ::write(descriptor, bytes_.data() + done, bytes_.size() - done);
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += size_t(count);
  }
  return 0;
}

int OutputFile::commit() {
  struct stat status;
  if (::lstat(target_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    std::error_code error;
    const std::filesystem::path named = std::filesystem::weakly_canonical(target_, error);
    if (!error) target_ = named.string();
  }
  if (::stat(target_.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      open_failed_ = true;
      return errno;
    }
    return commit_unnamed();
  }
  // A device or pipe (/dev/stdout) is written as it is: renaming over it would replace it.
  if (!S_ISREG(status.st_mode)) return commit_to_device();
  // A read-only target stays as it is, as DOS refuses to create over it; the mode bit
  // decides for root too, as it does in TRAXIM.
  if (::access(target_.c_str(), W_OK) != 0 || (status.st_mode & S_IWUSR) == 0) {
    open_failed_ = true;
    return EACCES;
  }
  return commit_through_temporary(status.st_mode & 07777);
}

// A new name: the file is written unnamed in the folder and linked in whole. Where the folder
// cannot hold unnamed files, or the name appeared meanwhile, the temporary file is the way.
int OutputFile::commit_unnamed() {
#ifdef O_TMPFILE
  std::string folder = folder_of(target_);
  descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor_ >= 0) {
    if (int error = write_all(descriptor_)) {
      discard();
      return error;
    }
    std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    int linked;
    {
      std::lock_guard guard(folder_change_lock);
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target_.c_str(), AT_SYMLINK_FOLLOW);
    }
    int error = ::close(descriptor_) == 0 ? 0 : errno;
    descriptor_ = -1;
    if (linked == 0) {
      if (error != 0) ::unlink(target_.c_str());
      return error;
    }
  } else if (errno == EACCES || errno == ENOENT || errno == ENOTDIR || errno == EROFS) {
    // The folder itself refuses the file: a temporary file would fail the same way.
    open_failed_ = true;
    return errno;
  }
#endif
  return commit_through_temporary();
}

// The replacement keeps the permissions of the file it replaces (mode 0: a new file's defaults).
int OutputFile::commit_through_temporary(mode_t replaced_mode) {
  std::string base = folder_of(target_) + "." + name_of(target_) + "." + process_id + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = base + std::to_string(temporary_counter++) + ".tmp";
    {
      std::lock_guard guard(folder_change_lock);
      descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    }
    if (descriptor_ >= 0 || errno != EEXIST) break;
  }
  if (descriptor_ < 0) {
    int error = errno;
    temporary_.clear();
    open_failed_ = true;
    return error;
  }
  int error = write_all(descriptor_);
  if (error == 0 && replaced_mode != 0 && ::fchmod(descriptor_, replaced_mode) != 0) error = errno;
  if (::close(descriptor_) != 0 && error == 0) error = errno;
  descriptor_ = -1;
  if (error == 0) {
    std::lock_guard guard(folder_change_lock);
    if (::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
  }
  if (error != 0) {
    discard();
    return error;
  }
  temporary_.clear();
  return 0;
}

int OutputFile::commit_to_device() {
  descriptor_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (descriptor_ < 0) {
    open_failed_ = true;
    return errno;
  }
  int error = write_all(descriptor_);
  if (::close(descriptor_) != 0 && error == 0) error = errno;
  descriptor_ = -1;
  return error;
}

void OutputFile::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) {
    std::lock_guard guard(folder_change_lock);
    ::unlink(temporary_.c_str());
  }
  temporary_.clear();
}

}  // namespace dgxconv
