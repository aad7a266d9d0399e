#include "dgxconv/host_files.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>

#include "host_files/file_identity.h"
#include "host_files/links.h"

namespace dgxconv {

namespace {

namespace fs = std::filesystem;

// Large enough for a full drawing or PCX page in one read.
constexpr size_t kInputPiece = 256 * 1024;

// What a read asks for: the rest of a regular file and a byte more (so the one read finds its
// end), at most a piece; a piece where the size is unknown or passed.
size_t piece_for(const std::optional<uint64_t>& size, uint64_t read_so_far) {
  if (!size || *size <= read_so_far) return kInputPiece;
  return size_t(std::min<uint64_t>(kInputPiece, *size - read_so_far + 1));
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
  std::string own = "/proc/" + std::to_string(::getpid()) + "/";
  if (!place.starts_with(own)) return std::nullopt;
  std::string_view rest = std::string_view(place).substr(own.size());
  bool thread_folder = rest.starts_with("task/") && rest.ends_with("/fd") && rest.size() > 8 &&
                       descriptor_number(rest.substr(5, rest.size() - 8));
  if (rest != "fd" && !thread_folder) return std::nullopt;
  return descriptor_number(link.filename().native());
}

// Links that name no place end the chain: one of the program's descriptors, or a link in /proc.
bool keeps_descriptor_link(const std::string& link) { return descriptor_named(link) || lies_in_proc(link); }

// The descriptor a chain of links ends at, if it ends at one of the program's own.
std::optional<int> descriptor_at_end(const host_files::LinkEnd& end) {
  if (std::optional<int> descriptor = descriptor_named(end.path)) return descriptor;
  return end.stopped ? own_descriptor_link(end.path) : std::nullopt;
}

// Hidden names of outputs not yet complete start with the target's own name.
std::string hidden_prefix_for(const std::string& target) { return "." + host_files::name_of(target) + "."; }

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

namespace {

// Free descriptors, counted far enough to tell whether needed of them are; nothing for no limit.
std::optional<unsigned> free_descriptors(rlim_t needed) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  // New descriptors take the lowest free numbers: enough free ones among the first few
  // settle it without looking at the whole table, however large the limit.
  unsigned looked_at = unsigned(std::min<rlim_t>(limit.rlim_cur, needed + 64));
  unsigned free = free_descriptors_below(looked_at);
  if (free < needed && looked_at < limit.rlim_cur) {
    looked_at = unsigned(std::min<rlim_t>(limit.rlim_cur, 1u << 16));
    free = free_descriptors_below(looked_at);
  }
  return free;
}

}  // namespace

unsigned jobs_descriptors_allow(unsigned wanted, unsigned reserved) {
  if (wanted <= 1) return 1;
  const std::optional<unsigned> free = free_descriptors(rlim_t(wanted) * kDescriptorsPerJob + reserved);
  if (!free) return wanted;
  return std::clamp((*free - std::min(*free, reserved)) / kDescriptorsPerJob, 1u, wanted);
}

bool descriptors_free(unsigned count) { return free_descriptors(count).value_or(count) >= count; }

std::optional<size_t> RunInputs::naming(const struct stat& status) {
  std::call_once(looked_up_, [this] {
    const size_t count = names_.wait_for_all();
    entries_.reserve(count);
    for (size_t i = 0; i < count; ++i) {
      struct stat input;
      // Only a regular file loses anything by being written to (a device or a pipe does not).
      if (::stat(names_.name(i).c_str(), &input) == 0 && S_ISREG(input.st_mode))
        entries_.push_back({host_files::identity_of(input), i});
    }
    // The first input of a file comes first among its equals.
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const Entry& a, const Entry& b) { return a.identity < b.identity; });
  });
  const host_files::FileIdentity wanted = host_files::identity_of(status);
  auto found = std::lower_bound(
      entries_.begin(), entries_.end(), wanted,
      [](const Entry& entry, const host_files::FileIdentity& identity) { return entry.identity < identity; });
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
    identity_ = host_files::identity_of(status);
  }
  return 0;
}

