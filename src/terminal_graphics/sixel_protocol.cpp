#include "terminal_graphics/sixel_protocol.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace pc::host {

namespace {

constexpr int kBandLines = 6;
// xterm clips a sixel image beyond its maxGraphicSize, 1000 x 1000 pixels unless set: a
// terminal that does not tell its size is held to those lines, as a strip of the output is
// held to a window's height anyway; xterm tells its width when the probe asks.
constexpr int kMostLines = 1000;
constexpr int kMostColumns = 0;
constexpr char kSixelBase = 63;  // '?': a sixel with no pixel set
// Where the terminal keeps no images, only clearing the screen takes pixels off at once.
constexpr std::string_view kClearScreen = "\033[H\033[2J";

int percent(uint32_t channel) { return int((channel * 100 + 127) / 255); }

void append_number(std::string& out, int number) {
  char digits[16];
  const int length = std::snprintf(digits, sizeof digits, "%d", number);
  out.append(digits, size_t(length));
}

void append_run(std::string& out, int count, char sixel) {
  // "!n" costs more than repeating up to three.
  if (count > 3) {
    out.push_back('!');
    append_number(out, count);
    out.push_back(sixel);
  } else {
    out.append(size_t(count), sixel);
  }
}

void append_palette(std::string& out, const std::vector<uint32_t>& palette) {
  for (size_t colour = 0; colour < palette.size(); ++colour) {
    const uint32_t rgb = palette[colour];
    out.push_back('#');
    append_number(out, int(colour));
    out += ";2;";
    append_number(out, percent((rgb >> 16) & 0xFF));
    out.push_back(';');
    append_number(out, percent((rgb >> 8) & 0xFF));
    out.push_back(';');
    append_number(out, percent(rgb & 0xFF));
  }
}

// One colour's sixels of a band, ending where its last pixel is.
void append_colour_row(std::string& out, const std::vector<uint8_t>& sixels) {
  size_t end = sixels.size();
  while (end > 0 && sixels[end - 1] == 0) --end;
  size_t x = 0;
  while (x < end) {
    const size_t start = x;
    const uint8_t bits = sixels[x];
    while (x < end && sixels[x] == bits) ++x;
    append_run(out, int(x - start), char(kSixelBase + bits));
  }
}

void append_band(std::string& out, const IndexedFrame& frame, int top, std::vector<uint8_t>& sixels) {
  const int lines = std::min(kBandLines, frame.height - top);
  const size_t width = size_t(frame.width);
  std::vector<bool> present(frame.palette.size(), false);
  for (int line = 0; line < lines; ++line) {
    const uint8_t* row = frame.pixels.data() + size_t(top + line) * width;
    for (size_t x = 0; x < width; ++x) present[row[x]] = true;
  }
  bool first = true;
  for (size_t colour = 0; colour < present.size(); ++colour) {
    if (!present[colour]) continue;
    std::fill(sixels.begin(), sixels.end(), uint8_t(0));
    for (int line = 0; line < lines; ++line) {
      const uint8_t* row = frame.pixels.data() + size_t(top + line) * width;
      const uint8_t bit = uint8_t(1u << line);
      for (size_t x = 0; x < width; ++x) {
        if (row[x] == colour) sixels[x] |= bit;
      }
    }
    // '$' goes back to the band's start for the next colour.
    if (!first) out.push_back('$');
    first = false;
    out.push_back('#');
    append_number(out, int(colour));
    append_colour_row(out, sixels);
  }
}

// DCS ... ST for the whole frame.
std::string sixel_image(const IndexedFrame& frame) {
  std::string out;
  out.reserve(16 * 1024);
  // P2 = 1: pixels left unset keep what the screen shows (every pixel is set here).
  out += "\033P0;1;0q\"1;1;";
  append_number(out, frame.width);
  out.push_back(';');
  append_number(out, frame.height);
  append_palette(out, frame.palette);
  std::vector<uint8_t> sixels(size_t(std::max(frame.width, 0)));
  const bool complete =
      frame.width > 0 && frame.height > 0 && frame.pixels.size() >= size_t(frame.width) * size_t(frame.height);
  if (complete) {
    for (int top = 0; top < frame.height; top += kBandLines) {
      // '-' starts the next band; none after the last, which would reach a line further.
      if (top > 0) out.push_back('-');
      append_band(out, frame, top, sixels);
    }
  }
  out += kStringTerminator;
  return out;
}

class SixelProtocol final : public PixelProtocol {
 public:
  int band_lines() const override { return kBandLines; }
  int most_lines() const override { return kMostLines; }
  int most_columns() const override { return kMostColumns; }
  std::string image(const IndexedFrame& frame, uint32_t) const override { return sixel_image(frame); }
  std::string delete_image(uint32_t) const override { return {}; }
  std::string clear(std::span<const uint32_t>) const override { return std::string(kClearScreen); }
  std::string cut_end() const override { return std::string(kStringTerminator); }
};

}  // namespace

const PixelProtocol& sixel_protocol() {
  static const SixelProtocol protocol;
  return protocol;
}

}  // namespace pc::host
