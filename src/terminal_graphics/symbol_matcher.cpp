#include "terminal_graphics/symbol_matcher.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace pc::host {

namespace {

using Mask = uint64_t;

constexpr int kCell = 8;
constexpr Mask kAll = ~Mask(0);
constexpr Mask kLeftColumn = 0x0101010101010101ull;
constexpr Mask kRightColumn = kLeftColumn << 7;
// A line across the cell counts as shown where the print has its colour within a quarter of
// the cell across it at half of its places or more: as close as a block element or a
// box-drawing stroke puts it, and a row of braille dots shows half.
constexpr int kLineReach = 2;
// More than every pixel of the cell: a symbol that drops a line never wins over one that keeps it.
constexpr int kLostLineCost = kCell * kCell + 1;

Mask rect(int left, int top, int right, int bottom) {  // right and bottom excluded
  Mask mask = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) mask |= Mask(1) << (y * kCell + x);
  }
  return mask;
}

Mask pixels_where(bool (*inside)(int x, int y)) {
  Mask mask = 0;
  for (int i = 0; i < kCell * kCell; ++i) {
    if (inside(i % kCell, i / kCell)) mask |= Mask(1) << i;
  }
  return mask;
}

// ---- the sets' pictures ----

constexpr char32_t kQuadrants[16] = {U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C',
                                     U'\u259E', U'\u259B', U'\u2597', U'\u259A', U'\u2590', U'\u259C',
                                     U'\u2584', U'\u2599', U'\u259F', U'\u2588'};

void add_block_elements(std::vector<SymbolPicture>& set) {
  set.push_back({U'\u2580', rect(0, 0, 8, 4)});
  for (int eighths = 1; eighths < kCell; ++eighths) {
    set.push_back({char32_t(0x2580 + eighths), rect(0, kCell - eighths, 8, 8)});  // lower, U+2581..2587
    set.push_back({char32_t(0x2590 - eighths), rect(0, 0, eighths, 8)});          // left, U+258F..2589
  }
  set.push_back({U'\u2590', rect(4, 0, 8, 8)});
  set.push_back({U'\u2594', rect(0, 0, 8, 1)});
  set.push_back({U'\u2595', rect(7, 0, 8, 8)});
  for (unsigned parts = 1; parts < 15; ++parts) {
    // The halves are above already.
    if (parts == 3 || parts == 5 || parts == 10 || parts == 12) continue;
    Mask mask = 0;
    if (parts & 1) mask |= rect(0, 0, 4, 4);
    if (parts & 2) mask |= rect(4, 0, 8, 4);
    if (parts & 4) mask |= rect(0, 4, 4, 8);
    if (parts & 8) mask |= rect(4, 4, 8, 8);
    set.push_back({kQuadrants[parts], mask});
  }
}

// Arms of a box-drawing symbol.
constexpr unsigned kLeft = 1, kUp = 2, kRight = 4, kDown = 8;

struct BoxSymbol {
  char32_t glyph;
  unsigned arms;
};

constexpr BoxSymbol kLightBox[] = {
    {U'\u2500', kLeft | kRight},
    {U'\u2502', kUp | kDown},
    {U'\u250C', kRight | kDown},
    {U'\u2510', kLeft | kDown},
    {U'\u2514', kUp | kRight},
    {U'\u2518', kLeft | kUp},
    {U'\u251C', kUp | kRight | kDown},
    {U'\u2524', kLeft | kUp | kDown},
    {U'\u252C', kLeft | kRight | kDown},
    {U'\u2534', kLeft | kUp | kRight},
    {U'\u253C', kLeft | kUp | kRight | kDown},
    {U'\u2574', kLeft},
    {U'\u2575', kUp},
    {U'\u2576', kRight},
    {U'\u2577', kDown},
};
constexpr BoxSymbol kHeavyBox[] = {
    {U'\u2501', kLeft | kRight},
    {U'\u2503', kUp | kDown},
    {U'\u250F', kRight | kDown},
    {U'\u2513', kLeft | kDown},
    {U'\u2517', kUp | kRight},
    {U'\u251B', kLeft | kUp},
    {U'\u2523', kUp | kRight | kDown},
    {U'\u252B', kLeft | kUp | kDown},
    {U'\u2533', kLeft | kRight | kDown},
    {U'\u253B', kLeft | kUp | kRight},
    {U'\u254B', kLeft | kUp | kRight | kDown},
    {U'\u2578', kLeft},
    {U'\u2579', kUp},
    {U'\u257A', kRight},
    {U'\u257B', kDown},
};

