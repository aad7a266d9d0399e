// Rectangles, pages, frames and clearing: bulk copies go straight to video memory.
#include <algorithm>
#include <cstring>

#include "pc/bios/video_modes.h"
#include "textui/screen.h"
#include "textui/screen_internal.h"

namespace textui {

using detail::bda_byte;
using detail::bda_word;
using detail::video_call;
using detail::video_segment;

namespace {

// The most cells copied in one go after a vertical retrace starts.
constexpr int kVerticalBurstCells = 240;
// The most cells copied per round at one byte per horizontal retrace; a remainder this small skips
// the vertical wait.
constexpr int kHorizontalBurstCells = 94;
constexpr uint8_t kHorizontalRetrace = 0x01;
constexpr uint8_t kVerticalRetrace = 0x08;

// The status register lies 6 above the CRT controller's index port: 0x3D4 gives 0x3DA, 0x3B4 gives
// 0x3BA.
uint16_t status_port() { return uint16_t(bda_word(pc::bda::kCrtPort) + 6); }

uint8_t status() { return pc::current().port_in(status_port()); }

// Lets a retrace already under way finish and returns at the start of the next, so the caller gets
// its full length.
void wait_vertical_retrace() {
  while ((status() & kVerticalRetrace) != 0) {
  }
  while ((status() & kVerticalRetrace) == 0) {
  }
}

// A CGA shows snow when its memory is touched outside a retrace; other adapters do not.
bool needs_retrace_pacing() {
  if (video_segment() == pc::memory_map::kMonoSegment) return false;
  const uint8_t ega = bda_byte(pc::bda::kEgaInfo);
  // Zero means no EGA information, and bit 3 set means the EGA is not the active display. So 0x60
  // ends here without pacing, while 0x68 goes on to the mode check.
  if (ega != 0 && (ega & 0x08) == 0) return false;
  return bda_byte(pc::bda::kVideoMode) <= 3;
}

// Direction of a copy between a host buffer and text video memory.
enum class Toward { kBuffer, kVideo };

// The same offset counts on both sides, so the buffer mirrors the video span byte for byte.
void copy_bytes(std::span<uint8_t> video, uint8_t* buffer, size_t first, size_t count, Toward toward) {
  if (toward == Toward::kBuffer) {
    std::memcpy(buffer + first, video.data() + first, count);
  } else {
    std::memcpy(video.data() + first, buffer + first, count);
  }
}

// Copies cells between a buffer and video memory, paced by the retrace on a CGA.
void snow_free_copy(int cell_count, int video_offset, uint8_t* buffer, Toward toward) {
  // Works in rounds. A paced copy of 2000 cells moves 240 in a vertical retrace and 94 byte by
  // byte, 334 a round; after five rounds 330 are left, which the sixth takes as 240 and 90.
  if (cell_count <= 0) return;
  const uint32_t bytes = uint32_t(cell_count) * kCellBytes;
  std::span<uint8_t> video = pc::current().far_span(video_segment(), uint16_t(video_offset), bytes);
  // Without a span for the range nothing is copied, and the caller is not told.
  if (video.empty()) return;
  size_t done = 0;
  while (done < bytes) {
    if (!needs_retrace_pacing()) {
      copy_bytes(video, buffer, done, bytes - done, toward);
      return;
    }
    size_t remaining_cells = (bytes - done) / kCellBytes;
    if (remaining_cells > size_t(kHorizontalBurstCells)) {
      wait_vertical_retrace();
      const size_t burst = std::min<size_t>(kVerticalBurstCells, remaining_cells) * kCellBytes;
      copy_bytes(video, buffer, done, burst, toward);
      done += burst;
      // Recounted because the burst may have finished the job: 200 cells all go in the vertical
      // retrace, leaving a byte burst of 0.
      remaining_cells = (bytes - done) / kCellBytes;
    }
    const size_t byte_burst = std::min<size_t>(kHorizontalBurstCells, remaining_cells) * kCellBytes;
    for (size_t i = 0; i < byte_burst; ++i) {
      detail::wait_horizontal_retrace();
      copy_bytes(video, buffer, done, 1, toward);
      ++done;
    }
  }
}

// Text cells are kept only in text modes; a graphics mode has none to copy.
bool graphics_mode(int mode) { return !pc::bios::is_text_mode(uint8_t(mode)); }

// On page 0 with 80 columns, row 2 and column 5 give (160 + 5) * 2 = 330.
int cell_offset(int page, int columns, int row, int column) {
  return page * int(pc::memory_map::kTextPageBytes) + (row * columns + column) * kCellBytes;
}

// Copies a rectangle between video memory and a buffer: one stretch when it spans the
// row, else row by row.
int region_copy(int top, int left, int bottom, int right, uint8_t* buffer, Toward toward) {
  int mode = 0, columns = 0, page = 0;
  video_mode_get(mode, columns, page);
  // Both refusals come before any copying, so the buffer or the screen is left untouched.
  if (graphics_mode(mode)) return -1;
  const int width = right - left + 1;
  const int height = bottom - top + 1;
  if (width < 1 || height < 1 || top < 0 || left < 0) return -1;
  // Full-width rows follow one another in video memory just as they do in the buffer, so one call
  // covers them all.
  if (width == columns) {
    snow_free_copy(width * height, cell_offset(page, columns, top, left), buffer, toward);
    return 0;
  }
  for (int row = top; row <= bottom; ++row) {
    // The buffer holds the rows packed, without gaps: in a rectangle 10 cells wide, the third row
    // starts at byte 2 * 10 * 2 = 40.
    snow_free_copy(width, cell_offset(page, columns, row, left), buffer + (row - top) * width * kCellBytes, toward);
  }
  return 0;
}

int frame_piece(int style, int single_piece, int double_piece) {
  if (style == kFrameSingle) return single_piece;
  if (style == kFrameDouble) return double_piece;
  // Only the low byte is kept as the character, so style 42 draws every piece as an asterisk.
  return style & 0xFF;
}

// The 40-column modes 0 and 1 take pages 0 to 7, the 80-column modes 2 and 3 only 0 to 3; in other
// modes every page is refused.
bool text_page_allowed(int page) {
  int mode = 0, columns = 0, current_page = 0;
  video_mode_get(mode, columns, current_page);
  if (page < 0 || page > 7 || mode < 0 || mode > 3) return false;
  return !((mode == 2 || mode == 3) && page > 3);
}

}  // namespace

// Waits out a retrace in progress and returns as the next one begins, leaving the caller the most
// time for its one byte.
void detail::wait_horizontal_retrace() {
  while ((status() & kHorizontalRetrace) != 0) {
  }
  while ((status() & kHorizontalRetrace) == 0) {
  }
}

int clear_screen() {
  int mode = 0, columns = 0, page = 0;
  video_mode_get(mode, columns, page);
  // The right edge is the column count itself, which the BIOS clips.
  video_call(0x06, 0, attribute_of(kNormalFg, kNormalBg), 0, 0, 0, kLastRow, columns);
  cursor_set(0, 0);
  return 0;
}

int page_select(int page) {
  if (!text_page_allowed(page)) return -1;
  pc::Machine& machine = pc::current();
  machine.write_byte(pc::bda::kSegment, pc::bda::kActivePage, uint8_t(page));
  // The start is the page number times the BIOS's page size in bytes: page 2 with a size of 4096
  // starts at 8192.
  machine.write_word(pc::bda::kSegment, pc::bda::kPageStart, uint16_t(page * bda_word(pc::bda::kPageSize)));
  return 0;
}

int page_copy(int source_page, int destination_page) {
  if (!text_page_allowed(source_page) || destination_page < 0 || destination_page > 7) return -1;
  pc::Machine& machine = pc::current();
  // Only colour adapters have more than one text page, so the copy is always in their memory.
  const uint16_t segment = pc::memory_map::kColourSegment;
  constexpr uint32_t kPageBytes = pc::memory_map::kTextPageBytes;
  std::span<uint8_t> source = machine.far_span(segment, uint16_t(source_page * kPageBytes), kPageBytes);
  std::span<uint8_t> target = machine.far_span(segment, uint16_t(destination_page * kPageBytes), kPageBytes);
  if (source.empty() || target.empty()) return -1;
  // Source and destination may be the same page, which memcpy does not allow.
  std::memmove(target.data(), source.data(), kPageBytes);
  return 0;
}

// Takes a byte offset into video memory as given, with no check of mode or page. The buffer needs
// two bytes per cell.
void screen_save(int cell_count, int video_offset, uint8_t* buffer) {
  snow_free_copy(cell_count, video_offset, buffer, Toward::kBuffer);
}

void screen_restore(int cell_count, int video_offset, const uint8_t* buffer) {
  // Only read from when copying toward video memory.
  snow_free_copy(cell_count, video_offset, const_cast<uint8_t*>(buffer), Toward::kVideo);
}

// The buffer must hold width * height * 2 bytes: 80 for a rectangle of 10 by 4 cells.
int region_save(int top, int left, int bottom, int right, uint8_t* buffer) {
  return region_copy(top, left, bottom, right, buffer, Toward::kBuffer);
}

// Needs the rectangle the buffer was saved with, since the buffer carries no dimensions of its
// own.
int region_restore(int top, int left, int bottom, int right, const uint8_t* buffer) {
  return region_copy(top, left, bottom, right, const_cast<uint8_t*>(buffer), Toward::kVideo);
}

int region_scroll(int lines, int fg, int bg, int top, int left, int bottom, int right, int down) {
  int mode = 0, columns = 0, page = 0;
  video_mode_get(mode, columns, page);
  const bool rejected = left > columns || right > columns || bottom - top + 1 < lines || lines < 0 || top < 0 ||
                        bottom > kLastRow || right < 0 || bottom < top || bottom < 0 || left < 0 || right < left ||
                        (top == bottom && lines > 1);
  if (rejected) return -1;
  // The background is not masked here: one above 7 sets the blink bit.
  const int attribute = fg <= kWhite ? (bg << 4) + fg : (((bg << 4) + fg - kBlink) | 0x80);
  // With 0 lines the BIOS blanks the whole window, which is how the menus clear their boxes. The
  // attribute fills the vacated rows: foreground 20 on background 1 gives (16 + 20 - 16) | 0x80 =
  // 0x94, blinking red on blue.
  video_call(down != 0 ? 0x07 : 0x06, lines, attribute, 0, top, left, bottom, right);
  return 0;
}

int region_colour(int top, int left, int bottom, int right, int fg, int bg) {
  const int rows = bottom - top + 1;
  const int width = right - left + 1;
  if (left < 0 || left > kLastColumn || top < 0 || top > kLastRow || rows < 1 || rows > kScreenRows || width < 1 ||
      width > kScreenColumns) {
    return -1;
  }
  // The mask keeps the background out of the blink bit: 9 becomes 144 & 0x7F = 16, the same as
  // background 1.
  const int background = (bg << 4) & 0x7F;
  const int attribute = fg <= kWhite ? background + fg : ((background + fg - kBlink) | 0x80);
  pc::Machine& machine = pc::current();
  const uint16_t segment = video_segment();
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      detail::wait_horizontal_retrace();
      // The attribute follows its character, hence the + 1, and the character stays as it is. Row
      // 1, column 2 gives (80 + 2) * 2 + 1 = 165.
      machine.write_byte(segment, uint16_t((row * kScreenColumns + column) * kCellBytes + 1), uint8_t(attribute));
    }
  }
  return 0;
}

