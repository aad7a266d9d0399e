#include "host_files/output.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>

#include "host_files/links.h"

namespace host_files {

namespace {

// How an unnamed file gets its name here. Linking by the descriptor alone needs no /proc, but
// kernels that allow it to privileged processes only refuse it (ENOENT, on some EPERM or
// EINVAL); the /proc name then links what the descriptor could not, and is used from then on.
// Where neither links, the file is copied to a hidden name and renamed; later outputs are then
// made under hidden names from the start.
enum LinkWay : int { kByDescriptor, kThroughProc, kByCopy };
std::atomic<int> link_way{kByDescriptor};

std::atomic<int> refused_unnamed{0};
std::atomic<int> refused_descriptor_links{0};
std::atomic<int> refused_proc_links{0};

std::atomic<unsigned> hidden_counter{0};

// 0 or the errno of a call that answered -1.
int result_of(int answer) { return answer == 0 ? 0 : errno; }

int link_by_descriptor(int descriptor, const std::string& name) {
  if (const int refused = refused_descriptor_links.load(std::memory_order_relaxed)) return refused;
  return result_of(::linkat(descriptor, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH));
}

int link_through_proc(int descriptor, const std::string& name) {
  if (const int refused = refused_proc_links.load(std::memory_order_relaxed)) return refused;
  const std::string self = "/proc/self/fd/" + std::to_string(descriptor);
  return result_of(::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW));
}

// 0, or the errno of linking the open file under name. Any refusal but a taken name tries /proc.
int link_descriptor(int descriptor, const std::string& name) {
  const int way = link_way.load(std::memory_order_relaxed);
  if (way == kByDescriptor) {
    const int error = link_by_descriptor(descriptor, name);
    if (error == 0 || error == EEXIST) return error;
  }
  const int error = link_through_proc(descriptor, name);
  if (error == 0 && way == kByDescriptor) link_way.store(kThroughProc, std::memory_order_relaxed);
  return error;
}

// The answers of a folder that cannot hold unnamed files (EISDIR: a kernel without them).
bool no_unnamed_files(int error) { return error == EOPNOTSUPP || error == EISDIR || error == EINVAL; }

int write_all(int descriptor, const char* bytes, size_t count) {
  while (count > 0) {
    const ssize_t put = ::write(descriptor, bytes, count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return put < 0 ? errno : ENOSPC;
    bytes += put;
    count -= size_t(put);
  }
  return 0;
}

// Every byte of one file into another, from the start.
int copy_bytes(int from, int to) {
  char buffer[64 * 1024];
  for (off_t at = 0;;) {
    const ssize_t got = ::pread(from, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (const int error = write_all(to, buffer, size_t(got))) return error;
    at += got;
  }
}

// Closing a duplicate flushes as the last close would (network file systems report deferred
// write errors there), so a failure is known before the file has its name.
int flush(int descriptor) {
  const int duplicate = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
  if (duplicate < 0) return errno;
  return result_of(::close(duplicate));
}

}  // namespace

bool is_read_only(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

int replace_refusal(const std::string& path, const struct stat& status) {
  if (::access(path.c_str(), W_OK) != 0) return errno == EROFS ? EROFS : EACCES;
  return is_read_only(status) ? EACCES : 0;
}

Output::Output(Output&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), hidden_prefix_(std::move(other.hidden_prefix_)),
      temporary_(std::exchange(other.temporary_, {})), made_mode_(std::exchange(other.made_mode_, std::nullopt)) {}

Output& Output::operator=(Output&& other) noexcept {
  if (this != &other) {
    abandon();
    descriptor_ = std::exchange(other.descriptor_, -1);
    hidden_prefix_ = std::move(other.hidden_prefix_);
    temporary_ = std::exchange(other.temporary_, {});
    made_mode_ = std::exchange(other.made_mode_, std::nullopt);
  }
  return *this;
}

void Output::abandon() {
  if (descriptor_ >= 0) ::close(descriptor_);
  descriptor_ = -1;
  if (!temporary_.empty()) ::unlink(temporary_.c_str());
  temporary_.clear();
  made_mode_.reset();
}

int Output::open(const std::string& folder, std::string_view hidden_prefix) {
  abandon();
  hidden_prefix_ = hidden_prefix;
  if (link_way.load(std::memory_order_relaxed) != kByCopy) {
    int error = refused_unnamed.load(std::memory_order_relaxed);
    if (error == 0) {
      // Readable too: where it cannot be linked, it is copied.
      descriptor_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
      if (descriptor_ >= 0) return 0;
      error = errno;
    }
    if (!no_unnamed_files(error)) return error;
  }
  return open_named(folder);
}

std::string Output::hidden_name(const std::string& folder) const {
  return folder + (folder.ends_with('/') ? "" : "/") + hidden_prefix_ + std::to_string(::getpid()) + "." +
         std::to_string(hidden_counter++) + ".tmp";
}

// Made with the bits a new file gets there, which are kept for the commit, and held to the
// owner while written: it may replace a file others may not read.
int Output::open_named(const std::string& folder) {
  int made = -1;
  for (int attempt = 0; attempt < 100; ++attempt) {
    temporary_ = hidden_name(folder);
    made = ::open(temporary_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (made >= 0 || errno != EEXIST) break;
  }
  if (made < 0) {
    const int error = errno;
    temporary_.clear();
    return error;
  }
  descriptor_ = made;
  struct stat status {};
  if (::fstat(made, &status) != 0 || ::fchmod(made, 0600) != 0) {
    const int error = errno;
    abandon();
    return error;
  }
  made_mode_ = status.st_mode & 07777;
  return 0;
}

// The bits the file is to have, and its bytes known to be stored.
int Output::make_ready(const Permissions& permissions) {
  std::optional<mode_t> mode = permissions.bits ? permissions.bits : made_mode_;
  if (!mode && permissions.read_only) {
    struct stat status {};
    if (::fstat(descriptor_, &status) != 0) return errno;
    mode = status.st_mode & 07777;
  }
  if (mode && permissions.read_only) *mode &= mode_t(~0222);
  if (mode && ::fchmod(descriptor_, *mode) != 0) return errno;
  return flush(descriptor_);
}

// An unnamed file that cannot be linked, copied to a hidden name with its bits and times.
int Output::become_named(const std::string& folder) {
  struct stat status {};
  if (::fstat(descriptor_, &status) != 0) return errno;
  Output named;
  named.hidden_prefix_ = hidden_prefix_;
  if (const int error = named.open_named(folder)) return error;
  const timespec times[2] = {status.st_atim, status.st_mtim};
  int error = copy_bytes(descriptor_, named.descriptor_);
  if (error == 0) error = result_of(::fchmod(named.descriptor_, status.st_mode & 07777));
  if (error == 0) error = result_of(::futimens(named.descriptor_, times));
  if (error == 0) error = flush(named.descriptor_);
  if (error != 0) return error;
  *this = std::move(named);
  return 0;
}

CommitResult Output::commit(const std::string& target, const Permissions& permissions) {
  if (!is_open()) return {Outcome::failed, EBADF};
  if (const int error = make_ready(permissions)) {
    abandon();
    return {Outcome::failed, error};
  }
  if (!temporary_.empty()) return rename_over(target, held_outcome(target));
  int linked = link_descriptor(descriptor_, target);
  if (linked == 0) return end_named(Outcome::created, target);
  if (linked == EEXIST) {
    linked = link_hidden(folder_of(target));
    if (linked == 0) return rename_over(target, Outcome::replaced);
    if (linked == EEXIST) {
      abandon();
      return {Outcome::failed, EEXIST};
    }
  }
  // Neither way links here: a copy is named instead.
  if (const int error = become_named(folder_of(target))) {
    abandon();
    return {Outcome::failed, error};
  }
  const CommitResult copied = rename_over(target, held_outcome(target));
  if (copied.ok()) link_way.store(kByCopy, std::memory_order_relaxed);
  return copied;
}

CommitResult Output::commit_new(const std::string& target, const Permissions& permissions) {
  if (!is_open()) return {Outcome::failed, EBADF};
  if (const int error = make_ready(permissions)) {
    abandon();
    return {Outcome::failed, error};
  }
  bool copied = false;
  if (temporary_.empty()) {
    const int linked = link_descriptor(descriptor_, target);
    if (linked == 0) return end_named(Outcome::created, target);
    if (linked == EEXIST) return {Outcome::taken, EEXIST};
    // Neither way links here: a copy under a hidden name tells whether the name is free.
    if (const int error = become_named(folder_of(target))) return {Outcome::failed, error};
    copied = true;
  }
  if (::link(temporary_.c_str(), target.c_str()) != 0) {
    const int error = errno;
    return {error == EEXIST ? Outcome::taken : Outcome::failed, error};
  }
  ::unlink(temporary_.c_str());
  temporary_.clear();
  if (copied) link_way.store(kByCopy, std::memory_order_relaxed);
  return end_named(Outcome::created, target);
}

// The unnamed file under a hidden name in folder as well: 0, or the errno.
int Output::link_hidden(const std::string& folder) {
  int linked = EEXIST;
  for (int attempt = 0; attempt < 100 && linked == EEXIST; ++attempt) {
    temporary_ = hidden_name(folder);
    linked = link_descriptor(descriptor_, temporary_);
  }
  if (linked != 0) temporary_.clear();
  return linked;
}

// What renaming a named output to target will have done, told before it is done.
Outcome Output::held_outcome(const std::string& target) {
  struct stat status {};
  return ::lstat(target.c_str(), &status) == 0 ? Outcome::replaced : Outcome::created;
}

// The hidden name renamed over the target at once: the old file stays whole until then.
CommitResult Output::rename_over(const std::string& target, Outcome outcome) {
  if (::rename(temporary_.c_str(), target.c_str()) != 0) {
    const int error = errno;
    abandon();
    return {Outcome::failed, error};
  }
  temporary_.clear();
  return end_named(outcome, target);
}

// Closed only once it has its name: a kill between the two leaves the whole output in place.
CommitResult Output::end_named(Outcome outcome, const std::string& target) {
  const int closed = result_of(::close(std::exchange(descriptor_, -1)));
  made_mode_.reset();
  if (closed == 0) return {outcome, 0};
  if (outcome == Outcome::created) ::unlink(target.c_str());
  return {Outcome::failed, closed};
}

namespace testing {

void refuse(const Refusals& refusals) {
  refused_unnamed = refusals.unnamed_files;
  refused_descriptor_links = refusals.descriptor_links;
  refused_proc_links = refusals.proc_links;
  link_way = kByDescriptor;
}

}  // namespace testing

}  // namespace host_files
