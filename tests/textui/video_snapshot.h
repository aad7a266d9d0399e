// All eight text pages as bytes, to compare the screen before and after an operation.
#pragma once
#include <cstdint>
#include <vector>

#include "pc/machine.h"

namespace textui_testing {

inline std::vector<uint8_t> video_pages(pc::Machine& machine) {
  auto span = machine.far_span(machine.text_segment(), 0, pc::memory_map::kTextPageBytes * pc::memory_map::kTextPages);
  return {span.begin(), span.end()};
}

// Fills page 0 with a pattern no operation draws by itself.
inline void fill_pattern(pc::Machine& machine) {
  auto span = machine.far_span(machine.text_segment(), 0, 4000);
  for (size_t i = 0; i < span.size(); i += 2) {
    span[i] = uint8_t('A' + (i / 2) % 26);
    span[i + 1] = uint8_t(1 + (i / 2) % 15);
  }
}

}  // namespace textui_testing
