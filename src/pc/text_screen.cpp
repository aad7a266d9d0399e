/*
 * Reads the shown text page out of video memory as characters, attributes and UTF-8 lines, and
 * works out the cursor from the BIOS data area, changing nothing.
 */
#include "pc/text_screen.h"

#include "host_base/cp437.h"
#include "pc/bios_data_area.h"

namespace pc {

uint8_t screen_char(const Machine& machine, int row, int column) {
  // A cell is two bytes, character first: row 1, column 2 is cell 82, byte 164.
  return machine.displayed_text()[size_t(row * 80 + column) * 2];
}

uint8_t screen_attribute(const Machine& machine, int row, int column) {
  return machine.displayed_text()[size_t(row * 80 + column) * 2 + 1];
}

std::string screen_text(const Machine& machine, int row, int column, int length) {
  std::string out;
  // Stops at the right edge instead of running into the next row: column 78 with length 5 gives
  // two characters.
  for (int i = 0; i < length && column + i < 80; ++i) {
    host::append_utf8(out, host::kCp437[screen_char(machine, row, column + i)]);
  }
  return out;
}

std::string screen_line(const Machine& machine, int row) { return screen_text(machine, row, 0, 80); }

std::vector<std::string> screen_lines(const Machine& machine) {
  std::vector<std::string> lines;
  for (int row = 0; row < 25; ++row) lines.push_back(screen_line(machine, row));
  return lines;
}

CursorState cursor_state(const Machine& machine) {
  CursorState state;
  const uint32_t page = machine.display_start() / 4096;
  // One word per page, row in the high byte; display start 8192 is page 2, so 4 bytes in.
  const uint16_t position = machine.bda_word(uint16_t(bda::kCursorPositions + 2 * (page & 7)));
  state.row = position >> 8;
  state.column = position & 0xFF;
  const uint16_t type = machine.bda_word(bda::kCursorType);
  state.first_line = (type >> 8) & 0x1F;
  state.last_line = type & 0x1F;
  // Bit 4 or 5 of the first line, or a first line below the last, shows no cursor.
  state.visible = (type & 0x3000) == 0 && (state.first_line & 0x0F) <= state.last_line;
  // A position outside the 80x25 cells, such as row 25, also hides the cursor.
  state.visible = state.visible && state.row < 25 && state.column < 80;
  return state;
}

}  // namespace pc
