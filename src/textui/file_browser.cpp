/*
 * Lets the user pick one file from a DOS wild-card search. file_browse splits the pattern,
 * completes its drive and directory, searches once to count and again to fill, sorts pointers to
 * the entries and hands their names to the pick list, whose answer indexes that same order. Both
 * passes run through the one shared search_area, so starting a search ends whichever was in
 * progress.
 */
#include "textui/file_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "host_base/capitals.h"
#include "textui/help_line.h"
#include "textui/pick_list.h"
#include "textui/screen.h"

namespace textui {
namespace {

namespace runtime = pc::dos::runtime;

SearchRecord search_area;

// The pattern's parts, in one block as the path splitter fills them.
struct PathParts {
  char drive[runtime::MAXDRIVE];
  char dir[runtime::MAXDIR];
  char name[runtime::MAXFILE];
  char ext[runtime::MAXEXT];
};
static_assert(sizeof(PathParts) == 83);

// A pattern without drive or directory is searched where DOS stands; the title and the
// result name that place in full, so the returned path opens the file that was shown.
void complete_parts(PathParts& parts) {
  if (parts.drive[0] == 0) {
    int drive = 0;
    drive_get(drive);
    parts.drive[0] = char('A' + drive);
    parts.drive[1] = ':';
    parts.drive[2] = 0;
  }
  parts.drive[0] = pc::host::capital(parts.drive[0]);
  if (parts.dir[0] == '\\' || parts.dir[0] == '/') return;
  char current[64] = {};
  // drive_get counts A as 0 but dir_get counts it as 1, hence the + 1: 'C' asks for drive 3. On an
  // error the directory stays as the pattern gave it.
  if (dir_get(parts.drive[0] - 'A' + 1, current) != 0) return;
  char full[runtime::MAXDIR + 64];
  // With WORK current, "SUB\" becomes "\WORK\SUB\"; in the root, where current is empty, it
  // becomes "\SUB\". A result too long for parts.dir is dropped and the relative directory kept.
  std::snprintf(full, sizeof full, "\\%s%s%s", current, current[0] != 0 ? "\\" : "", parts.dir);
  if (std::strlen(full) < sizeof parts.dir) std::strcpy(parts.dir, full);
}

int count_matches(const char* pattern, int attributes) {
  SearchRecord record;
  int count = 0;
  for (int found = find_first(pattern, attributes, record); found == 0; found = find_next(record)) ++count;
  return count;
}

// Fewer files than counted may come back when the folder changed in between.
int fill_entries(const char* pattern, int attributes, int count, FileEntry* entries, FileEntry** order) {
  SearchRecord record;
  int filled = 0;
  // The bound on filled matters when files appeared after the count: entries and order have room
  // for count only.
  for (int found = find_first(pattern, attributes, record); found == 0 && filled < count; found = find_next(record)) {
    FileEntry& entry = entries[filled];
    std::memcpy(entry.name, record.ff_name, sizeof entry.name);
    entry.name[sizeof entry.name - 1] = 0;
    entry.time = record.ff_ftime;
    entry.date = record.ff_fdate;
    entry.size = record.ff_fsize;
    order[filled++] = &entry;
  }
  return filled;
}

// Only the pointers move. Equal keys keep the order DOS found them in, and a kind not listed here
// leaves that order untouched.
void sort_entries(FileEntry** order, int count, int sort_kind) {
  FileEntry** end = order + count;
  switch (sort_kind) {
    case kSortByName:
      std::stable_sort(order, end,
                       [](const FileEntry* a, const FileEntry* b) { return std::strcmp(a->name, b->name) < 0; });
      break;
    case kSortBySize:
      std::stable_sort(order, end, [](const FileEntry* a, const FileEntry* b) { return a->size < b->size; });
      break;
    case kSortByDate:
      std::stable_sort(order, end, [](const FileEntry* a, const FileEntry* b) {
        return a->date != b->date ? a->date < b->date : a->time < b->time;
      });
      break;
    default: break;
  }
}

}  // namespace

int find_first(const char* pattern, int attributes, SearchRecord& record) {
  const int result = runtime::findfirst(pattern, &search_area, attributes);
  record = search_area;
  return result;
}

// The search goes on from search_area, not from what the caller's record holds; record is only
// written.
int find_next(SearchRecord& record) {
  const int result = runtime::findnext(&search_area);
  record = search_area;
  return result;
}

int file_browse(const char* pattern, int attributes, char* result_path, int sort_kind, int top, int left, int max_rows,
                int fg, int bg, int frame) {
  UiArray<PathParts> parts{1};
  if (!parts) return -2;
  runtime::fnsplit(pattern, parts[0].drive, parts[0].dir, parts[0].name, parts[0].ext);
  complete_parts(parts[0]);

  UiArray<char> title{70};
  if (!title) return -2;
  std::snprintf(title.get(), 70, " %s%s ", parts[0].drive, parts[0].dir);

  const int count = count_matches(pattern, attributes);
  if (count == 0) return -3;
  UiArray<FileEntry> entries{size_t(count)};
  if (!entries) return -2;
  UiArray<FileEntry*> order{size_t(count)};
  if (!order) return -2;
  UiArray<const char*> names{size_t(count)};
  if (!names) return -2;

  const int filled = fill_entries(pattern, attributes, count, entries.get(), order.get());
  if (filled == 0) return -3;
  sort_entries(order.get(), filled, sort_kind);
  // Taken after the sort, so that choice, an index into names, means the row the user saw. The
  // strings stay in entries, which must outlive the pick list.
  for (int i = 0; i < filled; ++i) names[i] = order[i]->name;

  // filled is at least 1 here, which std::clamp needs for its bounds; 20 rows asked for with 5
  // files gives 5.
  const int rows = std::clamp(max_rows, 1, filled);
  const int choice = pick_list(top, left, names.get(), filled, rows, fg, bg, frame, title.get(), 0, nullptr);
  if (choice >= 0)
    std::snprintf(result_path, kResultPathBytes, "%s%s%s", parts[0].drive, parts[0].dir, names[choice]);
  else
    result_path[0] = 0;
  return choice;
}

}  // namespace textui
