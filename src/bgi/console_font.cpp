#include "bgi/console_font.h"

#include <zlib.h>

#include <algorithm>
#include <memory>

#include "host_base/cp437.h"
#include "host_base/utf8.h"

namespace bgi {

namespace {

constexpr size_t kMaxFontBytes = 1 << 20;  // the console fonts are a few kilobytes

uint32_t little_endian32(std::span<const uint8_t> bytes, size_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Version 1: two bytes of magic, a mode byte (1: 512 glyphs, 2 or 4: a Unicode table) and
// the glyph height; the table lists each glyph's characters as 16-bit values, 0xFFFE
// starting a sequence (which names no single character) and 0xFFFF ending the glyph.
std::optional<ConsoleFont> parse_version1(std::span<const uint8_t> bytes) {
  if (bytes.size() < 4) return std::nullopt;
  const uint8_t mode = bytes[2];
  ConsoleFont font;
  font.height = bytes[3];
  font.glyph_count = (mode & 0x01) ? 512 : 256;
  const size_t glyph_bytes = size_t(font.glyph_count) * size_t(font.height);
  if (font.height == 0 || bytes.size() - 4 < glyph_bytes) return std::nullopt;
  font.rows.assign(bytes.begin() + 4, bytes.begin() + 4 + long(glyph_bytes));
  if ((mode & 0x06) == 0) return font;
  size_t at = 4 + glyph_bytes;
  bool in_sequence = false;
  for (int glyph = 0; glyph < font.glyph_count && at + 1 < bytes.size(); at += 2) {
    const char32_t value = char32_t(bytes[at] | (bytes[at + 1] << 8));
    if (value == 0xFFFF) {
      ++glyph;
      in_sequence = false;
    } else if (value == 0xFFFE) {
      in_sequence = true;
    } else if (!in_sequence) {
      font.glyph_of.emplace(value, glyph);
    }
  }
  return font;
}

// One UTF-8 character at `at`, or none for a malformed one; `at` moves past what was read, to
// the end for a character cut off by the end of the table.
std::optional<char32_t> utf8_at(std::span<const uint8_t> bytes, size_t& at) {
  const std::string_view rest(reinterpret_cast<const char*>(bytes.data()) + at, bytes.size() - at);
  const pc::host::Utf8Character character = pc::host::utf8_character(rest);
  at += character.status == pc::host::Utf8Character::Status::unfinished ? rest.size() : character.length;
  if (!character.whole()) return std::nullopt;
  return character.code_point;
}

// Version 2: a header of eight 32-bit values (magic, version, header size, flags, glyph
// count, bytes per glyph, height, width); the table lists each glyph's characters in UTF-8,
// 0xFE starting a sequence and 0xFF ending the glyph.
std::optional<ConsoleFont> parse_version2(std::span<const uint8_t> bytes) {
  if (bytes.size() < 32) return std::nullopt;
  const uint32_t header_bytes = little_endian32(bytes, 8);
  const uint32_t flags = little_endian32(bytes, 12);
  const uint32_t count = little_endian32(bytes, 16);
  const uint32_t glyph_bytes = little_endian32(bytes, 20);
  const uint32_t height = little_endian32(bytes, 24);
  const uint32_t width = little_endian32(bytes, 28);
  if (width != 8 || height == 0 || height > 64 || glyph_bytes != height || count == 0 || count > 65536)
    return std::nullopt;
  if (header_bytes < 32 || header_bytes > bytes.size() || (bytes.size() - header_bytes) / glyph_bytes < count) {
    return std::nullopt;
  }
  ConsoleFont font;
  font.height = int(height);
  font.glyph_count = int(count);
  const size_t end = size_t(header_bytes) + size_t(count) * glyph_bytes;
  font.rows.assign(bytes.begin() + header_bytes, bytes.begin() + long(end));
  if ((flags & 0x01) == 0) return font;
  bool in_sequence = false;
  int glyph = 0;
  for (size_t at = end; at < bytes.size() && glyph < font.glyph_count;) {
    if (bytes[at] == 0xFF) {
      ++glyph;
      ++at;
      in_sequence = false;
    } else if (bytes[at] == 0xFE) {
      in_sequence = true;
      ++at;
    } else {
      const auto value = utf8_at(bytes, at);
      if (value && !in_sequence) font.glyph_of.emplace(*value, glyph);
    }
  }
  return font;
}

struct GzClose {
  void operator()(gzFile file) const { gzclose(file); }
};

// Our own drawings of the characters the console fonts lack, '#' for a set pixel.
struct OwnGlyph {
  uint8_t character;
  std::array<const char*, 8> art;
};

// A glyph is drawn as its rows, one under the other.
// clang-format off
constexpr std::array<OwnGlyph, 7> kOwnGlyphs = {{
    {0x10, {"#.......",  // right-pointing pointer
            "###.....",
            "#####...",
            "#######.",
            "#####...",
            "###.....",
            "#.......",
            "........"}},
    {0x11, {"......#.",  // left-pointing pointer
            "....###.",
            "..#####.",
            "#######.",
            "..#####.",
            "....###.",
            "......#.",
            "........"}},
    {0x9E, {"###.....",  // peseta: P with a small t and s
            "#..#....",
            "#..#.#..",
            "###.###.",
            "#....#..",
            "#....#.#",
            "#.....#.",
            "........"}},
    {0xA9, {"........",  // reversed not sign
            "........",
            "........",
            "######..",
            "##......",
            "##......",
            "........",
            "........"}},
    {0xEC, {"........",  // infinity
            "........",
            ".##.##..",
            "#..#..#.",
            "#..#..#.",
            ".##.##..",
            "........",
            "........"}},
    {0xEF, {"........",  // intersection
            ".####...",
            "##..##..",
            "##..##..",
            "##..##..",
            "##..##..",
            "##..##..",
            "........"}},
    {0xF0, {"........",  // identical to
            "######..",
            "........",
            "######..",
            "........",
            "######..",
            "........",
            "........"}},
}};
// clang-format on

Glyph glyph_of_art(const std::array<const char*, 8>& art) {
  Glyph glyph{};
  for (size_t line = 0; line < art.size(); ++line) {
    for (int x = 0; x < 8; ++x) {
      if (art[line][x] == '#') glyph[line] = uint8_t(glyph[line] | (0x80 >> x));
    }
  }
  return glyph;
}

struct DefaultGlyphs {
  Cp437Glyphs glyphs{};
  bool from_console_font = false;
};

const DefaultGlyphs& default_font() {
  static const DefaultGlyphs font = [] {
    DefaultGlyphs loaded;
    const std::optional<ConsoleFont> console = read_console_font(TRAXIM_CONSOLE_FONT);
    loaded.from_console_font = console && console->height == 8;
    loaded.glyphs = cp437_glyphs(console ? &*console : nullptr);
    return loaded;
  }();
  return font;
}

}  // namespace

std::optional<ConsoleFont> parse_console_font(std::span<const uint8_t> bytes) {
  if (bytes.size() >= 2 && bytes[0] == 0x36 && bytes[1] == 0x04) return parse_version1(bytes);
  if (bytes.size() >= 4 && little_endian32(bytes, 0) == 0x864AB572) return parse_version2(bytes);
  return std::nullopt;
}

std::optional<ConsoleFont> read_console_font(const std::string& path) {
  // gzread reads an uncompressed file as it is.
  std::unique_ptr<gzFile_s, GzClose> file(gzopen(path.c_str(), "rb"));
  if (!file) return std::nullopt;
  std::vector<uint8_t> bytes;
  uint8_t chunk[4096];
  for (;;) {
    const int count = gzread(file.get(), chunk, sizeof chunk);
    if (count < 0) return std::nullopt;
    if (count == 0) break;
    bytes.insert(bytes.end(), chunk, chunk + count);
    if (bytes.size() > kMaxFontBytes) return std::nullopt;
  }
  return parse_console_font(bytes);
}

std::optional<Glyph> own_glyph(uint8_t character) {
  for (const OwnGlyph& own : kOwnGlyphs) {
    if (own.character == character) return glyph_of_art(own.art);
  }
  return std::nullopt;
}

Cp437Glyphs cp437_glyphs(const ConsoleFont* font) {
  Cp437Glyphs glyphs{};
  const bool usable = font != nullptr && font->height == 8;
  for (int character = 0; character < 256; ++character) {
    Glyph& glyph = glyphs[size_t(character)];
    int index = -1;
    if (usable) {
      const auto found = font->glyph_of.find(pc::host::kCp437[size_t(character)]);
      if (found != font->glyph_of.end()) index = found->second;
    }
    if (index >= 0) {
      const auto rows = font->glyph(index);
      std::copy(rows.begin(), rows.end(), glyph.begin());
    } else if (const auto own = own_glyph(uint8_t(character))) {
      glyph = *own;
    }
  }
  return glyphs;
}

const Cp437Glyphs& default_glyphs() { return default_font().glyphs; }

bool default_glyphs_from_console_font() { return default_font().from_console_font; }

}  // namespace bgi
