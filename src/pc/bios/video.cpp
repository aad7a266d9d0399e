#include <algorithm>

#include "pc/bios/services.h"
#include "pc/bios/video_modes.h"
#include "pc/bios_data_area.h"
#include "pc/graphics_screen.h"

namespace pc::bios {

namespace {

constexpr int kTextRows = 25;

uint16_t columns(Machine& m) { return m.bda_word(bda::kColumns); }

// A graphics mode has no text cells: the text services leave video memory alone there
// (the cursor still moves and a bell still sounds), and text comes back blank.
bool text_mode(Machine& m) { return is_text_mode(m.bda_byte(bda::kVideoMode)); }

uint32_t page_base(Machine& m, uint8_t page) {
  return memory_map::linear(m.text_segment(), 0) + uint32_t(page & 7) * m.bda_word(bda::kPageSize);
}

uint32_t cell_address(Machine& m, uint8_t page, int row, int column) {
  const uint32_t offset = uint32_t(row * columns(m) + column) * 2;
  return (page_base(m, page) + offset) & (memory_map::kSize - 1);
}

void get_cursor(Machine& m, uint8_t page, int& row, int& column) {
  const uint16_t position = m.bda_word(uint16_t(bda::kCursorPositions + 2 * (page & 7)));
  row = position >> 8;
  column = position & 0xFF;
}

void set_cursor(Machine& m, uint8_t page, int row, int column) {
  m.set_bda_word(uint16_t(bda::kCursorPositions + 2 * (page & 7)), uint16_t(((row & 0xFF) << 8) | (column & 0xFF)));
}

// The attribute byte of the cell at address; a page size the program set may put a cell
// on the last byte of the megabyte, so this wraps as the address does.
uint32_t attribute_address(uint32_t address) { return (address + 1) & (memory_map::kSize - 1); }

void put_cell(Machine& m, uint32_t address, uint8_t character, const uint8_t* attribute) {
  auto memory = m.memory();
  memory[address] = character;
  if (attribute) memory[attribute_address(address)] = *attribute;
}

// Scrolls a clipped rectangle of the active page; lines 0 or more than its height clears it.
void scroll(Machine& m, bool down, int lines, uint8_t attribute, int top, int left, int bottom, int right) {
  if (!text_mode(m)) return;
  const int last_column = columns(m) - 1;
  right = std::min(right, last_column);
  bottom = std::min(bottom, kTextRows - 1);
  if (top > bottom || left > right) return;
  const int height = bottom - top + 1;
  if (lines == 0 || lines > height) lines = height;
  const uint8_t page = m.bda_byte(bda::kActivePage);
  auto memory = m.memory();
  auto copy_row = [&](int from, int to) {
    for (int column = left; column <= right; ++column) {
      const uint32_t source = cell_address(m, page, from, column);
      const uint32_t target = cell_address(m, page, to, column);
      memory[target] = memory[source];
      memory[attribute_address(target)] = memory[attribute_address(source)];
    }
  };
  auto blank_row = [&](int row) {
    for (int column = left; column <= right; ++column) put_cell(m, cell_address(m, page, row, column), ' ', &attribute);
  };
  if (!down) {
    for (int row = top; row + lines <= bottom; ++row) copy_row(row + lines, row);
    for (int row = bottom - lines + 1; row <= bottom; ++row) blank_row(row);
  } else {
    for (int row = bottom; row - lines >= top; --row) copy_row(row - lines, row);
    for (int row = top; row < top + lines; ++row) blank_row(row);
  }
}

void write_repeated(Machine& m, Cpu& cpu, bool with_attribute) {
  if (!text_mode(m)) return;
  int row = 0;
  int column = 0;
  get_cursor(m, cpu.bh(), row, column);
  const uint8_t attribute = cpu.bl();
  uint32_t address = cell_address(m, cpu.bh(), row, column);
  for (uint16_t i = 0; i < cpu.cx; ++i) {
    put_cell(m, address, cpu.al(), with_attribute ? &attribute : nullptr);
    address = (address + 2) & (memory_map::kSize - 1);
  }
}

// A graphics mode gets a screen of its size in its first colours, blank unless the program
// asked to keep video memory and the size stays; a text mode has no pixels at all.
void reset_graphics_screen(Machine& m, const VideoMode& shape, bool keep_memory) {
  GraphicsScreen& screen = m.graphics();
  const bool same_size = screen.width == shape.width && screen.height == shape.height;
  screen.mode = shape.number;
  screen.width = shape.width;
  screen.height = shape.height;
  screen.palette = mode_palette(shape.number);
  if (!keep_memory || !same_size) {
    screen.pixels.assign(size_t(shape.width) * shape.height, 0);
    screen.texts.clear();
  }
  screen.touch();
}

// Background and foreground set of the CGA 320x200 modes, or the background of the others.
void set_colour_palette(Machine& m, uint8_t which, uint8_t value) {
  uint8_t cga_register = m.bda_byte(bda::kCgaRegister);
  if (which == 0) {
    cga_register = uint8_t((cga_register & 0x20) | (value & 0x1F));
  } else if (which == 1) {
    cga_register = uint8_t((cga_register & 0x1F) | ((value & 1) << 5));
  } else {
    return;
  }
  m.set_bda_byte(bda::kCgaRegister, cga_register);
  const uint8_t mode = m.bda_byte(bda::kVideoMode);
  const VideoMode& shape = video_mode(mode);
  if (!shape.graphics()) return;
  GraphicsScreen& screen = m.graphics();
  if (shape.colours == 4) {
    const auto colours = cga_palette(mode, cga_register);
    std::copy(colours.begin(), colours.end(), screen.palette.begin());
  } else if (which == 0) {
    screen.palette[0] = rgbi_colour(value & 15);
  }
  screen.touch();
}

// In every graphics mode but the 256-colour one, bit 7 of the colour exclusive-ors it in.
void write_pixel(Machine& m, uint8_t colour, int x, int y) {
  GraphicsScreen& screen = m.graphics();
  if (text_mode(m) || !screen.contains(x, y)) return;
  const uint16_t colours = video_mode(screen.mode).colours;
  uint8_t& pixel = screen.at(x, y);
  if (colours >= 256) {
    pixel = colour;
  } else {
    const uint8_t value = uint8_t(colour & 0x7F & (colours - 1));
    pixel = (colour & 0x80) ? uint8_t(pixel ^ value) : value;
  }
  screen.touch();
}

uint8_t read_pixel(Machine& m, int x, int y) {
  const GraphicsScreen& screen = m.graphics();
  return !text_mode(m) && screen.contains(x, y) ? screen.at(x, y) : 0;
}

}  // namespace

void set_video_mode(Machine& m, uint8_t mode_byte) {
  const bool keep_memory = (mode_byte & 0x80) != 0;
  const uint8_t mode = mode_byte & 0x7F;
  m.set_bda_byte(bda::kVideoMode, mode);
  const VideoMode& shape = video_mode(mode);
  m.set_bda_word(bda::kColumns, shape.columns);
  m.set_bda_word(bda::kPageSize, shape.page_bytes);
  m.set_bda_word(bda::kPageStart, 0);
  m.set_bda_byte(bda::kActivePage, 0);
  m.set_bda_byte(bda::kCgaRegister, mode == 0x06 ? 0x3F : kCgaRegisterAtModeSet);
  m.set_display_start(0);
  for (int page = 0; page < 8; ++page) set_cursor(m, uint8_t(page), 0, 0);
  m.set_bda_word(bda::kCursorType, m.monochrome() ? 0x0B0C : 0x0607);
  if (!keep_memory && !shape.graphics()) {
    auto memory = m.memory();
    const uint32_t base = memory_map::linear(m.text_segment(), 0);
    for (uint32_t i = 0; i < memory_map::kTextPageBytes * memory_map::kTextPages; i += 2) {
      memory[base + i] = ' ';
      memory[base + i + 1] = 0x07;
    }
  }
  reset_graphics_screen(m, shape, keep_memory);
  m.presenter().video_mode_set(m, mode);
}

void teletype(Machine& m, uint8_t character) {
  const uint8_t page = m.bda_byte(bda::kActivePage);
  int row = 0;
  int column = 0;
  get_cursor(m, page, row, column);
  const int last_column = columns(m) - 1;
  switch (character) {
    case '\r': column = 0; break;
    case '\n': ++row; break;
    case '\b':
      if (column > 0) --column;
      break;
    case '\a': break;
    default:
      if (text_mode(m)) put_cell(m, cell_address(m, page, row, column), character, nullptr);
      if (++column > last_column) {
        column = 0;
        ++row;
      }
      break;
  }
  if (row >= kTextRows) {
    // The new line takes the attribute of the cell at the cursor, as the BIOS does.
    const uint8_t attribute = m.memory()[attribute_address(cell_address(m, page, kTextRows - 1, 0))];
    scroll(m, false, 1, attribute, 0, 0, kTextRows - 1, last_column);
    row = kTextRows - 1;
  }
  set_cursor(m, page, row, column);
  m.presenter().teletype(m, character);
}

// int 0x10: video.
void video_service(Machine& m, Cpu& cpu) {
  switch (cpu.ah()) {
    case 0x00:  // set video mode
      set_video_mode(m, cpu.al());
      break;
    case 0x01:  // set cursor type: CH first line, CL last line
      m.set_bda_word(bda::kCursorType, uint16_t((cpu.ch() << 8) | cpu.cl()));
      break;
    case 0x02:  // set cursor position
      set_cursor(m, cpu.bh(), cpu.dh(), cpu.dl());
      break;
    case 0x03: {  // get cursor position and type
      int row = 0;
      int column = 0;
      get_cursor(m, cpu.bh(), row, column);
      cpu.set_dh(uint8_t(row));
      cpu.set_dl(uint8_t(column));
      cpu.cx = m.bda_word(bda::kCursorType);
      break;
    }
    case 0x05: {  // select display page
      const uint8_t page = cpu.al() & 7;
      m.set_bda_byte(bda::kActivePage, page);
      m.set_bda_word(bda::kPageStart, uint16_t(page * m.bda_word(bda::kPageSize)));
      m.set_display_start(uint32_t(page) * m.bda_word(bda::kPageSize));
      break;
    }
    case 0x06:  // scroll up
    case 0x07:  // scroll down
      scroll(m, cpu.ah() == 0x07, cpu.al(), cpu.bh(), cpu.ch(), cpu.cl(), cpu.dh(), cpu.dl());
      break;
    case 0x08: {  // read character and attribute at the cursor
      if (!text_mode(m)) {
        cpu.ax = 0;
        break;
      }
      int row = 0;
      int column = 0;
      get_cursor(m, cpu.bh(), row, column);
      const uint32_t address = cell_address(m, cpu.bh(), row, column);
      cpu.set_al(m.memory()[address]);
      cpu.set_ah(m.memory()[attribute_address(address)]);
      break;
    }
    case 0x09:  // write character and attribute, CX times; the cursor stays
      write_repeated(m, cpu, true);
      break;
    case 0x0A:  // write character only
      write_repeated(m, cpu, false);
      break;
    case 0x0B:  // set colour palette: BH 0 background (bit 4: bright), BH 1 the CGA set
      set_colour_palette(m, cpu.bh(), cpu.bl());
      break;
    case 0x0C:  // write graphics pixel: AL colour, CX column, DX line
      write_pixel(m, cpu.al(), cpu.cx, cpu.dx);
      break;
    case 0x0D:  // read graphics pixel
      cpu.set_al(read_pixel(m, cpu.cx, cpu.dx));
      break;
    case 0x0E:  // teletype output
      teletype(m, cpu.al());
      break;
    case 0x0F:  // get video mode
      cpu.set_al(m.bda_byte(bda::kVideoMode));
      cpu.set_ah(uint8_t(columns(m)));
      cpu.set_bh(m.bda_byte(bda::kActivePage));
      break;
    case 0x1A:  // display combination: a VGA with a colour or a monochrome display
      if (cpu.al() == 0x00) {
        cpu.set_al(0x1A);
        cpu.set_bl(m.monochrome() ? 0x07 : 0x08);
        cpu.set_bh(0x00);
      }
      break;
    default: break;
  }
}

}  // namespace pc::bios
