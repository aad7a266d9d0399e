/*
 * Checks how PC text attributes become terminal styles, colour pairs and monochrome attributes.
 * One test compares chosen attributes with expected styles on four kinds of terminal; another runs
 * all 256 attributes against the pair table on the three colour terminals, and the last pins a few
 * pairs to ANSI colours. Pair numbers follow 1 + foreground * 8 + background, in PC colour
 * numbers.
 */
#include "terminal_graphics/cell_style.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

using pc::host::CellStyle;
using pc::host::ColourSupport;

constexpr ColourSupport kColour256{true, 256, 65536};
constexpr ColourSupport kColour8{true, 8, 64};
// Sixteen foregrounds on eight backgrounds need pairs up to 1 + 15 * 8 + 7 = 128, so 64 pairs are
// too few and the eight-colour results are expected here.
constexpr ColourSupport kColour16Few{true, 16, 64};
constexpr ColourSupport kMonochrome{false, 0, 0};

// A style as curses draws it: the pair of its colours and its attributes.
struct Drawn {
  short pair = 0;
  bool bold = false, blink = false, reverse = false, underline = false, blank = false;
  bool operator==(const Drawn&) const = default;
};

Drawn style(short pair, bool bold = false, bool blink = false, bool reverse = false, bool underline = false,
            bool blank = false) {
  return {pair, bold, blink, reverse, underline, blank};
}

// Keeps the pair number and drops the colours themselves, so the attribute table below says
// nothing about which ANSI colours a pair shows.
Drawn drawn(const CellStyle& style) {
  return {pc::host::text_pair(style), style.bold, style.blink, style.reverse, style.underline, style.blank};
}

TEST(AttributeStyle, PcAttributesOnEachKindOfTerminal) {
  // 0x1F is foreground 15 on background 1: pair 122 with 256 colours, but foreground 7 plus bold,
  // pair 58, with eight. 0x77 would be pair 64, just past the last of 64 pairs, so pair 8 with
  // blank is expected.
  const struct {
    uint8_t attribute;
    ColourSupport support;
    const char* terminal;
    Drawn expected;
  } cases[] = {
      {0x07, kColour256, "256", style(1 + 7 * 8 + 0)},
      {0x1F, kColour256, "256", style(1 + 15 * 8 + 1)},
      {0x8E, kColour256, "256", style(1 + 14 * 8 + 0, false, true)},
      {0xF0, kColour256, "256", style(1 + 0 * 8 + 7, false, true)},
      {0x1F, kColour8, "8", style(1 + 7 * 8 + 1, true)},
      {0x08, kColour8, "8", style(1, true)},
      {0x77, kColour8, "8", style(1 + 0 * 8 + 7, false, false, false, false, true)},
      {0x1F, kColour16Few, "16 with 64 pairs", style(1 + 7 * 8 + 1, true)},
      {0x07, kMonochrome, "mono", style(0)},
      {0x70, kMonochrome, "mono", style(0, false, false, true)},
      {0x01, kMonochrome, "mono", style(0, false, false, false, true)},
      {0x0F, kMonochrome, "mono", style(0, true)},
      {0x00, kMonochrome, "mono", style(0, false, false, false, false, true)},
      {0x87, kMonochrome, "mono", style(0, false, true)},
      {0x1E, kMonochrome, "mono", style(0, true, false, true)},
  };
  for (const auto& c : cases) {
    const Drawn got = drawn(pc::host::style_for_attribute(c.attribute, c.support));
    EXPECT_EQ(got, c.expected) << "attribute 0x" << std::hex << int(c.attribute) << " on " << c.terminal << ": pair "
                               << std::dec << got.pair << " bold " << got.bold << " blink " << got.blink << " reverse "
                               << got.reverse << " underline " << got.underline << " blank " << got.blank;
  }
}

// Curses draws a style through the pair of its colours, SGR sends the colours themselves:
// both must show the same.
TEST(AttributeStyle, PairTableHoldsEveryPairStylesUseInTheirColours) {
  // Monochrome is left out because its styles are expected to use pair 0 above.
  for (const ColourSupport& support : {kColour256, kColour8, kColour16Few}) {
    const auto table = pc::host::pair_table(support);
    std::map<short, pc::host::PairColours> defined;
    for (const auto& entry : table) {
      // emplace refuses a key already present, which exposes a pair listed twice.
      EXPECT_TRUE(defined.emplace(entry.pair, entry).second) << "pair " << entry.pair << " twice";
      EXPECT_LT(entry.pair, support.pairs);
    }
    // An int counter reaches 256 and ends the loop; a uint8_t would wrap to 0.
    for (int attribute = 0; attribute < 256; ++attribute) {
      const CellStyle got = pc::host::style_for_attribute(uint8_t(attribute), support);
      const auto entry = defined.find(pc::host::text_pair(got));
      // Stops the test here, since the next lines dereference the entry.
      ASSERT_NE(entry, defined.end()) << "attribute " << attribute << " with " << support.colors << " colours";
      EXPECT_EQ(entry->second.foreground, got.foreground) << "attribute " << attribute << " with " << support.colors;
      EXPECT_EQ(entry->second.background, got.background) << "attribute " << attribute << " with " << support.colors;
    }
  }
}

TEST(AttributeStyle, PcColoursMapToAnsiColours) {
  // Blue foreground (PC 1) on red background (PC 4): ANSI 4 on 1; yellow (PC 14) is ANSI 11.
  const auto table = pc::host::pair_table(kColour256);
  auto find = [&](short pair) {
    for (const auto& entry : table) {
      if (entry.pair == pair) return entry;
    }
    // No ANSI colour is -1, so a pair missing from the table fails the expectations below.
    return pc::host::PairColours{0, -1, -1};
  };
  EXPECT_EQ(find(1 + 1 * 8 + 4).foreground, 4);
  EXPECT_EQ(find(1 + 1 * 8 + 4).background, 1);
  // PC and ANSI numbers swap the red and blue bits: 14 (1110) becomes 11 (1011), and background 3
  // (011) becomes 6 (110).
  EXPECT_EQ(find(1 + 14 * 8 + 3).foreground, 11);
  EXPECT_EQ(find(1 + 14 * 8 + 3).background, 6);
}

}  // namespace
