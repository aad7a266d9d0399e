// Host files for dgxconv: an input read through a descriptor, an output that replaces its target
// only once it was written completely (a temporary file in the same folder, then rename).
#pragma once
#include <string>

#include "convert/byte_stream.h"

namespace dgxconv {

class InputFile final : public convert::ByteSource {
 public:
  InputFile() = default;
  ~InputFile() override;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // 0, or the errno of the failure (EISDIR for a folder: it is no file to convert).
  int open(const std::string& path);
  size_t read(std::span<uint8_t> into) override;

 private:
  int descriptor_ = -1;
};

// Created on the first write, so nothing is made for an input that fails before it has output.
class OutputFile final : public convert::ByteSink {
 public:
  explicit OutputFile(std::string target) : target_(std::move(target)) {}
  ~OutputFile() override;  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  int write(std::span<const uint8_t> bytes) override;
  // Closes and renames over the target; 0 or the errno of the failure.
  int commit();
  bool open_failed() const { return open_failed_; }

 private:
  int open_temporary();
  void discard();

  std::string target_;
  std::string temporary_;
  int descriptor_ = -1;
  bool open_failed_ = false;
};

}  // namespace dgxconv
