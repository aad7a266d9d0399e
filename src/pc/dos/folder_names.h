// Host folders' names read once and kept while each folder stays as it was, so a name looked
// up again and again neither reads its folder nor looks at the folder's entries each time.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace pc::dos {

// One folder's names in sorted host order with the DOS name of each (dos_names_for), and the
// ways DOS looks a name up in them.
class FolderNames {
 public:
  static constexpr size_t npos = size_t(-1);

  FolderNames() = default;
  explicit FolderNames(std::vector<std::string> sorted_host_names);

  size_t size() const { return host_names_.size(); }
  const std::string& host_name(size_t at) const { return host_names_[at]; }
  const std::string& dos_name(size_t at) const { return dos_names_[at]; }

  size_t find_exact(std::string_view host_name) const;    // spelled so on the host
  size_t find_without_case(std::string_view name) const;  // the first in host order
  size_t find_dos_name(std::string_view name) const;      // own name or alias, any case

  // The host name a new entry made under a DOS name no entry has takes when the name is
  // an alias whose base a long base holds (FLOOR-~1.PCX beside floor-plan-1.dgx makes
  // floor-plan-1.pcx): that long base with the new extension, in small letters unless the
  // base has none. Empty for any other name, and where that name would not have the alias
  // it was made under or would move another entry's; such a name is made as given.
  std::string long_name_for(std::string_view dos_name) const;

 private:
  std::vector<std::string> host_names_;
  std::vector<std::string> dos_names_;
  std::unordered_map<std::string, size_t> by_capitals_;
  std::unordered_map<std::string, size_t> by_dos_name_;
  std::unordered_map<std::string, size_t> by_alias_base_;  // FLOOR-~1: an entry of its long base
};

// Whether names read at `read_at` from a folder last changed at `changed` (its status-change
// time) stay right for as long as that stamp does. A change stamped with the same time as the
// one before would not show; file systems take stamps from a clock that is at most their
// granularity behind `read_at`'s, so a folder that changed less than that before the read is
// not settled. The granularity is taken as 20 ms for a stamp with a fraction of a second, and
// 2 s for one without (file systems that keep whole or even seconds).
bool settled(const timespec& changed, const timespec& read_at);

class FolderNameCache {
 public:
  using Clock = timespec (*)();
  // The coarse real-time clock, the one the kernel stamps files with.
  static timespec file_system_clock();

  explicit FolderNameCache(Clock clock = file_system_clock) : clock_(clock) {}

  // A folder's names as they are now: the ones kept, when the folder still has the stamp
  // (device, inode, modification and status-change times) they were read under and had
  // settled when they were read; otherwise the folder is read again. `again` reads it in any
  // case (a caller found a kept name gone). nullptr with the DOS error (3) when the folder
  // cannot be read. The names stay valid until the next call.
  const FolderNames* names(const std::string& host_folder, uint16_t& error, bool again = false);

  // Folder reads so far.
  size_t reads() const { return reads_; }

 private:
  struct Stamp {
    uint64_t device = 0;
    uint64_t inode = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const Stamp& other) const;
  };
  struct Kept {
    std::string folder;
    Stamp stamp;
    bool trusted = false;
    FolderNames names;
  };
  // Folders a program works in at once: its own, the ones above it, a target or two.
  static constexpr size_t kMaxKept = 16;

  std::list<Kept> kept_;  // most recently used first
  Clock clock_;
  size_t reads_ = 0;
};

}  // namespace pc::dos
