#include "pc/dos/find.h"

#include <algorithm>

#include "pc/dos/errors.h"
#include "pc/dos/far_strings.h"
#include "pc/dos/functions.h"
#include "pc/dos/process.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

// Reserved bytes: drive (1 = A), the 11-character pattern, the mask, then our search id.
constexpr size_t kReservedDrive = 0;
constexpr size_t kReservedPattern = 1;
constexpr size_t kReservedMask = 12;
constexpr size_t kReservedId = 13;
// Searches a program leaves unfinished are dropped, oldest first, beyond this many.
constexpr size_t kMaxSearches = 256;

constexpr uint8_t kExcludedUnlessAsked = kAttributeHidden | kAttributeSystem | kAttributeDirectory;

void put_word(Dta dta, size_t at, uint16_t value) {
  dta[at] = uint8_t(value & 0xFF);
  dta[at + 1] = uint8_t(value >> 8);
}

uint32_t get_dword(Dta dta, size_t at) {
  return uint32_t(dta[at]) | uint32_t(dta[at + 1]) << 8 | uint32_t(dta[at + 2]) << 16 | uint32_t(dta[at + 3]) << 24;
}

void put_dword(Dta dta, size_t at, uint32_t value) {
  put_word(dta, at, uint16_t(value & 0xFFFF));
  put_word(dta, at + 2, uint16_t(value >> 16));
}

// A name without wild cards means what it means to open: one entry at most, under its DOS name.
uint16_t find_named(const DriveTable& drives, std::string_view path, int& drive, std::vector<FolderEntry>& matches) {
  const ResolvedPath named = drives.resolve(path);
  if (named.error) return named.error;
  drive = named.drive;
  if (!named.exists) return error::kNoMoreFiles;
  FolderEntry entry = named.entry;
  entry.dos_name = drives.dos_name(named.host_folder, entry.host_name);
  if (!entry.dos_name.empty()) matches.push_back(std::move(entry));
  return error::kNone;
}

// The entries of a folder a pattern matches, "." and ".." first in a subfolder; the folder is
// read and each entry looked at. A pattern DOS cannot hold matches nothing.
uint16_t list_matches(const DriveTable& drives, std::string_view folder_part, std::string_view pattern,
                      uint16_t attributes, int& drive, std::vector<FolderEntry>& matches) {
  const ResolvedPath folder = drives.resolve_folder(folder_part.empty() ? std::string_view(".") : folder_part);
  if (folder.error) return folder.error;
  drive = folder.drive;
  if (!is_dos_pattern(pattern)) return error::kNone;
  std::vector<FolderEntry> entries;
  if (const uint16_t code = list_folder(folder.host_path, entries)) return code;
  if (folder.host_path != drives.root(folder.drive) && (attributes & kAttributeDirectory)) {
    for (const char* dots : {".", ".."}) {
      FolderEntry entry = folder.entry;
      entry.host_name = entry.dos_name = dots;
      entry.attributes = kAttributeDirectory;
      matches.push_back(std::move(entry));
    }
  }
  matches.insert(matches.end(), entries.begin(), entries.end());
  const std::array<char, 11> form = pattern_form(pattern);
  std::erase_if(matches, [&](const FolderEntry& entry) { return !pattern_matches(form, entry.dos_name); });
  return error::kNone;
}

}  // namespace

FindState::FindState(const MachineConfig&) : dta_segment_(kPspSegment) {}

void FindState::fill(Dta dta, uint32_t id, const FolderEntry& entry) const {
  put_dword(dta, kReservedId, id);
  dta[kDtaAttribute] = entry.attributes;
  put_word(dta, kDtaTime, entry.time);
  put_word(dta, kDtaDate, entry.date);
  put_dword(dta, kDtaSize, entry.size);
  std::fill(dta.begin() + kDtaName, dta.end(), uint8_t(0));
  std::copy_n(entry.dos_name.begin(), std::min<size_t>(entry.dos_name.size(), 12), dta.begin() + kDtaName);
}

