#include "dgxconv/host_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

namespace dgxconv {

namespace {

namespace fs = std::filesystem;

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

// A descriptor number as a name holds it: digits only, and few enough to fit.
std::optional<int> descriptor_number(std::string_view digits) {
  if (digits.empty() || digits.size() > 9) return std::nullopt;
  int number = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + (c - '0');
  }
  return number;
}

std::optional<int> after_prefix(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix)) return std::nullopt;
  return descriptor_number(name.substr(prefix.size()));
}

std::string descriptor_title(int descriptor) {
  switch (descriptor) {
    case 0: return "standard input";
    case 1: return "standard output";
    case 2: return "standard error";
    default: return "descriptor " + std::to_string(descriptor);
  }
}

// A link in /proc names an open file, not a place: reading it gives a path (or "pipe:[...]",
// or a name ending in " (deleted)") that is no way back to that file.
bool lies_in_proc(const fs::path& link) {
  fs::path folder = link.parent_path();
  struct statfs about;
  return ::statfs(folder.empty() ? "." : folder.c_str(), &about) == 0 && about.f_type == PROC_SUPER_MAGIC;
}

// The descriptor a /proc link names when it is one of this process's own (its fd folder, or
// that of one of its threads); nothing for any other.
std::optional<int> own_descriptor_link(const fs::path& link) {
  fs::path folder = link.parent_path();
  char* real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
  if (real == nullptr) return std::nullopt;
  std::string place = real;
  std::free(real);
  std::string own = "/proc/" + process_id + "/";
  if (!place.starts_with(own)) return std::nullopt;
  std::string_view rest = std::string_view(place).substr(own.size());
  bool thread_folder = rest.starts_with("task/") && rest.ends_with("/fd") && rest.size() > 8 &&
                       descriptor_number(rest.substr(5, rest.size() - 8));
  if (rest != "fd" && !thread_folder) return std::nullopt;
  return descriptor_number(link.filename().native());
}

struct Named {
  std::string path;
  std::optional<int> descriptor;  // the chain ends at one of the program's descriptors
};

// The file a chain of links ends at, whether or not it exists yet; a loop or a chain too
// long leaves the name as it is, and creating it then fails as it should. A chain that
// reaches a descriptor ends there: the output goes to that descriptor.
Named named_by_links(const std::string& path) {
  fs::path named = path;
  for (int depth = 0; depth < 40; ++depth) {
    if (std::optional<int> descriptor = descriptor_named(named.native())) return {named.string(), descriptor};
    struct stat status;
    if (::lstat(named.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return {named.string(), {}};
    if (lies_in_proc(named)) return {named.string(), own_descriptor_link(named)};
    std::error_code error;
    fs::path link = fs::read_symlink(named, error);
    if (error) return {named.string(), {}};
    named = link.is_absolute() ? link : named.parent_path() / link;
  }
  return {path, {}};
}

// 0, or the errno of linking the open file under name.
int link_descriptor(int descriptor, const std::string& name) {
  bool by_descriptor = link_by_descriptor.load(std::memory_order_relaxed);
  if (by_descriptor) {
    if (::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
  }
  std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) != 0) return errno;
  if (by_descriptor) link_by_descriptor.store(false, std::memory_order_relaxed);
  return 0;
}

// A full descriptor table is no reason to look for another way to make the file: every way
// needs a descriptor, and the system's text says what is wrong.
bool out_of_descriptors(int error) { return error == EMFILE || error == ENFILE; }

// Free descriptor numbers below count (at most the limit), found in one call.
unsigned free_descriptors_below(unsigned count) {
  std::vector<struct pollfd> entries(count);
  for (unsigned i = 0; i < count; ++i) entries[i] = {int(i), 0, 0};
  if (::poll(entries.data(), entries.size(), 0) < 0) return count;
  return unsigned(std::count_if(entries.begin(), entries.end(),
                                [](const struct pollfd& entry) { return (entry.revents & POLLNVAL) != 0; }));
}

// Outputs that reach one descriptor through links go out one after the other, never interleaved.
std::mutex descriptor_writer;

}  // namespace

