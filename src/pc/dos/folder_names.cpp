/*
 * Builds lookup tables over one folder's sorted host names and keeps them for recently used
 * folders, so repeated lookups need one stat instead of a folder read. A lookup enters through the
 * cache, which compares the folder's current stamp with the kept one and rebuilds the tables when
 * they differ or the last read came too soon after a change. The find methods then answer with an
 * index into the sorted names, or npos. Proposing a long name for a new entry reruns the alias
 * assignment on a trial copy of the folder and leaves the tables untouched.
 */
#include "pc/dos/folder_names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "host_base/capitals.h"
#include "pc/dos/errors.h"
#include "pc/dos/host_names.h"

namespace pc::dos {

namespace {

constexpr long kFineGranularityNs = 20'000'000;
constexpr long kCoarseGranularityNs = 2'000'000'000;
constexpr long kNsPerSecond = 1'000'000'000;

// 64 bits hold nanoseconds since 1970 until the year 2262.
long long nanoseconds(const timespec& time) { return (long long)time.tv_sec * kNsPerSecond + time.tv_nsec; }

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

}  // namespace

// The DOS names are made from the member, not the moved-from argument, so host_names_ must stay
// declared before dos_names_. The names must arrive sorted: find_exact searches them by halves.
FolderNames::FolderNames(std::vector<std::string> sorted_host_names)
    : host_names_(std::move(sorted_host_names)), dos_names_(dos_names_for(host_names_)) {
  by_capitals_.reserve(host_names_.size());
  by_dos_name_.reserve(host_names_.size());
  for (size_t i = 0; i < host_names_.size(); ++i) {
    by_capitals_.emplace(host::capitals(host_names_[i]), i);  // the first in host order stays
    by_dos_name_.emplace(dos_names_[i], i);
    // An entry whose DOS name is not its own name in capitals has an alias. One alias base belongs
    // to one long base, so whichever entry is kept here leads to the same long base.
    if (dos_names_[i] != host::capitals(host_names_[i]))
      by_alias_base_.emplace(dos_names_[i].substr(0, dos_names_[i].find('.')), i);
  }
}

size_t FolderNames::find_exact(std::string_view host_name) const {
  const auto found = std::lower_bound(host_names_.begin(), host_names_.end(), host_name);
  return found != host_names_.end() && *found == host_name ? size_t(found - host_names_.begin()) : npos;
}

size_t FolderNames::find_without_case(std::string_view name) const {
  const auto found = by_capitals_.find(host::capitals(name));
  return found == by_capitals_.end() ? npos : found->second;
}

size_t FolderNames::find_dos_name(std::string_view name) const {
  const auto found = by_dos_name_.find(host::capitals(name));
  return found == by_dos_name_.end() ? npos : found->second;
}

std::string FolderNames::long_name_for(std::string_view dos_name) const {
  const std::string capitals = host::capitals(dos_name);
  if (!is_short_name(capitals) || find_dos_name(capitals) != npos) return {};
  const size_t dot = capitals.find('.');
  const auto holder = by_alias_base_.find(capitals.substr(0, dot));
  if (holder == by_alias_base_.end()) return {};
  std::string name(long_base(host_names_[holder->second]));
  if (dot != std::string::npos) {
    const bool small = std::any_of(name.begin(), name.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    std::string extension = capitals.substr(dot + 1);
    if (small)
      std::transform(extension.begin(), extension.end(), extension.begin(),
                     [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; });
    name += "." + extension;
  }
  // The folder as it would be with the name in it: the name has the alias, and nothing else
  // moved.
  std::vector<std::string> with_name = host_names_;
  const auto place = std::lower_bound(with_name.begin(), with_name.end(), name);
  if (place != with_name.end() && *place == name) return {};
  const auto at = size_t(place - with_name.begin());
  with_name.insert(place, name);
  const std::vector<std::string> dos_names = dos_names_for(with_name);
  if (dos_names[at] != capitals) return {};
  for (size_t i = 0; i < dos_names_.size(); ++i) {
    // Entries from the insertion point on sit one place later in the trial list: with at = 2, old
    // entry 1 is compared with new entry 1, old entry 2 with new entry 3.
    if (dos_names[i < at ? i : i + 1] != dos_names_[i]) return {};
  }
  return name;
}

bool settled(const timespec& changed, const timespec& read_at) {
  // A change at 10.5 s is settled for a read after 10.52 s; one at exactly 10 s needs a read after
  // 12 s.
  const long granularity = changed.tv_nsec == 0 ? kCoarseGranularityNs : kFineGranularityNs;
  return nanoseconds(changed) + granularity < nanoseconds(read_at);
}

timespec FolderNameCache::file_system_clock() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return now;
}

bool FolderNameCache::Stamp::operator==(const Stamp& other) const {
  return device == other.device && inode == other.inode && same_time(modified, other.modified) &&
         same_time(changed, other.changed);
}

const FolderNames* FolderNameCache::names(const std::string& host_folder, uint16_t& error, bool again) {
  error = error::kNone;
  // The clock is read before the stamp: whatever changes the folder after this moment is
  // stamped later than a settled folder's last change.
  const timespec now = clock_();
  struct stat info {};
  if (::stat(host_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = error::kPathNotFound;
    return nullptr;
  }
  const Stamp stamp{uint64_t(info.st_dev), uint64_t(info.st_ino), info.st_mtim, info.st_ctim};
  auto kept = std::find_if(kept_.begin(), kept_.end(), [&](const Kept& item) { return item.folder == host_folder; });
  if (kept != kept_.end()) {
    // Splicing moves the list node without copying its tables, and leaves the folder at the front
    // whether or not it is read again.
    kept_.splice(kept_.begin(), kept_, kept);
    if (!again && kept->trusted && kept->stamp == stamp) return &kept->names;
  } else {
    // The least recently used folder goes, and pointers to its names with it.
    if (kept_.size() >= kMaxKept) kept_.pop_back();
    kept_.push_front(Kept{host_folder, {}, false, {}});
  }
  Kept& item = kept_.front();
  std::vector<std::string> host_names;
  ++reads_;
  if ((error = read_host_names(host_folder, host_names)) != error::kNone) {
    kept_.pop_front();
    return nullptr;
  }
  // This stamp predates the read, so a change made during the read shows as a different stamp on
  // the next call.
  item.stamp = stamp;
  item.trusted = settled(info.st_ctim, now);
  item.names = FolderNames(std::move(host_names));
  return &item.names;
}

}  // namespace pc::dos