int win_frame(int top, int left, int bottom, int right, int fg, int bg, int frame_style) {
  int saved_row = 0, saved_column = 0;
  // The drawing moves the cursor from piece to piece, so its place is kept here and set again at
  // the end.
  cursor_get(saved_row, saved_column);
  const int horizontal = frame_piece(frame_style, 196, 205);
  const int vertical = frame_piece(frame_style, 179, 186);
  // The columns between the corners: left 10 and right 20 give 9 cells, columns 11 to 19.
  const int run = left == right ? 1 : std::max(0, right - left - 1);
  cursor_set(top, left);
  put_cells(1, frame_piece(frame_style, 218, 201), fg, bg);
  // put_cells leaves the cursor where it was, so each piece needs its own cursor_set.
  cursor_set(top, left + 1);
  put_cells(run, horizontal, fg, bg);
  cursor_set(top, right);
  put_cells(1, frame_piece(frame_style, 191, 187), fg, bg);
  // Covers only the rows between the corners; a frame two rows high has no side pieces.
  for (int row = top + 1; row < bottom; ++row) {
    cursor_set(row, left);
    put_cells(1, vertical, fg, bg);
    cursor_set(row, right);
    put_cells(1, vertical, fg, bg);
  }
  cursor_set(bottom, left);
  put_cells(1, frame_piece(frame_style, 192, 200), fg, bg);
  cursor_set(bottom, left + 1);
  put_cells(run, horizontal, fg, bg);
  cursor_set(bottom, right);
  put_cells(1, frame_piece(frame_style, 217, 188), fg, bg);
  cursor_set(saved_row, saved_column);
  return 0;
}

}  // namespace textui
