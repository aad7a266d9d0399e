// The PNG codec: pages written as 1-bit grey PNG, and any PNG read back into cells.
#include <gtest/gtest.h>
#include <malloc.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "codec_test_support.h"
#include "convert/conversion.h"
#include "convert/drawing_reader.h"
#include "convert/png_file.h"
#include "convert/png_reader.h"
#include "convert/png_writer.h"
#include "png_test_support.h"

namespace {

using codec_test::Bytes;
using png_test::Image;
using png_test::Samples;

struct Rgba {
  double r, g, b, a;  // 0 to 255
};

// What a pixel is meant to be, worked out independently of the reader's integer test.
bool drawn_by_rule(const Rgba& pixel, double threshold = 128, bool negative = false) {
  if (pixel.a == 0) return false;
  double luminance = 0.299 * pixel.r + 0.587 * pixel.g + 0.114 * pixel.b;
  double background = negative ? 0 : 255;
  double shown = (luminance * pixel.a + background * (255 - pixel.a)) / 255;
  return negative ? shown >= threshold : shown < threshold;
}

// The page a reader must give for an image whose pixel (x, y) is truth(x, y).
Bytes expected_page(uint32_t width, uint32_t height, const std::function<Rgba(uint32_t, uint32_t)>& truth) {
  uint32_t across = width / 8, lines = std::min(height / 8, 96u) * 8;
  Bytes page(size_t(across) * lines);
  for (uint32_t y = 0; y < lines; ++y) {
    for (uint32_t x = 0; x < across * 8; ++x) {
      if (drawn_by_rule(truth(x, y))) page[y * across + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return page;
}

struct Read {
  convert::Status status;
  convert::PngGeometry geometry;
  Bytes page;
};

Read read_png_from(convert::ByteSource& source, convert::PngThreshold rule = {}) {
  convert::PngReader reader(source);
  Read result;
  convert::Result<convert::PngGeometry> geometry = reader.read_header();
  result.status = geometry.status();
  if (!geometry.ok()) return result;
  result.geometry = geometry.value();
  result.page.assign(result.geometry.page_bytes(), 0xAA);  // the reader clears it
  result.status = reader.read_page(result.geometry, rule, result.page);
  return result;
}

Read read_png(const Bytes& file, convert::PngThreshold rule = {}) {
  convert::MemorySource source(file, 7);  // small reads: the library's reads cross them
  return read_png_from(source, rule);
}

// The filtered scanlines of a PNG file's IDAT chunks, inflated with zlib.
Bytes inflated_image(const Bytes& file, size_t expected) {
  Bytes stream;
  for (size_t at = 8; at + 12 <= file.size();) {
    uint32_t length = uint32_t(file[at] << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3]);
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0) stream.insert(stream.end(), &file[at + 8], &file[at + 8 + length]);
    at += 12 + length;
  }
  Bytes raw(expected + 1);
  uLongf size = uLongf(raw.size());
  EXPECT_EQ(uncompress(raw.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
  raw.resize(size);
  return raw;
}

TEST(PngWriter, WritesTheDrawnPixelsBlackOnWhiteOrWhiteOnBlack) {
  // 3 cells by 2 rows: a few drawn pixels and a full cell.
  const uint32_t across = 3, height = 16;
  Bytes page(across * height, 0);
  page[0] = 0x80;
  page[across * 9 + 2] = 0x01;
  for (uint32_t line = 8; line < 16; ++line) page[line * across + 1] = 0xFF;
  for (bool negative : {false, true}) {
    Bytes work = page;
    convert::VectorSink sink;
    ASSERT_TRUE(convert::write_png(work, across, height, negative, sink).ok()) << negative;
    const Bytes& file = sink.bytes;
    ASSERT_GT(file.size(), 33u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), png_test::signature());
    EXPECT_EQ(Bytes(file.begin() + 8, file.begin() + 33), png_test::ihdr(24, 16, 1, 0, false)) << negative;
    Bytes raw = inflated_image(file, height * (across + 1));
    ASSERT_EQ(raw.size(), height * (across + 1)) << negative;
    for (uint32_t line = 0; line < height; ++line) {
      EXPECT_EQ(raw[line * (across + 1)], 0) << "filter of line " << line;
      for (uint32_t x = 0; x < across; ++x) {
        uint8_t stored = raw[line * (across + 1) + 1 + x];
        uint8_t drawn = page[line * across + x];
        EXPECT_EQ(stored, negative ? drawn : uint8_t(~drawn))
            << "line " << line << " byte " << x << " negative " << negative;
      }
    }
    Read back = read_png(file, {convert::kDefaultPngThreshold, negative});
    ASSERT_TRUE(back.status.ok()) << negative;
    EXPECT_EQ(back.page, page) << negative;
  }
}

// Line art repeats itself a few lines back; a compressor that does not look far enough makes
// these pages two to three times the size of Pillow's files (448, 481 and 582 bytes for the
// same 640x768 pages): 894, 1387 and 924 bytes at libdeflate's level 5.
TEST(PngWriter, PatternsThatRepeatAFewLinesBackStaySmall) {
  const uint32_t across = 80, height = 768;
  struct Case {
    const char* name;
    bool (*drawn)(uint32_t x, uint32_t y);
    size_t most_bytes;
  };
  const Case cases[] = {
      {"every second line", [](uint32_t, uint32_t y) { return y % 2 == 0; }, 400},
      {"an 8x8 checker", [](uint32_t x, uint32_t y) { return (x / 8 + y / 8) % 2 == 0; }, 600},
      {"a steep hatch", [](uint32_t x, uint32_t y) { return (x + 2 * y) % 23 == 0; }, 600},
  };
  for (const Case& c : cases) {
    Bytes page(across * height, 0);
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < 8 * across; ++x) {
        if (c.drawn(x, y)) page[y * across + x / 8] |= uint8_t(0x80 >> (x % 8));
      }
    }
    convert::VectorSink sink;
    ASSERT_TRUE(convert::write_png(page, across, height, false, sink).ok()) << c.name;
    EXPECT_LE(sink.bytes.size(), c.most_bytes) << c.name;
    EXPECT_EQ(inflated_image(sink.bytes, height * (across + 1)).size(), height * (across + 1)) << c.name;
  }
}

// A page across x height, bit (x, y) set where drawn(x, y) says.
Bytes page_drawn(uint32_t across, uint32_t height, const std::function<bool(uint32_t, uint32_t)>& drawn) {
  Bytes page(size_t(across) * height, 0);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < 8 * across; ++x) {
      if (drawn(x, y)) page[y * across + x / 8] |= uint8_t(0x80 >> (x % 8));
    }
  }
  return page;
}

