// Host files for dgxconv: an input read in large pieces, an output that appears under its name
// only once written completely (an unnamed file linked in, or renamed over the file it
// replaces), and outputs that name one of the program's descriptors written to it as it is.
#pragma once
#include <sys/stat.h>
#include <sys/types.h>

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "convert/byte_stream.h"
#include "host_files/file_identity.h"
#include "host_files/output.h"

namespace dgxconv {

// The descriptor an output name stands for: "-" is standard output, and /dev/stdin,
// /dev/stdout, /dev/stderr, /dev/fd/N and /proc/self/fd/N the descriptor they name. Looks at
// the name only, so an ordinary name costs nothing.
std::optional<int> descriptor_named(std::string_view name);

// Why the descriptor cannot take an output ("standard output is closed"); empty when it is
// open for writing. One that the program opened itself (close-on-exec) counts as closed: its
// number was free at the start, and whatever holds it now is no output a caller gave.
std::string descriptor_problem(int descriptor);

// How many of wanted jobs the descriptor limit leaves room for, each holding at most
// kDescriptorsPerJob at once (its input, its output and, while a deferred write error is asked
// for before the output is named, the output's duplicate), beside reserved ones (the folder a
// tree's walk reads); at least 1.
constexpr unsigned kDescriptorsPerJob = 3;
unsigned jobs_descriptors_allow(unsigned wanted, unsigned reserved = 0);
// Whether count descriptors are free under the limit.
bool descriptors_free(unsigned count);

// The names of a run's inputs as RunInputs reads them, from the thread that finds them.
class InputNames {
 public:
  virtual ~InputNames() = default;
  // Waits until every input is found; how many there are.
  virtual size_t wait_for_all() const = 0;
  virtual const std::string& name(size_t index) const = 0;
};

// The files every input of a run names (links followed), for an output found to take one of
// them. They are looked up once, the first time an output's name is found taken (once every
// input of a tree is found): a new name is no input's file, so a run that makes only new files
// looks at none.
class RunInputs {
 public:
  explicit RunInputs(const InputNames& names) : names_(names) {}
  // The first input, in input order, whose file is the one status describes.
  std::optional<size_t> naming(const struct stat& status);
  const std::string& name(size_t index) const { return names_.name(index); }

 private:
  struct Entry {
    host_files::FileIdentity identity;
    size_t input;
  };
  const InputNames& names_;
  std::once_flag looked_up_;
  std::vector<Entry> entries_;  // sorted by identity
};

class InputFile final : public convert::ByteSource {
 public:
  // buffer is the caller's scratch, reused from one input to the next.
  explicit InputFile(std::vector<uint8_t>& buffer) : buffer_(buffer) {}
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0, or the errno of the failure (EISDIR for a folder: it is no file to convert).
  int open(const std::string& path);
  size_t read(std::span<uint8_t> into) override;
  // Known for an open regular file only: nothing else is lost by being written to.
  const std::optional<host_files::FileIdentity>& identity() const { return identity_; }

 private:
  bool refill();

  int descriptor_ = -1;
  std::optional<host_files::FileIdentity> identity_;
  bool at_end_ = false;
  std::optional<uint64_t> size_at_open_;  // regular files only
  uint64_t read_so_far_ = 0;
  std::vector<uint8_t>& buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
};

// What became of an output at its commit, with what its line needs to say why it was not written.
struct OutputCommit {
  enum class Kind {
    written,
    not_made,       // the file could not be created: reason is the system's text, or "read-only file"
    refused,        // a descriptor that cannot take it, or the input's own file: reason says which
    another_input,  // the file of another input of the run: reason says so, other_input names it
    write_failed,   // error is the errno of the write
  };
  Kind kind = Kind::written;
  int error = 0;
  std::string reason;
  std::string other_input;

  static OutputCommit not_made(std::string reason) { return {Kind::not_made, 0, std::move(reason), {}}; }
  static OutputCommit refused(std::string reason) { return {Kind::refused, 0, std::move(reason), {}}; }
  static OutputCommit write_failed(int error) { return {Kind::write_failed, error, {}, {}}; }
  bool ok() const { return kind == Kind::written; }
};

// Collects the bytes and writes them in one piece at commit, so nothing is made for an input
// that fails before it is done. Conversion output is bounded by the memory test (a few hundred KB).
class OutputFile final : public convert::ByteSink {
 public:
  // bytes is the caller's scratch, reused from one output to the next.
  OutputFile(std::string target, std::vector<uint8_t>& bytes) : target_(std::move(target)), bytes_(bytes) {
    bytes_.clear();
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int write(std::span<const uint8_t> bytes) override;
  // The input the bytes come from and every input of the run: an output that turns out to be
  // one of their files is refused before anything is written to it.
  void keep_apart_from(const std::optional<host_files::FileIdentity>& input, RunInputs* run_inputs = nullptr) {
    input_ = input;
    run_inputs_ = run_inputs;
  }
  // Writes the file and puts it in place.
  OutputCommit commit();

 private:
  // 0 or the errno of the failure, with open_failed_, problem_ and other_input_ telling more.
  int commit_bytes();
  // Why the file could not be made, for a line: the system's text, or that it is read-only.
  std::string open_reason(int error) const;
  int write_all(int descriptor) const;
  int open_new();
  int write_opened();
  std::optional<int> commit_new_name();
  int replace(std::optional<mode_t> replaced_bits);
  int refuse_to_open(int error);
  int commit_to_device();
  int commit_to_descriptor(int descriptor);
  bool is_input(const struct stat& status);

  std::string target_;  // a link is followed: the file it names is replaced, as in TRAXIM
  std::vector<uint8_t>& bytes_;
  host_files::Output output_;  // the file being written, in the target's folder
  bool open_failed_ = false;
  bool read_only_ = false;  // the target is there, without its owner's write bit
  std::string problem_;
  std::optional<host_files::FileIdentity> input_;
  RunInputs* run_inputs_ = nullptr;
  std::optional<size_t> other_input_;
};

}  // namespace dgxconv
