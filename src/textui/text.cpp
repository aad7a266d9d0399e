/*
 * Edits NUL-terminated strings directly in the caller's buffer, with no allocation and no state
 * kept between calls. Functions that take a position or count check it before writing and answer
 * with a negative code, or else with the number of characters added, blanked or copied.
 * text_filter chains the small helpers, each rewriting the string for the next. The growing
 * functions do not know the buffer's size, so the caller must have room for the longer result and
 * its terminator.
 */
#include "textui/text.h"

#include <cstring>

namespace textui {

namespace {

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Keeps the characters the predicate accepts, in order.
template <typename Keep>
void keep_only(char* text, Keep keep) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    if (keep(*in)) *out++ = *in;
  }
  *out = '\0';
}

void remove_leading_spaces(char* text) {
  size_t skip = 0;
  while (text[skip] == ' ') ++skip;
  std::memmove(text, text + skip, std::strlen(text + skip) + 1);
}

void remove_trailing_spaces(char* text) {
  size_t length = std::strlen(text);
  while (length > 0 && text[length - 1] == ' ') text[--length] = '\0';
}

void squeeze_spaces(char* text) {
  char* out = text;
  for (const char* in = text; *in != '\0'; ++in) {
    // The last character written decides, so "a   b" becomes "a b", while a single leading or
    // trailing space stays.
    if (*in == ' ' && out > text && out[-1] == ' ') continue;
    *out++ = *in;
  }
  *out = '\0';
}

void map_range(char* text, char first, char last, int shift) {
  for (char* p = text; *p != '\0'; ++p) {
    if (*p >= first && *p <= last) *p = char(*p + shift);
  }
}

}  // namespace

int text_insert(int position, int count, int character, char* text) {
  if (position < 0) return -2;
  if (count < 0) return -1;
  const size_t length = std::strlen(text);
  if (size_t(position) > length) return -3;
  std::memmove(text + position + count, text + position, length - size_t(position) + 1);
  std::memset(text + position, character, size_t(count));
  return count;
}

int text_pad_left(int count, int character, char* text) {
  if (count < 0) return -1;
  return text_insert(0, count, character, text);
}

int text_pad_right(int count, int character, char* text) {
  if (count < 0) return -1;
  const size_t length = std::strlen(text);
  std::memset(text + length, character, size_t(count));
  text[length + size_t(count)] = '\0';
  return count;
}

int text_blank(int position, int count, char* text) {
  if (position < 0) return -1;
  if (count < 0) return -2;
  const size_t length = std::strlen(text);
  if (size_t(position) > length) return -3;
  int blanked = 0;
  for (char* p = text + position; *p != '\0' && blanked < count; ++p, ++blanked) *p = ' ';
  return blanked;
}

// Both sides are compared as unsigned bytes, so a character above 127 matches whether it was
// passed signed or not. Searching for 0 gives -1.
int text_find(int character, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i) {
    if (static_cast<unsigned char>(text[i]) == (character & 0xFF)) return i;
  }
  return -1;
}

// The steps run in bit order on each other's results: 2 and 4 together leave only spaces, and 64
// with 128 ends in lower case.
void text_filter(char* destination, const char* source, int flags) {
  if (destination != source) std::memmove(destination, source, std::strlen(source) + 1);
  if (flags & 1) keep_only(destination, [](char c) { return c != ' '; });
  if (flags & 2) keep_only(destination, [](char c) { return is_letter(c) || c == ' '; });
  if (flags & 4) keep_only(destination, [](char c) { return is_digit(c) || c == ' '; });
  if (flags & 8) remove_leading_spaces(destination);
  if (flags & 16) remove_trailing_spaces(destination);
  if (flags & 32) squeeze_spaces(destination);
  if (flags & 64) map_range(destination, 'a', 'z', 'A' - 'a');
  if (flags & 128) map_range(destination, 'A', 'Z', 'a' - 'A');
}

int text_is_empty(const char* text) { return text[0] == '\0' ? 1 : 0; }

// size includes the terminator: "abcdef" from position 2 with size 3 gives "cd" and returns 2.
int text_slice(const char* source, char* destination, int position, int size) {
  if (position < 0) return -1;
  if (size < 1) return -2;
  const size_t length = std::strlen(source);
  if (size_t(position) > length) return -3;
  size_t copied = length - size_t(position);
  if (copied > size_t(size - 1)) copied = size_t(size - 1);
  std::memmove(destination, source + position, copied);
  destination[copied] = '\0';
  return int(copied);
}

int text_prepend(const char* source, char* destination) {
  const size_t source_length = std::strlen(source);
  // The old text has to move out of the way first; source must not overlap destination.
  std::memmove(destination + source_length, destination, std::strlen(destination) + 1);
  std::memcpy(destination, source, source_length);
  return int(source_length);
}

int text_append(const char* source, char* destination) {
  const size_t source_length = std::strlen(source);
  std::memmove(destination + std::strlen(destination), source, source_length + 1);
  return int(source_length);
}

}  // namespace textui