// The pixel bytes of filtered scanlines (one byte to a step, as at 1 bit), each line's filter
// undone as the PNG format defines them; empty for a filter type past 4.
Bytes unfiltered(const Bytes& raw, uint32_t line_bytes, uint32_t height) {
  Bytes pixels(size_t(line_bytes) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t filter = raw[y * (line_bytes + 1)];
    if (filter > 4) return {};
    for (uint32_t x = 0; x < line_bytes; ++x) {
      const int left = x > 0 ? pixels[y * line_bytes + x - 1] : 0;
      const int up = y > 0 ? pixels[(y - 1) * line_bytes + x] : 0;
      const int up_left = x > 0 && y > 0 ? pixels[(y - 1) * line_bytes + x - 1] : 0;
      const int estimate = left + up - up_left;
      const int to_left = std::abs(estimate - left), to_up = std::abs(estimate - up);
      const int to_up_left = std::abs(estimate - up_left);
      const int paeth = to_left <= to_up && to_left <= to_up_left ? left : to_up <= to_up_left ? up : up_left;
      const int predicted[] = {0, left, up, (left + up) / 2, paeth};
      pixels[y * line_bytes + x] = uint8_t(raw[y * (line_bytes + 1) + 1 + x] + predicted[filter]);
    }
  }
  return pixels;
}

// The page's bytes as the PNG holds them: a 0 bit black, so drawn bits flipped unless negative.
Bytes as_stored(const Bytes& page, bool negative) {
  Bytes stored = page;
  if (!negative) {
    for (uint8_t& byte : stored) byte = uint8_t(~byte);
  }
  return stored;
}

