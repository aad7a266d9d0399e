// The last frame the terminal was sent, so only the cells that changed are drawn: the
// terminal presenter's text screen, kept apart from curses so it can be tested.
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace pc::host {

inline constexpr int kTextRows = 25;
inline constexpr int kTextColumns = 80;
inline constexpr int kTextCells = kTextRows * kTextColumns;

// Keeps the character and attribute of every cell last sent; tells which differ now.
class ScreenShadow {
 public:
  ScreenShadow() { invalidate(); }

  // The terminal lost its contents (resize, first frame): every cell is sent again.
  void invalidate() { valid_.fill(false); }

  // Indexes (row * 80 + column) of the cells in `cells` (80x25 character/attribute pairs)
  // that differ from the copy; the copy then holds `cells`.
  std::vector<int> update(std::span<const uint8_t> cells);

 private:
  std::array<uint16_t, kTextCells> cells_{};
  std::array<bool, kTextCells> valid_{};
};

}  // namespace pc::host
