/*
 * Compares a frame with the stored copy and updates that copy in the same pass, so repeating a
 * frame reports nothing.
 */
#include "pc/host/screen_shadow.h"

#include <algorithm>

namespace pc::host {

std::vector<int> ScreenShadow::update(std::span<const uint8_t> cells) {
  std::vector<int> changed;
  const size_t count = std::min<size_t>(cells.size() / 2, kTextCells);
  for (size_t i = 0; i < count; ++i) {
    // Character low, attribute high: 0x41 with 0x07 gives 0x0741.
    const auto cell = uint16_t(cells[2 * i] | (cells[2 * i + 1] << 8));
    if (valid_[i] && cells_[i] == cell) continue;
    cells_[i] = cell;
    valid_[i] = true;
    changed.push_back(int(i));
  }
  return changed;
}

}  // namespace pc::host