// Pages that repeat in rows. Level 7 alone made these up to 2.6 times the size of Pillow's
// files for the same pages, 768 lines high (with its default settings), whose sizes are the
// limits here; in any shape and polarity the lines, whatever filters they took, give the page back.
TEST(PngWriter, PatternedPagesAreNoLargerThanPillowsFiles) {
  using Drawn = bool (*)(uint32_t x, uint32_t y);
  const struct {
    const char* name;
    Drawn drawn;
    uint32_t across;
    size_t pillow_bytes;  // level 7 alone gave
  } cases[] = {
      {"a 2x2 checker", [](uint32_t x, uint32_t y) { return (x / 2 + y / 2) % 2 == 0; }, 80, 480},      // 1234
      {"a 4x4 checker", [](uint32_t x, uint32_t y) { return (x / 4 + y / 4) % 2 == 0; }, 80, 509},      // 732
      {"a 5x5 checker", [](uint32_t x, uint32_t y) { return (x / 5 + y / 5) % 2 == 0; }, 80, 570},      // 664
      {"an 8x8 checker", [](uint32_t x, uint32_t y) { return (x / 8 + y / 8) % 2 == 0; }, 80, 481},     // 523
      {"a 16x16 checker", [](uint32_t x, uint32_t y) { return (x / 16 + y / 16) % 2 == 0; }, 80, 385},  // 427
      {"stripes 4 lines apart", [](uint32_t, uint32_t y) { return y % 8 < 4; }, 80, 346},               // 550
      {"bands 16 lines apart", [](uint32_t, uint32_t y) { return y % 32 < 16; }, 80, 272},              // 303
      {"bands crossed by rules and a diagonal",
       [](uint32_t x, uint32_t y) { return y % 16 < 8 || x % 160 == 100 || x == y; }, 80, 1435},               // 1590
      {"stripes 4 columns apart", [](uint32_t x, uint32_t) { return x % 8 < 4; }, 80, 299},                    // 296
      {"a dot every 4 pixels", [](uint32_t x, uint32_t y) { return x % 4 == 0 && y % 4 == 0; }, 80, 476},      // 591
      {"an 8-pixel grid", [](uint32_t x, uint32_t y) { return x % 8 == 0 || y % 8 == 0; }, 80, 416},           // 458
      {"a crosshatch", [](uint32_t x, uint32_t y) { return (x + y) % 8 == 0 || (x - y) % 8 == 0; }, 80, 606},  // 678
      {"a hatch 16 pixels apart", [](uint32_t x, uint32_t y) { return (x + y) % 16 == 0; }, 80, 467},          // 462
      {"a 2x2 checker 7 cells across", [](uint32_t x, uint32_t y) { return (x / 2 + y / 2) % 2 == 0; }, 7, 109},  // 110
  };
  for (const auto& c : cases) {
    // Also in lines that end in a part word, with a short last cell row.
    for (auto [across, height] : {std::pair{c.across, 768u}, std::pair{77u, 765u}}) {
      const Bytes page = page_drawn(across, height, c.drawn);
      for (bool negative : {false, true}) {
        const std::string label = std::string(c.name) + " " + std::to_string(across) + "x" + std::to_string(height) +
                                  (negative ? " negative" : "");
        convert::VectorSink sink;
        ASSERT_TRUE(convert::write_png(page, across, height, negative, sink).ok()) << label;
        if (height == 768 && !negative) {
          EXPECT_LE(sink.bytes.size(), c.pillow_bytes) << label;
        }
        const Bytes raw = inflated_image(sink.bytes, height * (across + 1));
        ASSERT_EQ(raw.size(), height * (across + 1)) << label;
        EXPECT_EQ(unfiltered(raw, across, height), as_stored(page, negative)) << label;
        const Read back = read_png(sink.bytes, {convert::kDefaultPngThreshold, negative});  // whole cells of it
        ASSERT_TRUE(back.status.ok()) << label;
        EXPECT_EQ(back.page, Bytes(page.begin(), page.begin() + long(back.page.size()))) << label;
      }
    }
  }
}

// Line art and text keep level 7 and every line unfiltered, as they were: the other filters
// make such pages a quarter to a half larger, and a second pass would only cost time.
TEST(PngWriter, LineArtAndTextLinesStayUnfiltered) {
  uint32_t seed = 1;
  auto next = [&seed](uint32_t below) {
    seed = seed * 1103515245 + 12345;
    return (seed >> 8) % below;
  };
  // Boxes in the middle third of the page: the blank lines above and below them are most of
  // it, as on a page of bands.
  std::vector<std::array<uint32_t, 4>> boxes;  // left, top, right, bottom
  for (int i = 0; i < 24; ++i) {
    const uint32_t left = next(600), top = 256 + next(170);
    boxes.push_back({left, top, left + 8 + next(112), top + 8 + next(78)});
  }
  auto on_box = [&boxes](uint32_t x, uint32_t y) {
    for (const auto& [left, top, right, bottom] : boxes) {
      const bool across = x >= left && x <= right && (y == top || y == bottom);
      if (across || (y >= top && y <= bottom && (x == left || x == right))) return true;
    }
    return false;
  };
  // Text: cells of letter-like strokes, a different one in each cell.
  Bytes letters(80 * 768, 0);
  for (size_t cell = 0; cell < 80 * 96; ++cell) {
    if (next(10) < 3) continue;
    for (uint32_t k = 0; k < 7; ++k) letters[(cell / 80 * 8 + k) * 80 + cell % 80] = uint8_t(next(256) & 0x7E);
  }
  const struct {
    const char* name;
    Bytes page;
  } cases[] = {{"boxes", page_drawn(80, 768, on_box)}, {"text", letters}};
  for (const auto& c : cases) {
    convert::VectorSink sink;
    ASSERT_TRUE(convert::write_png(c.page, 80, 768, false, sink).ok()) << c.name;
    const Bytes raw = inflated_image(sink.bytes, 768 * 81);
    ASSERT_EQ(raw.size(), 768u * 81) << c.name;
    for (uint32_t line = 0; line < 768; ++line) ASSERT_EQ(raw[line * 81], 0) << c.name << " line " << line;
    EXPECT_EQ(unfiltered(raw, 80, 768), as_stored(c.page, false)) << c.name;
  }
}

