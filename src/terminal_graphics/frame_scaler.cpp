/*
 * Places a picture on a canvas and resamples the screen into it. The canvas functions work out
 * where the image lies; scale_screen then draws it through one span of screen pixels per canvas
 * column and row, and last of all renumbers the pixels against a compact palette. Until that step
 * the frame holds screen colours, which the rarity ranks are indexed by. rgba_pixels expands a
 * finished frame.
 */
#include "terminal_graphics/frame_scaler.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace pc::host {

namespace {

struct Span {
  int first = 0;
  int end = 0;  // one past the last
};

// The screen pixels that canvas pixel `index` of `count` covers: at least the nearest one.
std::vector<Span> spans(int count, int source) {
  std::vector<Span> result(size_t(std::max(count, 0)));
  for (int index = 0; index < count; ++index) {
    // Neighbouring spans meet without gaps: 5 screen pixels on 2 give 0-2 and 2-5, ends excluded.
    // Enlarging 2 to 4 makes some ranges empty, and the max widens those to one pixel: 0, 0, 1, 1.
    const int first = int(int64_t(index) * source / count);
    const int end = int(int64_t(index + 1) * source / count);
    result[size_t(index)] = {first, std::max(end, first + 1)};
  }
  return result;
}

// Rank of each colour: the rarer on the screen, the higher.
std::array<int, 256> rarity(const GraphicsScreen& screen) {
  std::array<uint32_t, 256> counts{};
  for (uint8_t pixel : screen.pixels) ++counts[pixel];
  std::array<uint8_t, 256> order{};
  for (int colour = 0; colour < 256; ++colour) order[size_t(colour)] = uint8_t(colour);
  // The commonest colour gets rank 0; the stable sort leaves equal counts in colour order, so the
  // higher number wins a tie. No two ranks are equal, so the pick in draw_image does not depend on
  // scan order.
  std::stable_sort(order.begin(), order.end(), [&](uint8_t a, uint8_t b) { return counts[a] > counts[b]; });
  std::array<int, 256> rank{};
  for (int place = 0; place < 256; ++place) rank[order[size_t(place)]] = place;
  return rank;
}

bool has_pixels(const GraphicsScreen& screen) {
  return screen.width > 0 && screen.height > 0 && screen.pixels.size() >= size_t(screen.width) * size_t(screen.height);
}

// Screen colours to colour numbers from 0, in the order of the screen's palette.
void number_colours(IndexedFrame& frame, const GraphicsScreen& screen) {
  std::array<bool, 256> used{};
  for (uint8_t pixel : frame.pixels) used[pixel] = true;
  std::array<uint8_t, 256> number{};
  for (int colour = 0; colour < 256; ++colour) {
    if (!used[size_t(colour)]) continue;
    // The palette's size before the push is the new number: colours 0 and 15 alone become 0 and 1.
    // With at most 256 colours the largest number is 255, which fits the byte.
    number[size_t(colour)] = uint8_t(frame.palette.size());
    frame.palette.push_back(screen.palette[size_t(colour)] & 0xFFFFFF);
  }
  for (uint8_t& pixel : frame.pixels) pixel = number[pixel];
}

void draw_image(IndexedFrame& frame, const GraphicsScreen& screen, const PixelCanvas& canvas) {
  const std::vector<Span> columns = spans(canvas.image_width, screen.width);
  const std::vector<Span> rows = spans(canvas.image_height, screen.height);
  const std::array<int, 256> rank = rarity(screen);
  const bool single_columns = std::all_of(columns.begin(), columns.end(), [](Span s) { return s.end - s.first == 1; });
  const uint8_t* previous = nullptr;
  Span previous_rows{-1, -1};
  for (int y = 0; y < canvas.image_height; ++y) {
    uint8_t* out = frame.pixels.data() + size_t(canvas.image_y + y) * size_t(frame.width) + size_t(canvas.image_x);
    const Span lines = rows[size_t(y)];
    // Enlarging repeats lines: copy the one just made.
    if (previous != nullptr && lines.first == previous_rows.first && lines.end == previous_rows.end) {
      std::memcpy(out, previous, size_t(canvas.image_width));
      continue;
    }
    const uint8_t* top = screen.pixels.data() + size_t(lines.first) * size_t(screen.width);
    if (single_columns && lines.end - lines.first == 1) {
      for (int x = 0; x < canvas.image_width; ++x) out[x] = top[columns[size_t(x)].first];
    } else {
      for (int x = 0; x < canvas.image_width; ++x) {
        const Span span = columns[size_t(x)];
        uint8_t best = top[span.first];
        for (int line = lines.first; line < lines.end; ++line) {
          const uint8_t* row = screen.pixels.data() + size_t(line) * size_t(screen.width);
          for (int column = span.first; column < span.end; ++column) {
            // Among 60000 black and 4000 white pixels, one white pixel in the block outranks the
            // black around it; with the counts swapped, black wins.
            if (rank[row[column]] > rank[best]) best = row[column];
          }
        }
        out[x] = best;
      }
    }
    // This points into frame.pixels, so that vector must not be resized during the loop.
    previous = out;
    previous_rows = lines;
  }
}

}  // namespace