// Strokes through the middle: a light one on line 4, a heavy one on lines 3 and 4.
Mask box_pixels(unsigned arms, bool heavy) {
  const int first = heavy ? 3 : 4;
  const int end = first + (heavy ? 2 : 1);
  Mask mask = 0;
  if (arms & kLeft) mask |= rect(0, first, end, end);
  if (arms & kRight) mask |= rect(first, first, 8, end);
  if (arms & kUp) mask |= rect(first, 0, end, end);
  if (arms & kDown) mask |= rect(first, first, end, 8);
  return mask;
}

void add_box_drawing(std::vector<SymbolPicture>& set, bool heavy_too) {
  for (const BoxSymbol& symbol : kLightBox) set.push_back({symbol.glyph, box_pixels(symbol.arms, false)});
  if (!heavy_too) return;
  for (const BoxSymbol& symbol : kHeavyBox) set.push_back({symbol.glyph, box_pixels(symbol.arms, true)});
  const Mask rising = pixels_where([](int x, int y) { return std::abs(x + y - 7) <= 1; });
  const Mask falling = pixels_where([](int x, int y) { return std::abs(x - y) <= 1; });
  set.push_back({U'\u2571', rising});
  set.push_back({U'\u2572', falling});
  set.push_back({U'\u2573', rising | falling});
}

// Six parts, two across, on lines 0-2, 3-4 and 5-7; bit 0 the top left, row by row. Those
// that look like a symbol already in the set are left to it.
void add_sextants(std::vector<SymbolPicture>& set) {
  constexpr int kTops[4] = {0, 3, 5, 8};
  constexpr unsigned kLeftColumnParts = 1 | 4 | 16, kRightColumnParts = 2 | 8 | 32;
  for (unsigned parts = 1; parts < 63; ++parts) {
    // The halves are block elements.
    if (parts == kLeftColumnParts || parts == kRightColumnParts) continue;
    Mask mask = 0;
    for (int part = 0; part < 6; ++part) {
      if (parts >> part & 1) mask |= rect(part % 2 * 4, kTops[part / 2], part % 2 * 4 + 4, kTops[part / 2 + 1]);
    }
    const unsigned skipped = (parts > kLeftColumnParts ? 1 : 0) + (parts > kRightColumnParts ? 1 : 0);
    // The lower three and five eighths are block elements too, which more fonts have.
    const bool known = std::any_of(set.begin(), set.end(), [&](const SymbolPicture& p) { return p.pixels == mask; });
    if (!known) set.push_back({char32_t(0x1FB00 + parts - 1 - skipped), mask});
  }
}

// Eight dots, two across and four down, each two pixels of one line as fonts draw them
// small; the code's bits number the dots down the left column first, the last row apart.
void add_braille(std::vector<SymbolPicture>& set) {
  constexpr int kDotBit[8] = {0, 3, 1, 4, 2, 5, 6, 7};  // dots row by row -> bit of the code
  for (unsigned dots = 1; dots < 256; ++dots) {
    Mask mask = 0;
    unsigned code = 0;
    for (int dot = 0; dot < 8; ++dot) {
      if (!(dots >> dot & 1)) continue;
      mask |= rect(dot % 2 * 4 + 1, dot / 2 * 2, dot % 2 * 4 + 3, dot / 2 * 2 + 1);
      code |= 1u << kDotBit[dot];
    }
    set.push_back({char32_t(0x2800 + code), mask});
  }
}

void add_code_page_437(std::vector<SymbolPicture>& set) {
  set.push_back({U'\u2580', rect(0, 0, 8, 4)});
  set.push_back({U'\u2584', rect(0, 4, 8, 8)});
  set.push_back({U'\u258C', rect(0, 0, 4, 8)});
  set.push_back({U'\u2590', rect(4, 0, 8, 8)});
  const Mask light_shade = pixels_where([](int x, int y) { return x % 4 == y % 2 * 2; });
  set.push_back({U'\u2591', light_shade});
  set.push_back({U'\u2592', pixels_where([](int x, int y) { return (x + y) % 2 == 0; })});
  set.push_back({U'\u2593', ~light_shade});
  for (const BoxSymbol& symbol : kLightBox) {
    // The console's font has the whole strokes, not the half ones.
    if (std::has_single_bit(symbol.arms)) continue;
    set.push_back({symbol.glyph, box_pixels(symbol.arms, false)});
  }
}