TEST(PngWriter, AFailedWriteIsReported) {
  Bytes page(8, 0);
  codec_test::FailingSink sink;
  convert::Status status = convert::write_png(page, 1, 8, false, sink);
  EXPECT_EQ(status.code(), convert::message::kSystemError);
  EXPECT_EQ(status.errno_value(), 28);
}

// Lines or a palette that disagree with the header would make a PNG no reader takes, or
// read past the caller's buffer: nothing is written for them.
TEST(PngWriter, ImagesThatDoNotFitTheirFormatAreRefused) {
  const Bytes lines(3 * (1 + 2), 0);  // 3 lines of 9 to 16 pixels at 1 bit
  const std::vector<uint32_t> two = {0x000000, 0xFFFFFF};
  const std::vector<uint32_t> five = {0, 1, 2, 3, 4};
  using convert::PngColour;
  const struct {
    const char* what;
    convert::PngImage image;
    int level;
  } cases[] = {
      {"lines one byte short", {9, 3, 1, PngColour::grey, {}, std::span(lines).first(8)}, 1},
      {"lines for more pixels", {8, 3, 1, PngColour::grey, {}, lines}, 1},
      {"a bit depth of 3", {9, 3, 3, PngColour::grey, {}, lines}, 1},
      {"a palette image without one", {9, 3, 1, PngColour::palette, {}, lines}, 1},
      {"five colours in 2 bits", {4, 3, 2, PngColour::palette, five, std::span(lines).first(6)}, 1},
      {"a grey image with a palette", {9, 3, 1, PngColour::grey, two, lines}, 1},
      {"a level libdeflate has not", {9, 3, 1, PngColour::grey, {}, lines}, 13},
  };
  for (const auto& c : cases) {
    convert::VectorSink sink;
    const convert::Status status = convert::write_png_image(c.image, c.level, sink);
    EXPECT_EQ(status.code(), convert::message::kSystemError) << c.what;
    EXPECT_EQ(status.errno_value(), EINVAL) << c.what;
    EXPECT_TRUE(sink.bytes.empty()) << c.what;
  }
  convert::VectorSink sink;
  EXPECT_TRUE(convert::write_png_image({9, 3, 1, PngColour::palette, two, lines}, 1, sink).ok());
  EXPECT_EQ(sink.write_sizes.size(), 4u) << "header, palette, data and end";
  const convert::Status short_page = convert::write_png(std::span(lines).first(5), 2, 3, false, sink);
  EXPECT_EQ(short_page.errno_value(), EINVAL) << "a page shorter than its lines";
}

// One format's way to store four kinds of pixel, and what each kind is.
struct Format {
  const char* name;
  int depth, colour;
  bool interlaced;
  std::array<Samples, 4> kinds;  // black, white, dark, light (or what the format can hold)
  std::array<Rgba, 4> truth;
  Bytes before_image = {};
};

Bytes palette(std::initializer_list<std::array<uint8_t, 3>> colours) {
  Bytes data;
  for (const auto& colour : colours) data.insert(data.end(), colour.begin(), colour.end());
  return png_test::chunk("PLTE", data);
}

