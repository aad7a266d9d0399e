// The command-line splitter on any tail: at most 20 words, none longer than the tail, no
// word holding the NUL that ends the tail.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sympak/command_line.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view tail(reinterpret_cast<const char*>(data), size);
  const auto words = sympak::split_command_line(tail);
  if (words.size() > sympak::kArgumentSlots) std::abort();
  size_t total = 0;
  for (const auto& word : words) {
    if (word.find('\0') != std::string::npos) std::abort();
    total += word.size();
  }
  if (total > size) std::abort();
  return 0;
}
