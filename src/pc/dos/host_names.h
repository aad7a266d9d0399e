// Host folders as DOS sees them: 8.3 names in capitals, with stable aliases for the rest.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

namespace pc::dos {

// File attributes as DOS reports them.
constexpr uint8_t kAttributeReadOnly = 0x01;
constexpr uint8_t kAttributeHidden = 0x02;
constexpr uint8_t kAttributeSystem = 0x04;
constexpr uint8_t kAttributeVolume = 0x08;
constexpr uint8_t kAttributeDirectory = 0x10;
constexpr uint8_t kAttributeArchive = 0x20;

// One entry of a host folder with the name DOS shows for it.
struct FolderEntry {
  std::string host_name;  // as the host spells it
  std::string dos_name;   // 8.3 in capitals: the host name itself, or its alias (FLOOR-~1.DGX)
  uint8_t attributes = 0;
  uint32_t size = 0;      // bytes, clamped to 32 bits
  uint16_t time = 0;      // DOS packed modification time
  uint16_t date = 0;      // DOS packed modification date
};

// A name DOS could hold as it stands: 1-8 characters, optionally '.' and 1-3 more, all of
// them allowed in DOS names (any case).
bool is_short_name(std::string_view name);

// What DOS makes of a name it is given: cut to 8.3, in capitals ("floor-plan.dgx" gives
// "FLOOR-PL.DGX"). Empty when the name holds a character DOS refuses (wild cards included).
std::string short_name_form(std::string_view name);

// The 11-character name-and-extension form DOS matches patterns in; '*' fills the rest of
// its part with '?'.
std::array<char, 11> pattern_form(std::string_view pattern);
bool pattern_matches(const std::array<char, 11>& pattern, std::string_view dos_name);
bool has_wildcards(std::string_view name);

// Output not yet complete is written under this prefix; listings leave such files out, so
// they never show to DOS nor take an alias number while they exist.
constexpr std::string_view kPendingOutputPrefix = ".dos-output-";

// Lists a host folder, "." and ".." left out. Aliases are stable: valid names keep their
// own name (the first in sorted host order when several differ only in case), then the rest
// take NAME~N aliases in sorted host order. Only names that make the same NAME~N.EXT count
// for the number, so an alias moves only when such a name appears before it or one before
// it goes. 0 or a DOS error.
uint16_t list_folder(const std::string& host_folder, std::vector<FolderEntry>& entries);

// The entry for one host path as a listing would give it (dos_name left empty). 0 or error.
uint16_t stat_entry(const std::string& host_path, FolderEntry& entry);

// DOS packed date and time in local time; before 1980 gives 1980-01-01 00:00.
void dos_date_time(std::time_t when, uint16_t& time, uint16_t& date);
std::time_t host_time(uint16_t time, uint16_t date);

// ASCII capitals, the only case folding DOS names get.
std::string to_upper(std::string_view text);
bool equal_without_case(std::string_view a, std::string_view b);

}  // namespace pc::dos