std::vector<Format> formats() {
  const Rgba black{0, 0, 0, 255}, white{255, 255, 255, 255};
  auto grey = [](double v) { return Rgba{v, v, v, 255}; };
  const Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};  // luminance 76 and 150: their mean is 85 either way
  return {
      {"grey 1", 1, 0, false, {{{0}, {1}, {0}, {1}}}, {black, white, black, white}},
      {"grey 2", 2, 0, false, {{{0}, {3}, {1}, {2}}}, {black, white, grey(85), grey(170)}},
      {"grey 4", 4, 0, false, {{{0}, {15}, {6}, {12}}}, {black, white, grey(102), grey(204)}},
      {"grey 8", 8, 0, false, {{{0}, {255}, {100}, {200}}}, {black, white, grey(100), grey(200)}},
      {"grey 16", 16, 0, false, {{{0}, {65535}, {100 * 257}, {200 * 257}}}, {black, white, grey(100), grey(200)}},
      {"grey 8 interlaced", 8, 0, true, {{{0}, {255}, {100}, {200}}}, {black, white, grey(100), grey(200)}},
      {"grey 1 interlaced", 1, 0, true, {{{0}, {1}, {0}, {1}}}, {black, white, black, white}},
      {"RGB 8", 8, 2, false, {{{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}}}, {black, white, red, green}},
      {"RGB 16",
       16,
       2,
       false,
       {{{0, 0, 0}, {65535, 65535, 65535}, {65535, 0, 0}, {0, 65535, 0}}},
       {black, white, red, green}},
      {"palette 1", 1, 3, false, {{{0}, {1}, {0}, {1}}}, {red, green, red, green}, palette({{255, 0, 0}, {0, 255, 0}})},
      {"palette 2",
       2,
       3,
       false,
       {{{0}, {1}, {2}, {3}}},
       {black, white, red, green},
       palette({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}})},
      {"palette 4 with transparency",
       4,
       3,
       false,
       {{{0}, {1}, {2}, {3}}},
       {Rgba{0, 0, 0, 0}, white, red, Rgba{0, 0, 0, 200}},
       [] {
         Bytes chunks = palette({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 0, 0}});
         Bytes alpha = png_test::chunk("tRNS", {0, 255, 255, 200});
         chunks.insert(chunks.end(), alpha.begin(), alpha.end());
         return chunks;
       }()},
      {"palette 8 interlaced",
       8,
       3,
       true,
       {{{0}, {1}, {2}, {3}}},
       {black, white, red, green},
       palette({{0, 0, 0}, {255, 255, 255}, {255, 0, 0}, {0, 255, 0}})},
      {"grey with alpha 8",
       8,
       4,
       false,
       {{{0, 255}, {0, 0}, {0, 100}, {0, 200}}},
       {black, Rgba{0, 0, 0, 0}, Rgba{0, 0, 0, 100}, Rgba{0, 0, 0, 200}}},
      {"grey with alpha 16",
       16,
       4,
       false,
       {{{0, 65535}, {0, 0}, {0, 100 * 257}, {0, 200 * 257}}},
       {black, Rgba{0, 0, 0, 0}, Rgba{0, 0, 0, 100}, Rgba{0, 0, 0, 200}}},
      {"RGBA 8",
       8,
       6,
       false,
       {{{0, 0, 0, 255}, {0, 0, 0, 0}, {255, 0, 0, 255}, {0, 255, 0, 255}}},
       {black, Rgba{0, 0, 0, 0}, red, green}},
      {"RGBA 16 interlaced",
       16,
       6,
       true,
       {{{0, 0, 0, 65535}, {0, 0, 0, 0}, {65535, 0, 0, 65535}, {0, 0, 0, 200 * 257}}},
       {black, Rgba{0, 0, 0, 0}, red, Rgba{0, 0, 0, 200}}},
      {"grey 8 with a transparent grey",
       8,
       0,
       false,
       {{{0}, {255}, {100}, {200}}},
       {Rgba{0, 0, 0, 0}, white, grey(100), grey(200)},
       png_test::chunk("tRNS", {0, 0})},
  };
}

// Every kind of pixel in every position of a pass, on an image whose width needs fill bits and
// loses its last pixels (19 x 21: 2 x 2 cells).
size_t kind_at(uint32_t x, uint32_t y) { return (x * 3 + y * 5 + x * y) % 4; }

TEST(PngReader, EveryColourTypeAndDepthGivesTheCellsItsPixelsGive) {
  for (const Format& format : formats()) {
    Image image{19, 21, format.depth, format.colour, format.interlaced, {}, format.before_image};
    for (uint32_t y = 0; y < image.height; ++y) {
      for (uint32_t x = 0; x < image.width; ++x) image.pixels.push_back(format.kinds[kind_at(x, y)]);
    }
    Read result = read_png(png_test::encode(image));
    ASSERT_TRUE(result.status.ok()) << format.name << ": " << (result.status.detail() ? result.status.detail() : "");
    EXPECT_EQ(result.geometry.cells_across, 2u) << format.name;
    EXPECT_EQ(result.geometry.cell_rows, 2u) << format.name;
    EXPECT_EQ(result.page, expected_page(19, 21, [&](uint32_t x, uint32_t y) { return format.truth[kind_at(x, y)]; }))
        << format.name;
  }
}