std::vector<SymbolPicture> make_pictures(SymbolSet set) {
  std::vector<SymbolPicture> pictures;
  switch (set) {
    case SymbolSet::blocks_and_borders:
      add_block_elements(pictures);
      add_box_drawing(pictures, true);
      break;
    case SymbolSet::sextants:
      add_block_elements(pictures);
      add_box_drawing(pictures, true);
      add_sextants(pictures);
      break;
    case SymbolSet::braille: add_braille(pictures); break;
    case SymbolSet::code_page_437: add_code_page_437(pictures); break;
  }
  return pictures;
}

// ---- matching ----

Mask grow_across_rows(Mask mask) {
  Mask grown = mask;
  for (int step = 1; step <= kLineReach; ++step) grown |= mask << (step * kCell) | mask >> (step * kCell);
  return grown;
}

Mask grow_across_columns(Mask mask) {
  Mask grown = mask;
  Mask left = mask, right = mask;
  for (int step = 1; step <= kLineReach; ++step) {
    right = (right << 1) & ~kLeftColumn;
    left = (left >> 1) & ~kRightColumn;
    grown |= left | right;
  }
  return grown;
}

// What the cell shows in the foreground's colour, with where that colour reaches across
// rows and columns, and the same for the background's.
struct Candidate {
  char32_t glyph;
  bool inverse;  // the symbol in the background's colour on the foreground's
  Mask ink;      // pixels in the foreground's colour
  Mask ink_rows, ink_columns, paper_rows, paper_columns;
};

Candidate candidate(char32_t glyph, bool inverse, Mask ink) {
  return {glyph,
          inverse,
          ink,
          grow_across_rows(ink),
          grow_across_columns(ink),
          grow_across_rows(~ink),
          grow_across_columns(~ink)};
}

// Where two show the cell alike, the first wins: a symbol in the foreground's colour before
// one in the background's, so the drawing's ink is the glyphs' shape where it can be.
std::vector<Candidate> make_candidates(SymbolSet set) {
  std::vector<Candidate> candidates = {candidate(U' ', false, 0), candidate(U' ', true, kAll)};
  for (const SymbolPicture& picture : symbol_pictures(set))
    candidates.push_back(candidate(picture.glyph, false, picture.pixels));
  for (const SymbolPicture& picture : symbol_pictures(set))
    candidates.push_back(candidate(picture.glyph, true, ~picture.pixels));
  return candidates;
}

const std::vector<Candidate>& candidates_of(SymbolSet set) {
  static const std::array<std::vector<Candidate>, 4> all = {
      make_candidates(SymbolSet::blocks_and_borders), make_candidates(SymbolSet::sextants),
      make_candidates(SymbolSet::braille), make_candidates(SymbolSet::code_page_437)};
  return all[size_t(set)];
}

// The rows and columns a colour fills across the whole cell: lines one pixel wide, or
// areas of it.
struct CellLines {
  unsigned rows = 0;  // bit n for row or column n
  unsigned columns = 0;
  bool any() const { return rows != 0 || columns != 0; }
};

Mask row_of(int row) { return Mask(0xFF) << (row * kCell); }
Mask column_of(int column) { return kLeftColumn << column; }

CellLines whole_lines(Mask mask) {
  CellLines lines;
  for (int n = 0; n < kCell; ++n) {
    if ((mask & row_of(n)) == row_of(n)) lines.rows |= 1u << n;
    if ((mask & column_of(n)) == column_of(n)) lines.columns |= 1u << n;
  }
  return lines;
}

// The lines the print loses: those it shows in their colour, within reach across, at fewer
// than half of their places.
int lines_lost(const CellLines& lines, Mask reach_rows, Mask reach_columns) {
  int lost = 0;
  for (unsigned rows = lines.rows; rows != 0; rows &= rows - 1)
    lost += 2 * std::popcount(reach_rows & row_of(std::countr_zero(rows))) < kCell;
  for (unsigned columns = lines.columns; columns != 0; columns &= columns - 1)
    lost += 2 * std::popcount(reach_columns & column_of(std::countr_zero(columns))) < kCell;
  return lost;
}

}  // namespace

