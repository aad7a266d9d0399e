// The shown text page and its cursor, read as a person sees them: what tests compare and
// where the terminal presenter puts its cursor.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pc/machine.h"

namespace pc {

// The shown text page, as a person reads it.
std::vector<std::string> screen_lines(const Machine& machine);  // 25 lines of UTF-8
std::string screen_line(const Machine& machine, int row);
std::string screen_text(const Machine& machine, int row, int column, int length);
uint8_t screen_char(const Machine& machine, int row, int column);
uint8_t screen_attribute(const Machine& machine, int row, int column);

struct CursorState {
  int row = 0;
  int column = 0;
  int first_line = 0;
  int last_line = 0;
  bool visible = true;
};
// The cursor of the shown page and its shape.
CursorState cursor_state(const Machine& machine);

}  // namespace pc