// An 8 x 8 1-bit grey file whose every row is the byte given.
Bytes blank_png_of(uint8_t row_byte) {
  Bytes raw;
  for (int y = 0; y < 8; ++y) raw.insert(raw.end(), {0, row_byte});
  return png_test::file_from_parts(png_test::ihdr(8, 8, 1, 0, false), {}, png_test::deflated(raw));
}

TEST(PngReader, ThresholdNegativeAndAlpha) {
  struct Case {
    std::array<uint8_t, 4> rgba;
    uint32_t threshold;
    bool negative;
    bool drawn;
  };
  const Case cases[] = {
      {{0, 0, 0, 255}, 128, false, true},       {{255, 255, 255, 255}, 128, false, false},
      {{127, 127, 127, 255}, 128, false, true}, {{128, 128, 128, 255}, 128, false, false},
      {{150, 150, 150, 255}, 200, false, true}, {{150, 150, 150, 255}, 100, false, false},
      {{0, 0, 255, 255}, 128, false, true},     {{0, 255, 0, 255}, 128, false, false},  // luminance 29, 150
      {{0, 0, 0, 0}, 255, false, false},        {{0, 0, 0, 200}, 128, false, true},     // over white: 55
      {{0, 0, 0, 100}, 128, false, false},                                              // over white: 155
      {{255, 255, 255, 255}, 128, true, true},  {{0, 0, 0, 255}, 128, true, false},
      {{128, 128, 128, 255}, 128, true, true},  {{127, 127, 127, 255}, 128, true, false},
      {{255, 255, 255, 0}, 1, true, false},     {{255, 255, 255, 100}, 128, true, false},  // over black: 100
      {{255, 255, 255, 200}, 128, true, true},                                             // over black: 200
      {{0, 0, 0, 255}, 0, false, false},        {{0, 0, 0, 255}, 0, true, true},
  };
  for (const Case& c : cases) {
    Image image{8, 8, 8, 6, false, {}, {}};
    image.pixels.assign(64, Samples(c.rgba.begin(), c.rgba.end()));
    Read result = read_png(png_test::encode(image), {c.threshold, c.negative});
    ASSERT_TRUE(result.status.ok());
    std::string label = "rgba " + std::to_string(c.rgba[0]) + "," + std::to_string(c.rgba[1]) + "," +
                        std::to_string(c.rgba[2]) + "," + std::to_string(c.rgba[3]) + " threshold " +
                        std::to_string(c.threshold) + (c.negative ? " negative" : "");
    EXPECT_EQ(result.page, Bytes(8, c.drawn ? 0xFF : 0x00)) << label;
  }
  // A plain 1-bit file, taken row by row, follows the same rule at the ends of the range.
  const Bytes black = blank_png_of(0x00), white = blank_png_of(0xFF);
  EXPECT_EQ(read_png(black, {0, false}).page, Bytes(8, 0x00));
  EXPECT_EQ(read_png(black, {0, true}).page, Bytes(8, 0xFF));
  EXPECT_EQ(read_png(white, {0, true}).page, Bytes(8, 0xFF));
  EXPECT_EQ(read_png(black, {1, false}).page, Bytes(8, 0xFF));
  EXPECT_EQ(read_png(white, {255, false}).page, Bytes(8, 0x00));
  EXPECT_EQ(read_png(white, {255, true}).page, Bytes(8, 0xFF));
  EXPECT_EQ(read_png(black, {1, true}).page, Bytes(8, 0x00));
}

Bytes blank_png(uint32_t width, uint32_t height) {
  Bytes raw;
  for (uint32_t y = 0; y < height; ++y) {
    raw.push_back(0);
    raw.insert(raw.end(), (width + 7) / 8, 0xFF);
  }
  return png_test::file_from_parts(png_test::ihdr(width, height, 1, 0, false), {}, png_test::deflated(raw));
}