std::optional<SymbolSet> symbol_set_override(const char* value) {
  if (value == nullptr) return std::nullopt;
  const std::string_view name(value);
  if (name == "block") return SymbolSet::blocks_and_borders;
  if (name == "sextant") return SymbolSet::sextants;
  if (name == "braille") return SymbolSet::braille;
  return std::nullopt;
}

SymbolSet symbol_set_for(const char* symbols_setting, const char* term) {
  if (const auto chosen = symbol_set_override(symbols_setting)) return *chosen;
  return term != nullptr && std::strncmp(term, "linux", 5) == 0 ? SymbolSet::code_page_437
                                                                : SymbolSet::blocks_and_borders;
}

std::span<const SymbolPicture> symbol_pictures(SymbolSet set) {
  static const std::array<std::vector<SymbolPicture>, 4> all = {
      make_pictures(SymbolSet::blocks_and_borders), make_pictures(SymbolSet::sextants),
      make_pictures(SymbolSet::braille), make_pictures(SymbolSet::code_page_437)};
  return all[size_t(set)];
}

std::vector<uint32_t> colour_totals(const IndexedFrame& canvas) {
  std::vector<uint32_t> totals(std::max<size_t>(canvas.palette.size(), 1), 0);
  for (uint8_t pixel : canvas.pixels) {
    if (pixel < totals.size()) ++totals[pixel];
  }
  return totals;
}

MatchedCell match_cell(const IndexedFrame& canvas, std::span<const uint32_t> colour_totals, int column, int row,
                       SymbolSet set) {
  // The cell's colours, each with its pixels: at most one a pixel.
  struct Present {
    uint8_t colour;
    int count;
    Mask pixels;
  };
  std::array<Present, kCell * kCell> present;
  size_t kinds = 0;
  for (int y = 0; y < kCell; ++y) {
    const uint8_t* line =
        canvas.pixels.data() + size_t(row * kCell + y) * size_t(canvas.width) + size_t(column * kCell);
    for (int x = 0; x < kCell; ++x) {
      size_t kind = 0;
      while (kind < kinds && present[kind].colour != line[x]) ++kind;
      if (kind == kinds) present[kinds++] = {line[x], 0, 0};
      ++present[kind].count;
      present[kind].pixels |= Mask(1) << (y * kCell + x);
    }
  }
  auto total = [&](const Present& p) { return p.colour < colour_totals.size() ? colour_totals[p.colour] : 0u; };
  const Present* back = &present[0];
  for (size_t kind = 1; kind < kinds; ++kind) {
    if (total(present[kind]) > total(*back)) back = &present[kind];
  }
  if (kinds == 1) return {U' ', back->colour, back->colour};
  const Present* fore = nullptr;
  for (size_t kind = 0; kind < kinds; ++kind) {
    const Present& p = present[kind];
    if (&p == back) continue;
    if (fore == nullptr || p.count > fore->count || (p.count == fore->count && total(p) < total(*fore))) fore = &p;
  }

  const Mask ink = ~back->pixels;
  const CellLines ink_lines = whole_lines(ink);
  const CellLines paper_lines = whole_lines(~ink);
  const bool lines = ink_lines.any() || paper_lines.any();
  const Candidate* best = nullptr;
  int best_cost = 0;
  for (const Candidate& option : candidates_of(set)) {
    int cost = std::popcount(option.ink ^ ink);
    if (best != nullptr && cost >= best_cost) continue;
    if (lines) {
      cost += kLostLineCost * (lines_lost(ink_lines, option.ink_rows, option.ink_columns) +
                               lines_lost(paper_lines, option.paper_rows, option.paper_columns));
    }
    if (best == nullptr || cost < best_cost) {
      best = &option;
      best_cost = cost;
    }
  }
  if (best->ink == 0) return {U' ', back->colour, back->colour};
  if (best->ink == kAll) return {U' ', fore->colour, fore->colour};
  return best->inverse ? MatchedCell{best->glyph, back->colour, fore->colour}
                       : MatchedCell{best->glyph, fore->colour, back->colour};
}

}  // namespace pc::host
