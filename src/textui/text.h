// In-place helpers on NUL-terminated byte strings; the caller guarantees the room.
#pragma once

namespace textui {

int text_insert(int position, int count, int character, char* text);
int text_pad_left(int count, int character, char* text);
int text_pad_right(int count, int character, char* text);
int text_blank(int position, int count, char* text);
int text_find(int character, const char* text);
void text_filter(char* destination, const char* source, int flags);
int text_is_empty(const char* text);
int text_slice(const char* source, char* destination, int position, int size);
int text_prepend(const char* source, char* destination);
int text_append(const char* source, char* destination);

}  // namespace textui