TEST(PngReader, SizeLimitsAsForPcx) {
  struct Case {
    uint32_t width, height;
    int code;
    uint32_t cells_across, cell_rows;
    bool truncated;
  };
  const Case cases[] = {
      {640, 200, 0, 80, 25, false}, {647, 8, 0, 80, 1, false}, {648, 8, 32, 0, 0, false},
      {7, 8, 27, 0, 0, false},      {8, 7, 27, 0, 0, false},   {8, 775, 0, 1, 96, false},
      {8, 776, 0, 1, 96, true},     {8, 803, 0, 1, 96, true},  {8, 15, 0, 1, 1, false},
  };
  for (const Case& c : cases) {
    std::string label = std::to_string(c.width) + "x" + std::to_string(c.height);
    Bytes file = blank_png(c.width, c.height);
    convert::MemorySource source(file);
    convert::VectorSink sink;
    std::vector<uint8_t> work;
    convert::ConversionReport report =
        convert::convert_file(source, sink, convert::kPngFile, convert::kDrawingFile, {}, work);
    EXPECT_EQ(report.status.code(), c.code) << label;
    EXPECT_EQ(report.truncated, c.truncated) << label;
    if (c.code != 0) continue;
    auto geometry = convert::drawing_page_geometry(sink.bytes, convert::OutputType::black_and_white);
    ASSERT_TRUE(geometry.ok()) << label;
    EXPECT_EQ(geometry.value().cells_across, c.cells_across) << label;
    EXPECT_EQ(geometry.value().cell_rows, c.cell_rows) << label;
  }
}

TEST(PngReader, AHugeDeclaredSizeFailsTheMemoryTestBeforeAnyDecoding) {
  // 128 + 80 x 6552 bytes is exactly the largest block: one row more does not fit. The IDAT
  // holds one row only, so only a refusal before decoding gives 8 rather than 24.
  const std::pair<uint32_t, int> cases[] = {{6552, 24}, {6553, 8}, {0x7FFFFFFF, 8}};
  for (auto [height, code] : cases) {
    Bytes raw(81, 0xFF);
    raw[0] = 0;
    Bytes file = png_test::file_from_parts(png_test::ihdr(640, height, 1, 0, false), {}, png_test::deflated(raw));
    convert::MemorySource source(file);
    convert::VectorSink sink;
    std::vector<uint8_t> work;
    convert::ConversionReport report =
        convert::convert_file(source, sink, convert::kPngFile, convert::kDrawingFile, {}, work);
    EXPECT_EQ(report.status.code(), code) << height;
    EXPECT_TRUE(report.truncated) << height;
    EXPECT_LE(work.size(), 80u * 768u) << height;
  }
}

TEST(PngReader, DamagedFilesAre24WithTheLibrarysReason) {
  Image image{16, 16, 8, 0, false, {}, {}};
  for (uint32_t i = 0; i < 256; ++i) image.pixels.push_back({uint16_t(i)});
  const Bytes good = png_test::encode(image);
  ASSERT_TRUE(read_png(good).status.ok());
  // Every cut short of the end, and every byte flipped, fails cleanly: never a page from
  // half a file, never a crash (the sanitizer build runs this too).
  // The library stops at the end chunk's type, so only its checksum may go missing.
  for (size_t length = 0; length < good.size() - 4; ++length) {
    Read result = read_png(Bytes(good.begin(), good.begin() + long(length)));
    EXPECT_EQ(result.status.code(), convert::message::kPcxFormat) << "cut at " << length;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    Bytes damaged = good;
    damaged[at] ^= 0x10;
    Read result = read_png(damaged);
    EXPECT_FALSE(result.status.ok() && result.page != read_png(good).page)
        << "byte " << at << " changed the page unnoticed";
  }
  Bytes bad_checksum = good;
  bad_checksum[bad_checksum.size() - 13] ^= 1;  // the IDAT chunk's checksum, before IEND
  Read result = read_png(bad_checksum);
  EXPECT_EQ(result.status.code(), convert::message::kPcxFormat);
  ASSERT_NE(result.status.detail(), nullptr);
  EXPECT_STREQ(result.status.detail(), "invalid chunk checksum");
  Bytes trailing = good;
  trailing.insert(trailing.end(), {'j', 'u', 'n', 'k'});
  EXPECT_TRUE(read_png(trailing).status.ok()) << "bytes after the end of the image are ignored";
}

// prefix, then zero bytes up to total, deflated a piece at a time: no test holds the whole.
Bytes deflated_zeros(const Bytes& prefix, size_t total) {
  z_stream stream{};
  deflateInit(&stream, 9);
  Bytes out, piece(1u << 20, 0), room(1u << 16);
  size_t fed = 0;
  for (bool last = false, first = true; !last; first = false) {
    const Bytes& input = first ? prefix : piece;
    size_t count = first ? prefix.size() : std::min(piece.size(), total - fed);
    fed += count;
    last = fed >= total;
    stream.next_in = const_cast<uint8_t*>(input.data());
    stream.avail_in = uInt(count);
    do {
      stream.next_out = room.data();
      stream.avail_out = uInt(room.size());
      deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
      out.insert(out.end(), room.data(), room.data() + (room.size() - stream.avail_out));
    } while (stream.avail_out == 0);
  }
  deflateEnd(&stream);
  return out;
}

