// Console fonts read from PSF bytes and files, and code page 437 made of them.
#include "bgi/console_font.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

namespace {

using bgi::ConsoleFont;
using Bytes = std::vector<uint8_t>;

// Low byte first, the order PSF files use: 0x263A goes in as 0x3A, 0x26.
void append16(Bytes& bytes, uint16_t value) {
  bytes.push_back(uint8_t(value & 0xFF));
  bytes.push_back(uint8_t(value >> 8));
}

void append32(Bytes& bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes.push_back(uint8_t(value >> (8 * i)));
}

// Glyph g's lines are all g, so a test sees which glyph it got.
Bytes glyph_rows(int count, int height) {
  Bytes rows;
  for (int g = 0; g < count; ++g) rows.insert(rows.end(), size_t(height), uint8_t(g));
  return rows;
}

// Version 1, 256 glyphs with a table: 'A' on 0x41, a smiley and a sequence on 1, the
// infinity sign on 0xEC.
Bytes version1_font() {
  // Two magic bytes, mode 2 for a font with a character table, and 8 bytes per glyph, which in
  // version 1 is also the height.
  Bytes font = {0x36, 0x04, 0x02, 8};
  const Bytes rows = glyph_rows(256, 8);
  font.insert(font.end(), rows.begin(), rows.end());
  for (int g = 0; g < 256; ++g) {
    if (g == 0x41) append16(font, 'A');
    if (g == 0x01) {
      append16(font, 0x263A);
      // 0xFFFE opens a sequence, so the 'e' and the combining accent after it belong together and
      // do not name the glyph singly.
      append16(font, 0xFFFE);
      append16(font, 'e');
      append16(font, 0x0301);
    }
    if (g == 0xEC) append16(font, 0x221E);
    // Every glyph needs its end mark, even one without characters, because the table has no
    // indices: an entry belongs to a glyph by order alone.
    append16(font, 0xFFFF);
  }
  return font;
}

// Version 2, three glyphs 8 high: "A", then "é" and a sequence, then "∞".
Bytes version2_font(uint32_t width = 8) {
  Bytes font;
  // The header fields in order are magic, version, header size, flags (1 means a table follows),
  // glyph count, bytes per glyph, height and width.
  for (uint32_t value : {0x864AB572u, 0u, 32u, 1u, 3u, 8u, 8u, width}) append32(font, value);
  const Bytes rows = glyph_rows(3, 8);
  font.insert(font.end(), rows.begin(), rows.end());
  // Version 2 tables are UTF-8: 0xC3 0xA9 is U+00E9 and 0xE2 0x88 0x9E is U+221E. 0xFE opens a
  // sequence and 0xFF ends a glyph's entry.
  const Bytes table = {'A', 0xFF, 0xC3, 0xA9, 0xFE, 'e', 0xCC, 0x81, 0xFF, 0xE2, 0x88, 0x9E, 0xFF};
  font.insert(font.end(), table.begin(), table.end());
  return font;
}

TEST(ConsoleFont, BothVersionsGiveGlyphsByCharacter) {
  const std::optional<ConsoleFont> one = bgi::parse_console_font(version1_font());
  ASSERT_TRUE(one);
  EXPECT_EQ(one->height, 8);
  EXPECT_EQ(one->glyph_count, 256);
  EXPECT_EQ(one->glyph_of.at('A'), 0x41);
  EXPECT_EQ(one->glyph_of.at(0x263A), 1);
  EXPECT_EQ(one->glyph_of.count('e'), 0u);  // only inside a sequence
  EXPECT_EQ(one->glyph(0x41)[7], 0x41);
  const std::optional<ConsoleFont> two = bgi::parse_console_font(version2_font());
  ASSERT_TRUE(two);
  EXPECT_EQ(two->glyph_count, 3);
  EXPECT_EQ(two->glyph_of.at('A'), 0);
  EXPECT_EQ(two->glyph_of.at(0xE9), 1);
  EXPECT_EQ(two->glyph_of.at(0x221E), 2);
  EXPECT_EQ(two->glyph_of.count('e'), 0u);
  EXPECT_EQ(two->glyph(2)[0], 2);
}

TEST(ConsoleFont, WhatIsNotAWholeFontIsRefused) {
  Bytes short_glyphs = version1_font();
  // Keeps the 4 header bytes and 255 of the 256 glyphs, so the last glyph is missing.
  short_glyphs.resize(4 + 255 * 8);
  Bytes huge_count = version2_font();
  // Bytes 16 to 19 hold the glyph count, low byte first, so 3 becomes 0x00FFFFFF, far more than
  // the data present.
  huge_count[16] = 0xFF;
  huge_count[17] = 0xFF;
  huge_count[18] = 0xFF;
  Bytes short_header = version2_font();
  short_header.resize(20);
  Bytes zero_height = version1_font();
  zero_height[3] = 0;
  const std::pair<const char*, Bytes> cases[] = {
      {"empty", {}},
      {"other magic", {0x37, 0x04, 0x00, 8}},
      {"version 1 header only", {0x36, 0x04}},
      {"version 1 glyphs cut short", short_glyphs},
      {"version 1 glyphs no lines high", zero_height},
      {"version 2 header cut short", short_header},
      {"version 2 glyphs 9 wide", version2_font(9)},
      {"version 2 more glyphs than bytes", huge_count},
  };
  for (const auto& [name, bytes] : cases) EXPECT_FALSE(bgi::parse_console_font(bytes)) << name;
  // A table cut short still names the glyphs it reached.
  Bytes cut_table = version2_font();
  // The last four bytes are the third glyph's whole entry, so the first two entries stay intact.
  cut_table.resize(cut_table.size() - 4);
  const auto font = bgi::parse_console_font(cut_table);
  ASSERT_TRUE(font);
  EXPECT_EQ(font->glyph_of.count(0xE9), 1u);
  EXPECT_EQ(font->glyph_of.count(0x221E), 0u);
}

// A table entry that is no UTF-8 character names nothing, and the glyphs after it keep
// their places: an overlong 'A', a surrogate, a broken-off sequence, then the glyph of "∞".
TEST(ConsoleFont, TableEntriesThatAreNoCharactersNameNothing) {
  Bytes font;
  for (uint32_t value : {0x864AB572u, 0u, 32u, 1u, 4u, 8u, 8u, 8u}) append32(font, value);
  const Bytes rows = glyph_rows(4, 8);
  font.insert(font.end(), rows.begin(), rows.end());
  const Bytes table = {0xC1, 0x81, 0xFF, 0xED, 0xA0, 0x80, 0xFF, 0xE2, 0x88, 0xFF, 0xE2, 0x88, 0x9E, 0xFF};
  font.insert(font.end(), table.begin(), table.end());
  const auto parsed = bgi::parse_console_font(font);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->glyph_of.count('A'), 0u) << "an overlong form is no 'A'";
  EXPECT_EQ(parsed->glyph_of.count(0xD800), 0u);
  EXPECT_EQ(parsed->glyph_of.at(0x221E), 3);
  EXPECT_EQ(parsed->glyph_of.size(), 1u);
}

