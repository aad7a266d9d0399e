// DOS drives over host folders: letters, a current directory per drive held as host names
// (so it keeps naming its folder whatever appears beside it), and the one place where a DOS
// path becomes a host path, one component at a time and without case, by one rule for every
// service (see NameForm).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/folder_names.h"
#include "pc/dos/host_names.h"
#include "pc/machine.h"

namespace pc::dos {

// Longest current-directory text DOS holds (without drive letter and leading backslash).
constexpr size_t kMaxDirectoryText = 63;

// A DOS path resolved against the host.
struct ResolvedPath {
  uint16_t error = 0;       // 0, 3 (a folder on the way is missing), 15 (no such drive)...
  int drive = 0;            // 0 = A
  std::string host_folder;  // host folder that holds the last component
  // host_folder/name: the host entry the last component names (a link to nothing included),
  // else the name a new entry takes: the long name an alias stands for (FLOOR-~1.PCX beside
  // floor-plan-1.dgx: floor-plan-1.pcx), or the name cut to 8.3 with its case kept, or as
  // given when DOS cannot hold it. Empty for a device.
  std::string host_path;
  bool exists = false;  // the last component names an existing host entry
  // It names a host entry (a link to nothing) or one DOS may make: false for a name DOS
  // cannot hold, which create, rename and make directory refuse with 3.
  bool creatable = false;
  // The device the last component names, in capitals ("CON" for con.dgx): no host entry.
  std::string device;
  FolderEntry entry;  // that entry, when it exists (dos_name empty: see dos_name)
};

class DriveTable {
 public:
  // C: is the host root; more drives from config.dos_drives ("D=/mnt/data;E=/tmp"); the
  // current directory of C: starts at config.host_start_dir.
  explicit DriveTable(const MachineConfig& config);

  // Logical drives: 5 (A to E), or up to the last letter DOS_DRIVES maps.
  int count() const { return int(drives_.size()); }
  int current() const { return current_; }  // 0 = A
  // Selects a drive below count(), mapped or not (an unmapped one is an empty floppy);
  // other numbers are ignored, as DOS does. Returns count().
  int select(int drive);
  bool mapped(int drive) const;
  const std::string& root(int drive) const;  // host folder; empty when unmapped

  // The current directory of a drive (0 = A) without drive letter and leading backslash,
  // empty at the root, of any length, in the DOS names its folders have now. 15 for a drive
  // out of range or unmapped, 3 when a folder on it is gone from the host.
  uint16_t current_directory(int drive, std::string& path) const;
  // The same for DOS, which cannot hold more than 63 characters: 3 beyond that.
  uint16_t current_directory_text(int drive, std::string& path) const;
  // "C:\WORK" style; may name another drive, which does not become current. 3 when the
  // folder is missing or its text would pass 63 characters, 15 for a bad drive.
  uint16_t change_directory(std::string_view dos_path);
  uint16_t make_directory(std::string_view dos_path);
  uint16_t remove_directory(std::string_view dos_path);

  // Drive letter optional, '\' or '/' separators, '.' and '..' allowed. Every folder on the
  // way must exist (else 3; a device's name is no folder); the last component may be
  // missing (exists false, error 0) or a device's name (device set, nothing on the host).
  // A path longer than kMaxPathLength is 3 as a whole.
  ResolvedPath resolve(std::string_view dos_path) const;
  // The same, but the whole path must name an existing folder (else 3).
  ResolvedPath resolve_folder(std::string_view dos_path) const;

  // The DOS name of an entry of a host folder: its own or its alias; empty when it is gone.
  std::string dos_name(const std::string& host_folder, const std::string& host_name) const;

  // Folder reads made for lookups so far: a name found as DOS writes it reads none.
  size_t folder_reads() const { return names_.reads(); }

 private:
  struct Drive {
    std::string root;                    // host folder; empty for an empty drive
    std::vector<std::string> directory;  // current directory: host names below root
  };
  // One component of a path being resolved: a DOS name as given, or a host name taken from
  // the current directory, which matches only that host entry.
  struct Component {
    std::string name;
    bool host = false;
  };
  // What one DOS component names in a host folder.
  struct Lookup {
    uint16_t error = 0;  // 3 when the folder cannot be read
    bool exists = false;
    bool creatable = false;
    std::string host_name;  // the entry named, or the name a new one takes
    FolderEntry entry;      // when it exists
  };
  uint16_t parse(std::string_view dos_path, int& drive, std::vector<Component>& components) const;
  Lookup look_up(const std::string& host_folder, std::string_view name) const;
  std::string host_directory(int drive) const;
  // "C:\WORK\PLANS" for the host names below a drive's root; 3 when one is gone.
  uint16_t dos_text(int drive, const std::vector<std::string>& host_names, std::string& text) const;

  std::vector<Drive> drives_;
  int current_ = 2;
  // A cache: what resolving leaves behind does not change what any call gives.
  mutable FolderNameCache names_;
};

}  // namespace pc::dos