// A source that notes the most heap in use at any of its reads, beyond what was in use at its start.
class HeapWatch final : public convert::ByteSource {
 public:
  explicit HeapWatch(const Bytes& file) : source_(file, 1u << 16), start_(in_use()) {}
  size_t read(std::span<uint8_t> into) override {
    peak_ = std::max(peak_, in_use());
    return source_.read(into);
  }
  size_t grown() const { return peak_ > start_ ? peak_ - start_ : 0; }

 private:
  static size_t in_use() { return mallinfo2().uordblks; }
  convert::MemorySource source_;
  size_t start_;
  size_t peak_ = 0;
};

Bytes text_chunk(const char* kind, const Bytes& body) {
  Bytes data{'C', 'o', 'm', 'm', 'e', 'n', 't', 0};
  if (std::strcmp(kind, "tEXt") != 0) data.push_back(0);                   // compression method (zTXt), flag (iTXt)
  if (std::strcmp(kind, "iTXt") == 0) data.insert(data.end(), {0, 0, 0});  // method, language, translation
  data.insert(data.end(), body.begin(), body.end());
  return png_test::chunk(kind, data);
}

// A 64x8 1-bit image, white but for its first column, with chunks before and after its data.
Bytes with_chunks(const Bytes& before, const Bytes& after) {
  Bytes rows(9 * 8, 0xFF);
  for (size_t y = 0; y < 8; ++y) {
    rows[y * 9] = 0;  // filter 0
    rows[y * 9 + 1] = 0x7F;
  }
  Bytes file = png_test::signature();
  for (const Bytes& part : {png_test::ihdr(64, 8, 1, 0, false), before,
                            png_test::chunk("IDAT", png_test::deflated(rows)), after, png_test::chunk("IEND", {})})
    file.insert(file.end(), part.begin(), part.end());
  return file;
}

// Nothing here reads text, so text chunks are skipped: a valid file is read however much text it
// holds (other readers do), and none of it is kept or inflated. A text chunk whose checksum is
// wrong is dropped, as the library always did; a file that ends inside one is damaged.
TEST(PngReader, TextChunksAreSkippedWhateverTheirSize) {
  Bytes much_text;
  for (int i = 0; i < 17; ++i) {
    const Bytes chunk = text_chunk("tEXt", Bytes(1u << 20, 'x'));
    much_text.insert(much_text.end(), chunk.begin(), chunk.end());
  }
  Bytes wrong_checksum = text_chunk("tEXt", Bytes(100, 'x'));
  wrong_checksum.back() ^= 1;
  const struct {
    const char* name;
    Bytes file;
  } cases[] = {
      {"17 MiB of text before the image", with_chunks(much_text, {})},
      {"the same after it", with_chunks({}, much_text)},
      {"a zTXt that would inflate to 64 MiB", with_chunks(text_chunk("zTXt", deflated_zeros({}, 64u << 20)), {})},
      {"an iTXt that would inflate to 64 MiB", with_chunks({}, text_chunk("iTXt", deflated_zeros({}, 64u << 20)))},
      {"a text chunk with a wrong checksum", with_chunks(wrong_checksum, {})},
  };
  Bytes page(64, 0);
  for (size_t y = 0; y < 8; ++y) page[y * 8] = 0x80;  // the first column, black
  for (const auto& c : cases) {
    HeapWatch source(c.file);
    const Read result = read_png_from(source);
    EXPECT_TRUE(result.status.ok()) << c.name << ": " << (result.status.detail() ? result.status.detail() : "");
    EXPECT_EQ(result.page, page) << c.name;
    EXPECT_LT(source.grown(), 1u << 20) << c.name;
  }
  Bytes cut_in_text = with_chunks(much_text, {});
  cut_in_text.resize(8 + 25 + 5000);  // the signature, the header and part of the first text chunk
  const Read cut = read_png(cut_in_text);
  EXPECT_EQ(cut.status.code(), convert::message::kPcxFormat);
  EXPECT_STREQ(cut.status.detail(), "end of stream");
}

TEST(PngReader, CompressedBombsEndCleanly) {
  Bytes rows(9 * 8, 0xFF);
  for (size_t y = 0; y < 8; ++y) rows[y * 9] = 0;
  // Image data that goes on for 64 MiB past the image: decoding stops where the image does.
  Read data_result = read_png(png_test::file_from_parts(png_test::ihdr(64, 8, 1, 0, false), {},
                                                        deflated_zeros(rows, rows.size() + (64u << 20))));
  EXPECT_TRUE(data_result.status.ok());
  EXPECT_EQ(data_result.page, Bytes(64, 0));
}

}  // namespace
