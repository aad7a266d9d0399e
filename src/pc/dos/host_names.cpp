#include "pc/dos/host_names.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "host_base/capitals.h"
#include "host_base/utf8.h"
#include "pc/dos/errors.h"

namespace pc::dos {

namespace {

constexpr size_t kBaseLength = 8;
constexpr size_t kExtensionLength = 3;

// Characters DOS accepts in a name besides letters and digits.
bool allowed_in_name(char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
  static constexpr std::string_view kPunctuation = "!#$%&'()-@^_`{}~";
  return kPunctuation.find(c) != std::string_view::npos;
}

// Host names become alias material: allowed characters in capitals, blanks and dots
// dropped, anything else an underscore: one for each UTF-8 character, and one for each piece
// of the bytes that make none, as the UTF-8 decoder cuts them.
std::string alias_material(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      if (text[i] != ' ' && text[i] != '.') out += allowed_in_name(text[i]) ? host::capital(text[i]) : '_';
      ++i;
      continue;
    }
    const host::Utf8Character character = host::utf8_character(text.substr(i));
    out += '_';
    i += character.status == host::Utf8Character::Status::unfinished ? text.size() - i : character.length;
  }
  return out;
}

// A host name's extension starts at its last dot, leading dots aside (".profile" has none).
size_t extension_dot(std::string_view host_name) {
  const size_t leading = std::min(host_name.find_first_not_of('.'), host_name.size());
  const size_t dot = host_name.rfind('.');
  return dot == std::string_view::npos || dot < leading ? std::string_view::npos : dot;
}

// What a host name's aliases are made of: the base and extension material, kept no longer
// than any alias takes them.
struct AliasParts {
  std::string base;
  std::string extension;
};

AliasParts alias_parts(std::string_view host_name) {
  const size_t dot = extension_dot(host_name);
  std::string_view base = host_name.substr(0, dot);
  while (!base.empty() && base.front() == '.') base.remove_prefix(1);
  AliasParts parts{alias_material(base),
                   dot == std::string_view::npos ? "" : alias_material(host_name.substr(dot + 1))};
  if (parts.base.empty()) parts.base = "_";
  parts.base.resize(std::min(parts.base.size(), kBaseLength - 2));  // "~1" takes the rest
  parts.extension.resize(std::min(parts.extension.size(), kExtensionLength));
  return parts;
}

// The name part of an alias, "FLOOR-~1": what every name of one long base shares.
std::string alias_base(const std::string& material, int number) {
  const std::string tail = "~" + std::to_string(number);
  return material.substr(0, kBaseLength - std::min(tail.size(), kBaseLength - 1)) + tail;
}

std::string with_extension(const std::string& base, const std::string& extension) {
  return extension.empty() ? base : base + "." + extension;
}

// The names of one long base that take one alias number: each extension once. A second name
// of the base whose extension makes the same alias (plan.DGX beside plan.dgx) goes to the
// next group of the base, its `layer`.
struct AliasGroup {
  std::string material;
  std::vector<size_t> members;  // indexes into the folder's names
  std::vector<std::string> extensions;
};

struct DirCloser {
  void operator()(DIR* dir) const { closedir(dir); }
};

}  // namespace

bool equal_without_case(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return host::capital(x) == host::capital(y); });
}

bool has_wildcards(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

// Both searches give npos without a dot and the same position for a single dot, so equality means
// one dot at most.
bool is_dos_pattern(std::string_view pattern) { return pattern == ".." || pattern.find('.') == pattern.rfind('.'); }

bool is_short_name(std::string_view name) {
  const size_t dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || base.size() > kBaseLength || extension.size() > kExtensionLength) return false;
  if (dot != std::string_view::npos && extension.empty()) return false;
  // A second dot lands in the extension and is refused here, since a dot is not an allowed
  // character.
  return std::all_of(base.begin(), base.end(), allowed_in_name) &&
         std::all_of(extension.begin(), extension.end(), allowed_in_name);
}

std::string short_name_form(std::string_view name) {
  const size_t dot = name.find('.');
  std::string_view base = name.substr(0, dot);
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  if (base.empty() || extension.find('.') != std::string_view::npos) return {};
  if (!std::all_of(base.begin(), base.end(), allowed_in_name) ||
      !std::all_of(extension.begin(), extension.end(), allowed_in_name)) {
    return {};
  }
  base = base.substr(0, kBaseLength);
  extension = extension.substr(0, kExtensionLength);
  return host::capitals(base) + (extension.empty() ? "" : "." + host::capitals(extension));
}