bool InputFile::refill() {
  if (at_end_) return false;
  // Grown only as far as the inputs need: every byte of it is written (zeroed) once, and a
  // job's first input, or a program's only one, is not made to fill a whole piece.
  if (const size_t wanted = piece_for(size_at_open_, read_so_far_); buffer_.size() < wanted) buffer_.resize(wanted);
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

OutputCommit OutputFile::commit() {
  const int error = commit_bytes();
  if (open_failed_) return OutputCommit::not_made(error != 0 ? open_reason(error) : std::string());
  if (other_input_ && run_inputs_ != nullptr)
    return {OutputCommit::Kind::another_input, error, problem_, run_inputs_->name(*other_input_)};
  if (!problem_.empty()) return OutputCommit::refused(problem_);
  return error == 0 ? OutputCommit{} : OutputCommit::write_failed(error);
}

int OutputFile::commit_bytes() {
  if (std::optional<int> descriptor = descriptor_named(target_)) return commit_to_descriptor(*descriptor);
  // Most targets are new names: made unnamed and linked in, the link itself tells whether the
  // name is free, and nothing else in the folder is looked at.
  if (std::optional<int> linked = commit_new_name()) return *linked;
  const host_files::LinkEnd end = host_files::follow_links(target_, keeps_descriptor_link);
  if (end.error != 0) return refuse_to_open(end.error);
  if (std::optional<int> descriptor = descriptor_at_end(end)) {
    output_.abandon();
    return commit_to_descriptor(*descriptor);
  }
  bool through_link = end.path != target_;
  target_ = end.path;
  if (through_link) output_.abandon();  // the written file lies in the link's folder, not the file's
  struct stat status;
  if (::stat(target_.c_str(), &status) != 0) {
    if (errno != ENOENT) return refuse_to_open(errno);
    // A link to a file not there yet: the file it names is made. Without a link the new name
    // was tried already.
    if (through_link) {
      if (std::optional<int> linked = commit_new_name()) return *linked;
    }
    return replace(std::nullopt);
  }
  // Only a name already taken can be the input: a new one was linked in above.
  if (is_input(status)) {
    output_.abandon();
    problem_ = "output is the input file";
    return EEXIST;
  }
  // A device or pipe (/dev/null, a FIFO) is written as it is: renaming over it would replace it.
  if (!S_ISREG(status.st_mode)) {
    output_.abandon();
    return commit_to_device();
  }
  // A read-only target stays as it is, as DOS refuses to create over it.
  if (int refusal = host_files::replace_refusal(target_, status)) {
    read_only_ = host_files::is_read_only(status);
    return refuse_to_open(refusal);
  }
  return replace(status.st_mode & 07777);
}

int OutputFile::refuse_to_open(int error) {
  output_.abandon();
  open_failed_ = true;
  return error;
}

int OutputFile::open_new() { return output_.open(host_files::folder_of(target_), hidden_prefix_for(target_)); }

// The whole output into the file opened; 0, or the errno of the write, which ends the file.
int OutputFile::write_opened() {
  int error = write_all(output_.descriptor());
  if (error != 0) output_.abandon();
  return error;
}

// The file written in the target's folder and linked in whole under a name not taken. Nothing
// (no value) when it cannot be made there, or the name is taken or cannot be given: the caller
// looks at the target, and the written file stays open for it to use.
std::optional<int> OutputFile::commit_new_name() {
  if (int error = open_new()) return out_of_descriptors(error) ? std::optional<int>(error) : std::nullopt;
  if (int error = write_opened()) return error;
  const host_files::CommitResult result = output_.commit_new(target_, {});
  if (result.ok()) return 0;
  // Ended by a fault of its own (a write the flush reported): nothing else would do better.
  if (!output_.is_open()) return result.error;
  return std::nullopt;
}

// The finished file put in place: linked in, or linked to a hidden name beside the target and
// renamed over it at once, so a kill while it is written leaves nothing, and one between the
// link and the rename a complete hidden file beside the target, never a partial output or a
// lost old file. It keeps the permissions of the file it replaces (none: a new file's).
int OutputFile::replace(std::optional<mode_t> replaced_bits) {
  if (!output_.is_open()) {
    if (int error = open_new()) {
      open_failed_ = !out_of_descriptors(error);
      return error;
    }
    if (int error = write_opened()) return error;
  }
  const host_files::CommitResult result = output_.commit(target_, {replaced_bits});
  return result.ok() ? 0 : result.error;
}

int OutputFile::commit_to_device() {
  const int device = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (device < 0) {
    const int error = errno;
    open_failed_ = !out_of_descriptors(error);
    return error;
  }
  int error = write_all(device);
  if (::close(device) != 0 && error == 0) error = errno;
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
  if (input_ && host_files::identity_of(status) == *input_) return true;
  if (run_inputs_ != nullptr) other_input_ = run_inputs_->naming(status);
  return other_input_.has_value();
}

}  // namespace dgxconv