TEST(ConsoleFont, FilesAreReadCompressedOrNot) {
  std::string folder = (std::filesystem::temp_directory_path() / "fontXXXXXX").string();
  // mkdtemp replaces the six X's in the string itself, so folder holds the real name from here on.
  ASSERT_NE(mkdtemp(folder.data()), nullptr);
  const Bytes font = version1_font();
  const std::string plain = folder + "/plain.psf";
  const std::string packed = folder + "/packed.psf.gz";
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // it is read.
  std::ofstream(plain, std::ios::binary).write(reinterpret_cast<const char*>(font.data()), long(font.size()));
  gzFile out = gzopen(packed.c_str(), "wb");
  ASSERT_NE(out, nullptr);
  gzwrite(out, font.data(), unsigned(font.size()));
  gzclose(out);
  EXPECT_TRUE(bgi::read_console_font(plain));
  EXPECT_TRUE(bgi::read_console_font(packed));
  EXPECT_FALSE(bgi::read_console_font(folder + "/missing.psf.gz"));
  EXPECT_FALSE(bgi::read_console_font(folder));  // a folder
  std::filesystem::remove_all(folder);
}

// The glyph for a code is the one the font names for its Unicode character, else the built-in one,
// else an empty one.
TEST(Cp437Glyphs, TheFontFirstThenOurOwnThenBlank) {
  const auto font = bgi::parse_console_font(version1_font());
  const bgi::Cp437Glyphs glyphs = bgi::cp437_glyphs(&*font);
  EXPECT_EQ(glyphs['A'][0], 0x41);
  EXPECT_EQ(glyphs[0x01][3], 0x01);
  EXPECT_EQ(glyphs[0xEC][0], 0xEC);               // the font has infinity: its glyph wins
  EXPECT_EQ(glyphs[0x10], bgi::own_glyph(0x10));  // it lacks the pointer
  EXPECT_EQ(glyphs['B'], bgi::Glyph{});           // neither has B
  // A font of another height is not used at all.
  Bytes tall = version1_font();
  // Byte 3 is the height, so only 256 x 4 = 1024 bytes count as glyphs now and what follows them
  // is taken for the table; the font still parses.
  tall[3] = 4;
  const auto tall_font = bgi::parse_console_font(tall);
  ASSERT_TRUE(tall_font);
  EXPECT_EQ(bgi::cp437_glyphs(&*tall_font)['A'], bgi::Glyph{});
  EXPECT_EQ(bgi::cp437_glyphs(nullptr)[0xF0], bgi::own_glyph(0xF0));
}

TEST(Cp437Glyphs, OurOwnAreTheSevenTheConsoleFontLacksAndAllDiffer) {
  const uint8_t own[] = {0x10, 0x11, 0x9E, 0xA9, 0xEC, 0xEF, 0xF0};
  std::vector<bgi::Glyph> seen;
  for (uint8_t character : own) {
    const auto glyph = bgi::own_glyph(character);
    ASSERT_TRUE(glyph) << int(character);
    EXPECT_NE(*glyph, bgi::Glyph{}) << int(character);
    // Comparing each glyph with those already seen covers every pair once.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), *glyph), 0) << int(character);
    seen.push_back(*glyph);
  }
  EXPECT_FALSE(bgi::own_glyph('A'));
}

TEST(Cp437Glyphs, TheSystemConsoleFontCoversTheCodePage) {
  ASSERT_TRUE(bgi::default_glyphs_from_console_font()) << "the console font of console-setup-linux is missing";
  const bgi::Cp437Glyphs& glyphs = bgi::default_glyphs();
  // Codes 0 and 255 are left out, as code page 437 shows both as blank; the space is checked on
  // its own below.
  for (int character = 1; character < 255; ++character) {
    if (character == ' ') continue;
    EXPECT_NE(glyphs[size_t(character)], bgi::Glyph{}) << character;
  }
  EXPECT_EQ(glyphs[' '], bgi::Glyph{});
  EXPECT_EQ(glyphs[0xEC], bgi::own_glyph(0xEC));
  // The top line of an A is not its widest.
  EXPECT_LT(__builtin_popcount(glyphs['A'][0]), __builtin_popcount(glyphs['A'][4]));
}

}  // namespace