NameForm name_form(std::string_view name) {
  // This test comes first because a valid short name also has a non-empty cut form and would
  // otherwise count as cut.
  if (is_short_name(name)) return NameForm::short_name;
  return short_name_form(name).empty() ? NameForm::long_name : NameForm::cut;
}

std::array<char, 11> pattern_form(std::string_view pattern) {
  std::array<char, 11> form;
  form.fill(' ');
  if (pattern == "." || pattern == "..") {
    std::copy(pattern.begin(), pattern.end(), form.begin());
    return form;
  }
  const size_t dot = pattern.find('.');
  auto fill_part = [&form](std::string_view part, size_t first, size_t length) {
    for (size_t i = 0; i < length && i < part.size(); ++i) {
      if (part[i] == '*') {
        std::fill(form.begin() + long(first + i), form.begin() + long(first + length), '?');
        return;
      }
      form[first + i] = host::capital(part[i]);
    }
  };
  fill_part(pattern.substr(0, dot), 0, kBaseLength);
  if (dot != std::string_view::npos) fill_part(pattern.substr(dot + 1), kBaseLength, kExtensionLength);
  return form;
}

bool pattern_matches(const std::array<char, 11>& pattern, std::string_view dos_name) {
  const std::array<char, 11> name = pattern_form(dos_name);
  for (size_t i = 0; i < name.size(); ++i) {
    if (pattern[i] != '?' && pattern[i] != name[i]) return false;
  }
  return true;
}

void describe_entry(const struct stat& info, std::string_view host_name, FolderEntry& entry) {
  entry.host_name = host_name;
  entry.dos_name.clear();
  entry.attributes = 0;
  if (S_ISDIR(info.st_mode)) {
    entry.attributes |= kAttributeDirectory;
  } else if (S_ISREG(info.st_mode)) {
    entry.attributes |= kAttributeArchive;
    // Only the owner's write permission counts, not whether this process could write the file.
    if ((info.st_mode & S_IWUSR) == 0) entry.attributes |= kAttributeReadOnly;
  } else {
    entry.attributes |= kAttributeSystem;  // devices, sockets, pipes: not for DOS programs
  }
  if (!host_name.empty() && host_name.front() == '.') entry.attributes |= kAttributeHidden;
  entry.size = S_ISREG(info.st_mode) ? uint32_t(std::min<long long>(info.st_size, 0xFFFFFFFFLL)) : 0;
  dos_date_time(info.st_mtime, entry.time, entry.date);
}

uint16_t stat_entry(const std::string& host_path, FolderEntry& entry) {
  struct stat info {};
  if (::stat(host_path.c_str(), &info) != 0) return error::from_errno(errno);
  const size_t slash = host_path.find_last_of('/');
  describe_entry(info, slash == std::string::npos ? host_path : host_path.substr(slash + 1), entry);
  return error::kNone;
}

uint16_t read_host_names(const std::string& host_folder, std::vector<std::string>& names) {
  names.clear();
  std::unique_ptr<DIR, DirCloser> dir(opendir(host_folder.c_str()));
  if (!dir) return error::from_errno(errno, error::kPathNotFound);
  while (const dirent* item = readdir(dir.get())) {
    const std::string_view name = item->d_name;
    // These are dropped before names are assigned, so they take up no DOS name.
    if (name == "." || name == ".." || name.starts_with(kPendingOutputPrefix)) continue;
    // The name is copied because the next readdir may overwrite the entry.
    names.emplace_back(name);
  }
  // readdir promises no order; alias numbers and the binary search in FolderNames both depend on
  // this one.
  std::sort(names.begin(), names.end());
  return error::kNone;
}

bool is_device_name(std::string_view name) {
  std::string_view base = name.substr(0, name.find('.'));
  if (base.ends_with(':')) base.remove_suffix(1);
  static constexpr std::string_view kDevices[] = {"CON",  "NUL",  "PRN",  "AUX",  "CLOCK$", "COM1",
                                                  "COM2", "COM3", "COM4", "LPT1", "LPT2",   "LPT3"};
  return std::any_of(std::begin(kDevices), std::end(kDevices),
                     [base](std::string_view device) { return equal_without_case(base, device); });
}

std::string_view long_base(std::string_view host_name) { return host_name.substr(0, extension_dot(host_name)); }

