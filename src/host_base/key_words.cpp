/*
 * Turns a character into a keyboard word by searching one table of US keys for its scan code.
 * for_ascii settles the fixed control keys first, then Ctrl letters, high characters and the rest.
 * for_alt uses the same table for letters but computes the digits' codes.
 */
#include "host_base/key_words.h"

#include <cctype>
#include <cstring>

namespace pc::keys {

namespace {

// Scan codes of the US layout, unshifted and shifted characters on the same key.
struct KeyRow {
  uint8_t scan;
  char plain;
  char shifted;
};

constexpr KeyRow kRows[] = {
    {0x02, '1', '!'},  {0x03, '2', '@'}, {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},  {0x07, '6', '^'},
    {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'}, {0x0C, '-', '_'},  {0x0D, '=', '+'},
    {0x10, 'q', 'Q'},  {0x11, 'w', 'W'}, {0x12, 'e', 'E'}, {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'},
    {0x16, 'u', 'U'},  {0x17, 'i', 'I'}, {0x18, 'o', 'O'}, {0x19, 'p', 'P'}, {0x1A, '[', '{'},  {0x1B, ']', '}'},
    {0x1E, 'a', 'A'},  {0x1F, 's', 'S'}, {0x20, 'd', 'D'}, {0x21, 'f', 'F'}, {0x22, 'g', 'G'},  {0x23, 'h', 'H'},
    {0x24, 'j', 'J'},  {0x25, 'k', 'K'}, {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'}, {0x29, '`', '~'},
    {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'}, {0x2F, 'v', 'V'},  {0x30, 'b', 'B'},
    {0x31, 'n', 'N'},  {0x32, 'm', 'M'}, {0x33, ',', '<'}, {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
};

// Matches either column, so 'a' and 'A' both give 0x1E; a character with no row gives 0.
uint8_t scan_of(char c) {
  for (const KeyRow& row : kRows) {
    if (row.plain == c || row.shifted == c) return row.scan;
  }
  return 0;
}

}  // namespace

uint16_t for_ascii(uint8_t c) {
  switch (c) {
    case '\r': return kEnter;
    case 27: return kEscape;
    case '\t': return kTab;
    case 8: return kBackspace;
    case 127: return word(0x0E, 0x7F);
    default: break;
  }
  // Codes 8, 9 and 13 never get here, as the switch has already returned their own keys. Code 3
  // becomes 'c', scan 0x2E, so the word is 0x2E03.
  if (c >= 1 && c <= 26) return word(scan_of(char('a' + c - 1)), c);  // Ctrl letters
  if (c >= 128) return for_high_character(c);
  return word(scan_of(char(c)), c);
}

std::optional<uint16_t> for_alt(uint8_t c) {
  if (std::isalpha(c)) return word(scan_of(char(std::tolower(c))), 0);
  // Alt digits have their own run of codes, not the table's: '1' gives 0x7800, '9' gives 0x8000.
  if (c >= '1' && c <= '9') return word(uint8_t(0x78 + (c - '1')), 0);
  if (c == '0') return word(0x81, 0);
  return std::nullopt;
}

}  // namespace pc::keys