uint16_t FindState::find_first(const DriveTable& drives, std::string_view pattern, uint16_t attributes, Dta dta) {
  // The area names no search until this one succeeds: find next after a failed find first
  // ends at once instead of going on with the search the area held before.
  put_dword(dta, kReservedId, 0);
  if (pattern.size() > kMaxPathLength) return error::kPathNotFound;
  const size_t split = pattern.find_last_of("\\/:");
  const std::string_view folder_part =
      split == std::string_view::npos ? std::string_view() : pattern.substr(0, split + 1);
  const std::string_view name_part = split == std::string_view::npos ? pattern : pattern.substr(split + 1);
  if (name_part.empty()) return error::kPathNotFound;
  Search search;
  int drive = 0;
  const uint16_t code = has_wildcards(name_part) || name_part == "." || name_part == ".."
                            ? list_matches(drives, folder_part, name_part, attributes, drive, search.matches)
                            : find_named(drives, pattern, drive, search.matches);
  if (code) return code;
  std::erase_if(search.matches,
                [&](const FolderEntry& entry) { return (entry.attributes & kExcludedUnlessAsked & ~attributes) != 0; });
  if (search.matches.empty()) return error::kNoMoreFiles;

  std::fill(dta.begin(), dta.begin() + kDtaAttribute, uint8_t(0));
  dta[kReservedDrive] = uint8_t(drive + 1);
  const std::array<char, 11> form = pattern_form(name_part);
  std::copy(form.begin(), form.end(), dta.begin() + kReservedPattern);
  dta[kReservedMask] = uint8_t(attributes);
  const uint32_t id = next_id_++;
  if (next_id_ == 0) next_id_ = 1;
  search.next = 1;
  fill(dta, id, search.matches.front());
  if (searches_.size() >= kMaxSearches) searches_.erase(searches_.begin());
  searches_.emplace(id, std::move(search));
  return error::kNone;
}

uint16_t FindState::find_next(Dta dta) {
  const auto found = searches_.find(get_dword(dta, kReservedId));
  if (found == searches_.end()) return error::kNoMoreFiles;
  Search& search = found->second;
  if (search.next >= search.matches.size()) {
    searches_.erase(found);
    return error::kNoMoreFiles;
  }
  fill(dta, found->first, search.matches[search.next++]);
  return error::kNone;
}

namespace {

FindState& find_of(Machine& machine) { return machine.dos().find; }

// The program's disk transfer area; empty when it would pass the megabyte.
std::span<uint8_t> current_dta(Machine& machine) {
  const FindState& find = find_of(machine);
  return machine.far_span(find.dta_segment(), find.dta_offset(), kDtaBytes);
}

// 1Ah set disk transfer area: DS:DX.
void set_dta(Machine& machine, Cpu& cpu) {
  find_of(machine).set_dta(cpu.ds, cpu.dx);
  succeed(cpu);
}

// 2Fh get disk transfer area: ES:BX.
void get_dta(Machine& machine, Cpu& cpu) {
  cpu.es = find_of(machine).dta_segment();
  cpu.bx = find_of(machine).dta_offset();
  succeed(cpu);
}

// 4Eh find first: DS:DX pattern, CX attribute mask; the result in the DTA.
void find_first_file(Machine& machine, Cpu& cpu) {
  const std::span<uint8_t> dta = current_dta(machine);
  if (dta.size() != kDtaBytes) return fail(cpu, error::kInvalidFunction);
  const std::string pattern = read_far_path(machine, cpu.ds, cpu.dx);
  if (const uint16_t code =
          find_of(machine).find_first(machine.dos().drives, pattern, cpu.cx, Dta(dta.data(), kDtaBytes))) {
    return fail(cpu, code);
  }
  cpu.ax = 0;
  succeed(cpu);
}

// 4Fh find next: the search named by the DTA.
void find_next_file(Machine& machine, Cpu& cpu) {
  const std::span<uint8_t> dta = current_dta(machine);
  if (dta.size() != kDtaBytes) return fail(cpu, error::kNoMoreFiles);
  if (const uint16_t code = find_of(machine).find_next(Dta(dta.data(), kDtaBytes))) return fail(cpu, code);
  cpu.ax = 0;
  succeed(cpu);
}

}  // namespace

void add_find_services(FunctionTable& table) {
  table[function::kSetTransferArea] = set_dta;
  table[function::kGetTransferArea] = get_dta;
  table[function::kFindFirst] = find_first_file;
  table[function::kFindNext] = find_next_file;
}

}  // namespace pc::dos