std::optional<int> descriptor_named(std::string_view name) {
  if (name == "-") return 1;
  if (!name.starts_with("/dev/") && !name.starts_with("/proc/")) return std::nullopt;
  std::string normal = fs::path(name).lexically_normal().native();
  if (normal == "/dev/stdin") return 0;
  if (normal == "/dev/stdout") return 1;
  if (normal == "/dev/stderr") return 2;
  for (std::string_view prefix : {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/"}) {
    if (std::optional<int> number = after_prefix(normal, prefix)) return number;
  }
  return std::nullopt;
}

std::string descriptor_problem(int descriptor) {
  int flags = ::fcntl(descriptor, F_GETFD);
  if (flags < 0 || (flags & FD_CLOEXEC) != 0) return descriptor_title(descriptor) + " is closed";
  int status = ::fcntl(descriptor, F_GETFL);
  if (status < 0 || (status & O_ACCMODE) == O_RDONLY) return descriptor_title(descriptor) + " is not open for writing";
  return "";
}

void hold_closed_standard_descriptors() {
  struct pollfd standard[3] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  if (::poll(standard, 3, 0) < 0) return;
  for (const struct pollfd& entry : standard) {
    if ((entry.revents & POLLNVAL) == 0) continue;
    int held = ::open("/dev/null", O_RDWR | O_CLOEXEC);  // the lowest free number: this one
    if (held < 0) return;
    if (held != entry.fd) {
      ::dup3(held, entry.fd, O_CLOEXEC);
      ::close(held);
    }
  }
}

unsigned jobs_descriptors_allow(unsigned wanted) {
  if (wanted <= 1) return 1;
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return wanted;
  // New descriptors take the lowest free numbers: enough free ones among the first few
  // settle it without looking at the whole table, however large the limit.
  const rlim_t needed = rlim_t(wanted) * kDescriptorsPerJob;
  unsigned looked_at = unsigned(std::min<rlim_t>(limit.rlim_cur, needed + 64));
  unsigned free = free_descriptors_below(looked_at);
  if (free < needed && looked_at < limit.rlim_cur) {
    looked_at = unsigned(std::min<rlim_t>(limit.rlim_cur, 1u << 16));
    free = free_descriptors_below(looked_at);
  }
  return std::clamp(free / kDescriptorsPerJob, 1u, wanted);
}

namespace {

bool operator<(const FileIdentity& a, const FileIdentity& b) {
  return a.device != b.device ? a.device < b.device : a.inode < b.inode;
}

}  // namespace

std::optional<size_t> RunInputs::naming(const struct stat& status) {
  std::call_once(looked_up_, [this] {
    entries_.reserve(names_.size());
    for (size_t i = 0; i < names_.size(); ++i) {
      struct stat input;
      // Only a regular file loses anything by being written to (a device or a pipe does not).
      if (::stat(names_[i].c_str(), &input) == 0 && S_ISREG(input.st_mode))
        entries_.push_back({{input.st_dev, input.st_ino}, i});
    }
    // The first input of a file comes first among its equals.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.identity < b.identity; });
  });
  const FileIdentity wanted{status.st_dev, status.st_ino};
  auto found =
      std::lower_bound(entries_.begin(), entries_.end(), wanted,
                       [](const Entry& entry, const FileIdentity& identity) { return entry.identity < identity; });
  if (found == entries_.end() || wanted < found->identity) return std::nullopt;
  return found->input;
}

InputFile::~InputFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

int InputFile::open(const std::string& path) {
  descriptor_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) return errno;
  struct stat status;
  if (::fstat(descriptor_, &status) != 0) return 0;
  if (S_ISDIR(status.st_mode)) return EISDIR;
  if (S_ISREG(status.st_mode)) {
    size_at_open_ = uint64_t(status.st_size);
    identity_ = FileIdentity{status.st_dev, status.st_ino};
  }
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
      if (errno == EAGAIN) {  // a pipe or terminal a caller left non-blocking: wait for room
        struct pollfd room = {descriptor, POLLOUT, 0};
        ::poll(&room, 1, -1);
        continue;
      }
      return errno;
    }
    done += size_t(count);
  }
  return 0;
}

int OutputFile::commit() {
  if (std::optional<int> descriptor = descriptor_named(target_)) return commit_to_descriptor(*descriptor);
  // Most targets are new names: made unnamed and linked in, the link itself tells whether the
  // name is free, and nothing else in the folder is looked at.
  if (std::optional<int> linked = link_in_new(target_)) return *linked;
  Named named = named_by_links(target_);
  if (named.descriptor) {
    discard();
    return commit_to_descriptor(*named.descriptor);
  }
  bool through_link = named.path != target_;
  target_ = std::move(named.path);
  if (through_link) discard();  // the unnamed file lies in the link's folder, not the file's
  struct stat status;
  if (::stat(target_.c_str(), &status) != 0) {
    int error = errno;
    if (error != ENOENT) {
      discard();
      open_failed_ = true;
      return error;
    }
    // A link to a file not there yet: the file it names is made. Without a link the unnamed
    // file was tried already.
    if (through_link) {
      if (std::optional<int> linked = link_in_new(target_)) return *linked;
    }
    return replace(0);
  }
  // Only a name already taken can be the input: a new one was linked in above.
  if (is_input(status)) {
    discard();
    problem_ = "output is the input file";
    return EEXIST;
  }
  // A device or pipe (/dev/null, a FIFO) is written as it is: renaming over it would replace it.
  if (!S_ISREG(status.st_mode)) {
    discard();
    return commit_to_device();
  }
  // A read-only target stays as it is, as DOS refuses to create over it; the mode bit
  // decides for root too, as it does in TRAXIM.
  if (::access(target_.c_str(), W_OK) != 0 || (status.st_mode & S_IWUSR) == 0) {
    int error = errno == EROFS ? EROFS : EACCES;
    discard();
    open_failed_ = true;
    read_only_ = (status.st_mode & S_IWUSR) == 0;
    return error;
  }
  return replace(status.st_mode & 07777);
}

