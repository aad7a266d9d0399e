// An output file that appears under its name only when complete, and once: written unnamed in
// its folder (or under a hidden name there where the folder holds no unnamed files), then
// linked in under a free name or renamed over the file it replaces. A kill before that leaves
// nothing, or the hidden file alone, never a part of the output or a part of the old file.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

namespace host_files {

// The permission bits a committed file takes.
struct Permissions {
  std::optional<mode_t> bits;  // exactly these (a replaced file's); none: what a new file gets there
  bool read_only = false;      // and then no write bit (DOS's read-only attribute)
};

enum class Outcome {
  created,   // under a name that was free
  replaced,  // renamed over the file the name held
  taken,     // commit_new only: the name is taken; nothing changed, the output is still open
  failed,    // nothing was named (but see Output::commit); error says why
};

struct CommitResult {
  Outcome outcome = Outcome::failed;
  int error = 0;  // the errno of a failure
  bool ok() const { return outcome == Outcome::created || outcome == Outcome::replaced; }
};

// The read-only rule: why an existing file is not to be replaced. 0; EACCES when its owner has
// no write bit (which binds root too, as DOS's read-only attribute does) or this user may not
// write it; EROFS on a read-only file system.
int replace_refusal(const std::string& path, const struct stat& status);
bool is_read_only(const struct stat& status);  // no owner write bit

class Output {
 public:
  Output() = default;
  ~Output() { abandon(); }
  Output(Output&& other) noexcept;
  Output& operator=(Output&& other) noexcept;
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // A new output in folder: unnamed, or under a hidden name that starts with hidden_prefix
  // where the folder cannot hold unnamed files (callers whose listings skip such names give
  // theirs). 0 or the errno.
  int open(const std::string& folder, std::string_view hidden_prefix);
  bool is_open() const { return descriptor_ >= 0; }
  // For reading, writing and seeking; the output keeps it and closes it.
  int descriptor() const { return descriptor_; }

  // Gives the complete output the name target, which lies in the output's folder: linked in
  // when the name is free, else linked to a hidden name and renamed over the old file at once,
  // so that file stays whole until then. Deferred write errors are asked for first (a closed
  // duplicate flushes as the last close would), so a failing file is never named. The output
  // ends either way; failed leaves the target as it was, except for a close that fails once
  // the name is given: a new name is taken back then, a replaced file cannot be.
  CommitResult commit(const std::string& target, const Permissions& permissions);
  // The same for a free name only. taken, or failed for a name that could not be given, leave
  // the output open for commit; a fault of the output itself (its bits, its flush) ends it.
  CommitResult commit_new(const std::string& target, const Permissions& permissions);
  // Ends the output and names nothing.
  void abandon();

 private:
  int open_named(const std::string& folder);
  int make_ready(const Permissions& permissions);
  int become_named(const std::string& folder);
  int link_hidden(const std::string& folder);
  static Outcome held_outcome(const std::string& target);
  CommitResult rename_over(const std::string& target, Outcome outcome);
  CommitResult end_named(Outcome outcome, const std::string& target);
  std::string hidden_name(const std::string& folder) const;

  int descriptor_ = -1;
  std::string hidden_prefix_;
  std::string temporary_;            // a named output's hidden name
  std::optional<mode_t> made_mode_;  // a named output's bits as made, held at 0600 while written
};

namespace testing {

// What the host answers, for tests of the ways around a refusal: 0, or the errno that an
// unnamed file (EOPNOTSUPP: a file system without them), a link by descriptor (ENOENT or
// EPERM: a kernel that allows it to privileged processes only) and a link through /proc
// (ENOENT: no /proc) get from now on. The way found to name files is forgotten.
struct Refusals {
  int unnamed_files = 0;
  int descriptor_links = 0;
  int proc_links = 0;
};
void refuse(const Refusals& refusals);

}  // namespace testing

}  // namespace host_files
