// Choosing one file among those a DOS wild-card pattern matches: two searches (count,
// then fill), a sort, and a pick list titled with the searched drive and directory.
#pragma once
#include <cstdint>

#include "pc/dos/runtime.h"

namespace textui {

#pragma pack(push, 1)
struct FileEntry {
  char name[13];  // as DOS reports it, 8.3 in capitals
  uint16_t time;  // DOS packed
  uint16_t date;
  int32_t size;
};
#pragma pack(pop)
static_assert(sizeof(FileEntry) == 21);

// The library's one search in progress lives in its own record; each call copies that
// record out. 0 when a file was found.
using SearchRecord = pc::dos::runtime::ffblk;
int find_first(const char* pattern, int attributes, SearchRecord& record);
int find_next(SearchRecord& record);

constexpr int kSortAsFound = 0;
constexpr int kSortByName = 1;
constexpr int kSortBySize = 2;
constexpr int kSortByDate = 3;

// Room the result path needs: drive, directory and an 8.3 name.
constexpr int kResultPathBytes = 80;

// The chosen file's index in the shown order, its full path in result_path; -1 for ESC
// or a pick list without memory and -2 for the pick list's own -2 (result empty); -2 for no
// working memory and -3 when nothing matches (result untouched either way).
int file_browse(const char* pattern, int attributes, char* result_path, int sort_kind, int top, int left, int max_rows,
                int fg, int bg, int frame);

}  // namespace textui