// The whole output in an unnamed file of the folder, left open in descriptor_; 0 or the errno
// of writing it, nothing (no value) when the folder cannot hold unnamed files.
std::optional<int> OutputFile::write_unnamed(const std::string& folder) {
#ifdef O_TMPFILE
  descriptor_ = ::open(folder.empty() ? "." : folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (descriptor_ < 0) return out_of_descriptors(errno) ? std::optional<int>(errno) : std::nullopt;
  if (int error = write_all(descriptor_)) {
    discard();
    return error;
  }
  return 0;
#else
  (void)folder;
  return std::nullopt;
#endif
}

// The file written unnamed in the target's folder and linked in whole under a name not taken.
// Nothing (no value) when the folder cannot hold unnamed files or the name is taken: the
// caller looks at the target, and the written file stays open for it to use.
std::optional<int> OutputFile::link_in_new(const std::string& target) {
  std::optional<int> written = write_unnamed(folder_of(target));
  if (!written || *written != 0) return written;
  if (link_descriptor(descriptor_, target) != 0) return std::nullopt;
  int error = ::close(descriptor_) == 0 ? 0 : errno;
  descriptor_ = -1;
  if (error != 0) ::unlink(target.c_str());
  return error;
}

// The finished file is given a temporary name beside the target and renamed over it at once,
// so a kill while it is written leaves nothing, and one between the link and the rename a
// complete hidden file beside the target, never a partial output or a lost old file; it keeps the permissions of the
// file it replaces (mode 0: a new file's defaults). Where the folder holds no unnamed files, or will not link one, the
// file is written under the temporary name instead.
int OutputFile::replace(mode_t replaced_mode) {
  if (descriptor_ < 0) {
    std::optional<int> written = write_unnamed(folder_of(target_));
    if (!written) return replace_through_named_temporary(replaced_mode);
    if (*written != 0) return *written;
  }
  if (replaced_mode != 0 && ::fchmod(descriptor_, replaced_mode) != 0) {
    int error = errno;
    discard();
    return error;
  }
  std::string base = folder_of(target_) + "." + name_of(target_) + "." + process_id + ".";
  int linked = EEXIST;
  for (int attempt = 0; attempt < 100 && linked == EEXIST; ++attempt) {
    temporary_ = base + std::to_string(temporary_counter++) + ".tmp";
    linked = link_descriptor(descriptor_, temporary_);
  }
  if (linked != 0) {
    temporary_.clear();
    discard();
    return replace_through_named_temporary(replaced_mode);
  }
  // Renamed straight after the link, closed after: the complete file lies under the hidden
  // name for those two calls only.
  if (::rename(temporary_.c_str(), target_.c_str()) != 0) {
    int error = errno;
    discard();
    return error;
  }
  temporary_.clear();
  int error = ::close(descriptor_) == 0 ? 0 : errno;
  descriptor_ = -1;
  return error;
}

int OutputFile::replace_through_named_temporary(mode_t replaced_mode) {
  std::string base = folder_of(target_) + "." + name_of(target_) + "." + process_id + ".";
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = base + std::to_string(temporary_counter++) + ".tmp";
    descriptor_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor_ >= 0 || errno != EEXIST) break;
  }
  if (descriptor_ < 0) {
    int error = errno;
    temporary_.clear();
    open_failed_ = !out_of_descriptors(error);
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
    open_failed_ = !out_of_descriptors(errno);
    return errno;
  }
  int error = write_all(descriptor_);
  if (::close(descriptor_) != 0 && error == 0) error = errno;
  descriptor_ = -1;
  return error;
}

// Written at the descriptor's own offset, as the caller opened it (to append, after a
// truncation, a pipe, a terminal): it is never truncated, renamed over or reopened by name.
int OutputFile::commit_to_descriptor(int descriptor) {
  problem_ = descriptor_problem(descriptor);
  if (!problem_.empty()) return EBADF;
  struct stat status;
  if ((input_ || run_inputs_ != nullptr) && ::fstat(descriptor, &status) == 0 && is_input(status)) {
    problem_ = descriptor_title(descriptor) + " is the input file";
    return EEXIST;
  }
  std::lock_guard guard(descriptor_writer);
  return write_all(descriptor);
}

std::string OutputFile::open_reason(int error) const {
  if (read_only_ && error == EACCES) return "read-only file";
  return std::strerror(error);
}

bool OutputFile::is_input(const struct stat& status) {
  if (input_ && status.st_dev == input_->device && status.st_ino == input_->inode) return true;
  if (run_inputs_ != nullptr) other_input_ = run_inputs_->naming(status);
  return other_input_.has_value();
}

void OutputFile::discard() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
}

}  // namespace dgxconv
