// Host files for dgxconv: an input read in large pieces, an output that appears under its name
// only once written completely (an unnamed file linked in, or a temporary file renamed over).
#pragma once
#include <sys/types.h>
#include <optional>
#include <string>
#include <vector>

#include "convert/byte_stream.h"

namespace dgxconv {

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

 private:
  bool refill();

  int descriptor_ = -1;
  bool at_end_ = false;
  std::optional<uint64_t> size_at_open_;  // regular files only
  uint64_t read_so_far_ = 0;
  std::vector<uint8_t>& buffer_;
  size_t start_ = 0;
  size_t end_ = 0;
};

// Collects the bytes and writes them in one piece at commit, so nothing is made for an input
// that fails before it is done. Conversion output is bounded by the memory test (a few hundred KB).
class OutputFile final : public convert::ByteSink {
 public:
  // bytes is the caller's scratch, reused from one output to the next.
  OutputFile(std::string target, std::vector<uint8_t>& bytes) : target_(std::move(target)), bytes_(bytes) {
    bytes_.clear();
  }
  ~OutputFile() override;  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int write(std::span<const uint8_t> bytes) override;
  // Writes the file and puts it in place; 0 or the errno of the failure. open_failed() tells a
  // file that could not be created from one that could not be written.
  int commit();
  bool open_failed() const { return open_failed_; }

 private:
  int write_all(int descriptor) const;
  std::optional<int> commit_unnamed(const std::string& target);
  int commit_through_temporary(mode_t replaced_mode = 0);
  int commit_to_device();
  void discard();

  std::string target_;  // a link is followed: the file it names is replaced, as in TRAXIM
  std::vector<uint8_t>& bytes_;
  std::string temporary_;
  int descriptor_ = -1;
  bool open_failed_ = false;
};

}  // namespace dgxconv