std::vector<std::string> dos_names_for(const std::vector<std::string>& sorted_host_names) {
  std::vector<std::string> dos_names(sorted_host_names.size());
  std::unordered_set<std::string> taken;
  for (size_t i = 0; i < sorted_host_names.size(); ++i) {
    if (!is_short_name(sorted_host_names[i]) || is_device_name(sorted_host_names[i])) continue;
    std::string name = host::capitals(sorted_host_names[i]);
    if (taken.insert(name).second) dos_names[i] = std::move(name);
  }
  // The rest by long base, in sorted order of the bases: a name that sorts before another
  // of its base (floor-plan-1-old.dgx before floor-plan-1.dgx) never changes the order.
  std::map<std::pair<std::string_view, int>, AliasGroup> groups;
  std::map<std::pair<std::string_view, std::string>, int> layers;
  for (size_t i = 0; i < sorted_host_names.size(); ++i) {
    if (!dos_names[i].empty()) continue;
    const std::string_view base = long_base(sorted_host_names[i]);
    AliasParts parts = alias_parts(sorted_host_names[i]);
    AliasGroup& group = groups[{base, layers[{base, parts.extension}]++}];
    group.material = std::move(parts.base);
    group.members.push_back(i);
    group.extensions.push_back(std::move(parts.extension));
  }
  // A number is free for a group when no other group's alias (FLOOR~10 can come of FLOORX and
  // FLOORY) and no name that keeps its own has its alias base, whatever the extensions: a
  // real FLOOR-~1.PCX beside floor-plan-1.dgx makes it FLOOR-~2, or the image proposed for
  // the drawing would be that file. The number each material last took: every number up to
  // it is taken, so the next group starts after it, and a folder of many alike names is not
  // quadratic.
  std::unordered_set<std::string> taken_bases;
  for (const std::string& name : taken) taken_bases.insert(name.substr(0, name.find('.')));
  std::unordered_map<std::string, int> last_number;
  for (auto& [key, group] : groups) {
    int& number = last_number[group.material];
    std::string base;
    do base = alias_base(group.material, ++number);
    while (!taken_bases.insert(base).second);
    for (size_t m = 0; m < group.members.size(); ++m)
      dos_names[group.members[m]] = with_extension(base, group.extensions[m]);
  }
  return dos_names;
}

uint16_t list_folder(const std::string& host_folder, std::vector<FolderEntry>& entries) {
  entries.clear();
  std::vector<std::string> names;
  if (const uint16_t code = read_host_names(host_folder, names)) return code;
  const std::vector<std::string> dos_names = dos_names_for(names);
  const std::string prefix = host_folder.ends_with('/') ? host_folder : host_folder + "/";
  for (size_t i = 0; i < names.size(); ++i) {
    struct stat info {};
    // This also passes over an entry removed since the names were read.
    if (::stat((prefix + names[i]).c_str(), &info) != 0) continue;  // a link to nothing
    FolderEntry entry;
    describe_entry(info, names[i], entry);
    entry.dos_name = dos_names[i];
    entries.push_back(std::move(entry));
  }
  return error::kNone;
}

void dos_date_time(std::time_t when, uint16_t& time, uint16_t& date) {
  std::tm local{};
  // tm_year counts from 1900, so 80 is 1980, the year a packed date stores as 0.
  if (localtime_r(&when, &local) == nullptr || local.tm_year < 80) {
    time = 0;
    date = uint16_t((1 << 5) | 1);
    return;
  }
  // The packed year has seven bits and ends at 1980 + 127 = 2107; later times are held at
  // 2107-12-31 23:59:58.
  if (local.tm_year > 207) {
    time = uint16_t((23 << 11) | (59 << 5) | 29);
    date = uint16_t((127 << 9) | (12 << 5) | 31);
    return;
  }
  // Seconds are stored halved: 2024-03-15 14:30:45 packs to time 0x73D6 and date 0x586F, and the
  // odd second is lost.
  time = uint16_t((local.tm_hour << 11) | (local.tm_min << 5) | (local.tm_sec / 2));
  date = uint16_t(((local.tm_year - 80) << 9) | ((local.tm_mon + 1) << 5) | local.tm_mday);
}

std::time_t host_time(uint16_t time, uint16_t date) {
  std::tm local{};
  local.tm_year = 80 + (date >> 9);
  local.tm_mon = ((date >> 5) & 0x0F) - 1;
  local.tm_mday = date & 0x1F;
  local.tm_hour = time >> 11;
  local.tm_min = (time >> 5) & 0x3F;
  local.tm_sec = (time & 0x1F) * 2;
  // A negative value lets mktime work out whether summer time applied on that date.
  local.tm_isdst = -1;
  // mktime carries fields that are out of range: a date of 0 has month -1 and day 0, and comes out
  // as 1979-11-30.
  return std::mktime(&local);
}

}  // namespace pc::dos
