// The key decoder on any input: it always moves on, holds no more than one key's bytes back,
// and gives the same keys however the input is cut into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host_base/key_decoder.h"

namespace {

constexpr size_t kMostHeldBack = 64;

std::vector<uint16_t> keys_in_reads(std::string_view bytes, size_t read_size) {
  pc::host::KeyBytes input;
  std::vector<uint16_t> words;
  while (!bytes.empty()) {
    const size_t length = read_size < bytes.size() ? read_size : bytes.size();
    input.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
    while (auto word = input.take(false)) words.push_back(*word);
    if (input.size() > kMostHeldBack) std::abort();
  }
  while (auto word = input.take(true)) words.push_back(*word);
  if (!input.empty()) std::abort();
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) {
    const auto key = pc::host::decode_key(bytes, true);
    if (key.length == 0 || key.length > bytes.size()) std::abort();
  }
  const auto whole = keys_in_reads(bytes, size + 1);
  for (size_t read_size : {size_t(1), size_t(2), size_t(7)}) {
    if (keys_in_reads(bytes, read_size) != whole) std::abort();
  }
  return 0;
}