PixelCanvas letterboxed_canvas(int columns, int rows, int cell_width, int cell_height, int line_multiple) {
  PixelCanvas canvas;
  canvas.width = std::max(columns * cell_width, 0);
  canvas.height = std::max(rows * cell_height, 0);
  // Cut before the image is placed, so that fitting and centring use the final height: 640 x 400
  // in sixes becomes 640 x 396, and the picture is 528 x 396 at x 56.
  if (line_multiple > 1) canvas.height -= canvas.height % line_multiple;
  // The widest 4:3 box that fits.
  if (int64_t(canvas.width) * 3 > int64_t(canvas.height) * 4) {
    canvas.image_height = canvas.height;
    canvas.image_width = int((int64_t(canvas.height) * 4 + 1) / 3);
  } else {
    canvas.image_width = canvas.width;
    canvas.image_height = int((int64_t(canvas.width) * 3 + 2) / 4);
  }
  canvas.image_width = std::min(canvas.image_width, canvas.width);
  canvas.image_height = std::min(canvas.image_height, canvas.height);
  canvas.image_x = (canvas.width - canvas.image_width) / 2;
  canvas.image_y = (canvas.height - canvas.image_height) / 2;
  return canvas;
}

PixelCanvas filled_canvas(int width, int height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  return {width, height, 0, 0, width, height};
}

WindowCanvas window_canvas(int columns, int rows, int cell_width, int cell_height, int line_multiple, PixelLimit most) {
  const int window_width = std::max(columns, 0) * std::max(cell_width, 0);
  const int window_height = std::max(rows, 0) * std::max(cell_height, 0);
  const int width = most.width > 0 ? std::min(window_width, most.width) : window_width;
  const int height = most.height > 0 ? std::min(window_height, most.height) : window_height;
  WindowCanvas placed;
  // A canvas of whole cells gives the same placement as the window's own.
  placed.canvas = letterboxed_canvas(1, 1, width, height, line_multiple);
  if (cell_width > 0 && cell_height > 0) {
    // A partly covered cell counts as a whole one: 1001 pixels in cells of 8 take 126 columns, so
    // in a window of 160 the canvas starts at column 17. Without a cell size the position stays 0,
    // 0 and nothing is divided by zero.
    placed.column = (columns - (width + cell_width - 1) / cell_width) / 2;
    placed.row = (rows - (height + cell_height - 1) / cell_height) / 2;
  }
  return placed;
}

CellBox symbol_box(int window_columns, int window_rows) {
  constexpr int kAcross = 80;
  constexpr int kDown = 25;
  CellBox box;
  if (window_columns <= 0 || window_rows <= 0) return box;
  // Cross-multiplied to compare shapes without fractions. A window of 100 x 40 is too narrow (2500
  // < 3200), so it keeps 100 columns and takes 31 rows, 31.25 rounded, starting at row 4.
  if (int64_t(window_columns) * kDown >= int64_t(window_rows) * kAcross) {
    box.rows = window_rows;
    box.columns = std::min(window_columns, int((int64_t(window_rows) * kAcross * 2 + kDown) / (2 * kDown)));
  } else {
    box.columns = window_columns;
    box.rows = std::max(1, std::min(window_rows, int((int64_t(window_columns) * kDown * 2 + kAcross) / (2 * kAcross))));
  }
  box.column = (window_columns - box.columns) / 2;
  box.row = (window_rows - box.rows) / 2;
  return box;
}

IndexedFrame scale_screen(const GraphicsScreen& screen, const PixelCanvas& canvas) {
  IndexedFrame frame;
  frame.width = canvas.width;
  frame.height = canvas.height;
  // The zeros are screen colour 0 and make the bars; number_colours gives them a palette entry
  // even when nothing was drawn. Canvas sizes must not be negative, since the casts would make
  // them huge.
  frame.pixels.assign(size_t(canvas.width) * size_t(canvas.height), 0);
  if (has_pixels(screen) && canvas.image_width > 0 && canvas.image_height > 0) draw_image(frame, screen, canvas);
  number_colours(frame, screen);
  return frame;
}

std::vector<uint8_t> rgba_pixels(const IndexedFrame& frame) {
  std::vector<uint8_t> rgba(frame.pixels.size() * 4);
  for (size_t i = 0; i < frame.pixels.size(); ++i) {
    // Relies on the pixels being numbers into this palette, as number_colours leaves them; the
    // lookup is not bounds-checked.
    const uint32_t rgb = frame.palette[frame.pixels[i]];
    rgba[4 * i] = uint8_t(rgb >> 16);
    rgba[4 * i + 1] = uint8_t(rgb >> 8);
    rgba[4 * i + 2] = uint8_t(rgb);
    rgba[4 * i + 3] = 0xFF;
  }
  return rgba;
}

}  // namespace pc::host
