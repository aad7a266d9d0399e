// Host folders as DOS sees them: 8.3 names in capitals, with stable aliases for the rest.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <vector>

struct stat;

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
  uint32_t size = 0;  // bytes, clamped to 32 bits
  uint16_t time = 0;  // DOS packed modification time
  uint16_t date = 0;  // DOS packed modification date
};

// A name DOS could hold as it stands: 1-8 characters, optionally '.' and 1-3 more, all of
// them allowed in DOS names (any case).
bool is_short_name(std::string_view name);

// What DOS makes of a name it is given: cut to 8.3, in capitals ("floor-plan.dgx" gives
// "FLOOR-PL.DGX"). Empty when the name holds a character DOS refuses (wild cards included),
// starts with a dot or has a second one: no cut of such a name is the name it was.
std::string short_name_form(std::string_view name);

// How every DOS service reads one component of a path that has no wild cards.
enum class NameForm {
  short_name,  // valid 8.3, any case: the entry whose DOS name (own or alias) it is
  cut,         // too long or ending in '.', one dot at most (ABCDEFGHIJ.TXT): a host name
               // equal without case, else the entry its cut form names, as DOS cuts it
  long_name,   // anything else (A.B.C, .profile, my file): only a host name equal without case
};
NameForm name_form(std::string_view name);

// The 11-character name-and-extension form DOS matches patterns in; '*' fills the rest of
// its part with '?'.
std::array<char, 11> pattern_form(std::string_view pattern);
bool pattern_matches(const std::array<char, 11>& pattern, std::string_view dos_name);
bool has_wildcards(std::string_view name);
// A pattern DOS can hold: one dot at most ("." and ".." aside). `*.SYM.*` is none, and it
// matches nothing rather than what its first dot and three letters would.
bool is_dos_pattern(std::string_view pattern);

// Output not yet complete is written under this prefix; listings leave such files out, so
// they never show to DOS nor take an alias number while they exist.
constexpr std::string_view kPendingOutputPrefix = ".dos-output-";

// The names of a host folder in sorted host order: "." and "..", and output still being
// written, left out. One read of the folder, no entry looked at. 0 or a DOS error (3).
uint16_t read_host_names(const std::string& host_folder, std::vector<std::string>& names);

// DOS's device names: CON, NUL, PRN, AUX, CLOCK$, COM1-COM4 and LPT1-LPT3. A name whose
// part before its first dot is one (any case, any extension, a ':' after it aside) names the
// device, in every folder; no host entry is reached or made by such a name.
bool is_device_name(std::string_view name);

// What a host name's aliases are numbered by: the name without its extension, its last dot
// on ("floor-plan-1" for floor-plan-1.dgx; ".profile" keeps its leading dot).
std::string_view long_base(std::string_view host_name);

// The DOS name of each of a folder's names, given in sorted host order. Valid names keep
// their own name (the first in sorted host order when several differ only in case), unless
// it would be a device's (con.dgx). The rest take aliases, one number per long base across
// its extensions, so a drawing and its image share theirs (floor-plan-1.dgx and .pcx are
// both FLOOR-~1, floor-plan-2.* FLOOR-~2): the long bases that make the same alias base
// take numbers in their sorted order, each the next one whose NAME~N no other base and no
// name keeping its own holds, with any extension or none (a real FLOOR-~1.PCX beside
// floor-plan-1.dgx makes that FLOOR-~2.DGX, so its image is never the real file). A second
// name of one base whose extension makes the same alias (plan.DGX beside plan.dgx) takes the
// base's next number. So an alias moves only when a long base of the same material appears
// before it or one before it goes, or a name keeping its own takes its NAME~N.
// Every name counts, a link to nothing too: its number stays taken while nothing can be
// listed under it.
std::vector<std::string> dos_names_for(const std::vector<std::string>& sorted_host_names);

// Lists a host folder with the DOS name of each entry; entries that cannot be looked at (a
// link to nothing) are left out. 0 or a DOS error.
uint16_t list_folder(const std::string& host_folder, std::vector<FolderEntry>& entries);

// The entry for one host path as a listing would give it (dos_name left empty). 0 or error.
uint16_t stat_entry(const std::string& host_path, FolderEntry& entry);
// The same from what stat gave for it.
void describe_entry(const struct stat& info, std::string_view host_name, FolderEntry& entry);

// DOS packed date and time in local time; before 1980 gives 1980-01-01 00:00.
void dos_date_time(std::time_t when, uint16_t& time, uint16_t& date);
std::time_t host_time(uint16_t time, uint16_t date);

// Names equal in ASCII capitals (pc/host/capitals.h), the only case folding DOS names get.
bool equal_without_case(std::string_view a, std::string_view b);

}  // namespace pc::dos
