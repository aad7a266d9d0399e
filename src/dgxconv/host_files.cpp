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

namespace dgxconv {

namespace {

// Large enough for a full drawing or PCX page in one read.
constexpr size_t kInputPiece = 256 * 1024;

std::atomic<unsigned> temporary_counter{0};
const std::string process_id = std::to_string(::getpid());

// Linking a descriptor by itself needs no /proc, but older kernels allow it only to a process
// that may search every folder; once the /proc name links what the descriptor could not, it is
// used for good.
std::atomic<bool> link_by_descriptor{true};

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "";
  return path.substr(0, slash + 1);
}

std::string name_of(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a chain of links ends at, whether or not it exists yet; a loop or a chain too
// long leaves the name as it is, and creating it then fails as it should.
std::string named_by_links(const std::string& path) {
  namespace fs = std::filesystem;
  fs::path named = path;
  for (int depth = 0; depth < 40; ++depth) {
    std::error_code error;
    if (!fs::is_symlink(fs::symlink_status(named, error)) || error) return named.string();
    fs::path link = fs::read_symlink(named, error);
    if (error) return named.string();
    named = link.is_absolute() ? link : named.parent_path() / link;
  }
  return path;
}

}  // namespace

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int InputFile::open(const std::string& path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  struct stat status;
  if (::fstat(descriptor_, &status) != 0) return 0;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (S_ISREG(status.st_mode)) size_at_open_ = uint64_t(status.st_size);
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
      read_so_far_ += uint64_t(count);
      // A short read that reaches the size the file had when opened is its end: one read
      // call fewer per file. A file that grew since is read on.
      if (size_at_open_ && size_t(count) < buffer_.size() && read_so_far_ >= *size_at_open_) at_end_ = true;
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
  // Most targets are new names: made unnamed and linked in, the link itself tells whether the
  // name is free, and nothing else in the folder is looked at.
  if (std::optional<int> linked = commit_unnamed(target_)) return *linked;
  std::string named = named_by_links(target_);
  bool through_link = named != target_;
  target_ = std::move(named);
  struct stat status;
  if (::stat(target_.c_str(), &status) != 0) {
    if (errno != ENOENT) {
      open_failed_ = true;
      return errno;
    }
    // A link to a file not there yet: the file it names is made. Without a link the unnamed
    // file was tried already.
    if (through_link) {
      if (std::optional<int> linked = commit_unnamed(target_)) return *linked;
    }
    return commit_through_temporary();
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

// The file written unnamed in the target's folder and linked in whole under a name not taken.
// Nothing (no value) when the folder cannot hold unnamed files or the name is taken: the
// caller looks at the target and takes the temporary file.
std::optional<int> OutputFile::commit_unnamed(const std::string& target) {
#ifdef O_TMPFILE
  std::string folder = folder_of(target);
  descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return std::nullopt;
  if (int error = write_all(descriptor_)) {
    discard();
    return error;
  }
  int linked = -1;
  bool by_descriptor = link_by_descriptor.load(std::memory_order_relaxed);
  if (by_descriptor) linked = ::linkat(descriptor_, "", AT_FDCWD, target.c_str(), AT_EMPTY_PATH);
  if (linked != 0 && (!by_descriptor || errno != EEXIST)) {
    std::string self = "/proc/self/fd/" + std::to_string(descriptor_);
    linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW);
    if (linked == 0 && by_descriptor) link_by_descriptor.store(false, std::memory_order_relaxed);
  }
  int error = ::close(descriptor_) == 0 ? 0 : errno;
  descriptor_ = -1;
  if (linked != 0) return std::nullopt;  // the name is taken, or the folder says no: see the target
  if (error != 0) ::unlink(target.c_str());
  return error;
#else
  (void)target;
  return std::nullopt;
#endif
}

// The replacement keeps the permissions of the file it replaces (mode 0: a new file's defaults).
int OutputFile::commit_through_temporary(mode_t replaced_mode) {
  std::string base = folder_of(target_) + "." + name_of(target_) + "." + process_id + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = base + std::to_string(temporary_counter++) + ".tmp";
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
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
  if (error == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error = errno;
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
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace dgxconv
