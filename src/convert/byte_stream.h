// Where the codec's bytes come from and go to: a file through DOS, a host file, or memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace convert {

class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to into.size() bytes; 0 at the end. A failed read counts as the end, as DOS code treats it.
  virtual size_t read(std::span<uint8_t> into) = 0;
};

class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // 0 when every byte was written, else the errno of the failure.
  virtual int write(std::span<const uint8_t> bytes) = 0;
};

// Reads from bytes in memory, at most chunk_limit bytes per call (tests split records with it).
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> bytes, size_t chunk_limit = SIZE_MAX)
      : bytes_(bytes), chunk_limit_(chunk_limit) {}
  size_t read(std::span<uint8_t> into) override;

 private:
  std::span<const uint8_t> bytes_;
  size_t chunk_limit_;
  size_t position_ = 0;
};

// Collects everything written, and the size of each write.
class VectorSink final : public ByteSink {
 public:
  int write(std::span<const uint8_t> bytes) override;
  std::vector<uint8_t> bytes;
  std::vector<size_t> write_sizes;
};

}  // namespace convert
