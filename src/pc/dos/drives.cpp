/*
 * Maps DOS drive letters to host folders and turns DOS paths into host paths for the int 0x21
 * drive and directory functions. A path goes through parse, which splits it into components, then
 * through resolve, which walks down from the drive's root and asks look_up for the host entry
 * behind each typed name. Each drive keeps its current directory as host names; dos_text turns
 * them back into DOS names whenever the text is needed. The handlers at the end take paths and
 * drive numbers from the registers, call the machine's one DriveTable and report through the
 * registers, and add_drive_services enters them in the function table.
 */
#include "pc/dos/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "host_base/capitals.h"
#include "pc/dos/errors.h"
#include "pc/dos/far_strings.h"
#include "pc/dos/functions.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

// Slots for A to E exist even when nothing is mapped to them, so select reports at least 5 drives.
constexpr int kDefaultDriveCount = 5;
constexpr int kDriveC = 2;

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The root "/" already ends in a slash, so "/" and "WORK" give "/WORK", not "//WORK". The string
// comparisons and prefix cuts below rely on paths built this one way. An empty name gives the
// folder with a closing slash, which remove_directory uses.
std::string join_host(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

// stat follows links, so a link to a folder counts as a folder and a dangling one does not.
bool is_folder(const std::string& host_path) {
  struct stat info {};
  return ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name as DOS gave it, cut to 8.3 but keeping its case: what a new entry is called. A name
// DOS cannot hold stays as given, so no new entry takes the name of another.
std::string new_host_name(std::string_view given) {
  if (short_name_form(given).empty()) return std::string(given);
  const size_t dot = given.find('.');
  // "longfilename.text" has its dot at 12, so 8 characters are kept, and then 3 of the extension:
  // "longfile.tex". Without a dot the npos also yields 8. A closing dot with nothing after it is
  // dropped.
  std::string name(given.substr(0, std::min<size_t>(dot, 8)));
  if (dot != std::string_view::npos && dot + 1 < given.size()) name += "." + std::string(given.substr(dot + 1, 3));
  return name;
}

// The entry of a folder a DOS name means, by its form.
size_t match(const FolderNames& names, std::string_view name, NameForm form) {
  switch (form) {
    case NameForm::short_name: return names.find_dos_name(name);
    case NameForm::long_name: return names.find_without_case(name);
    case NameForm::cut: break;
  }
  // For a name that had to be cut, an entry carrying the whole given name wins; only then is the
  // cut form tried as a DOS name.
  const size_t in_full = names.find_without_case(name);
  return in_full != FolderNames::npos ? in_full : names.find_dos_name(short_name_form(name));
}

bool is_pending_output(std::string_view capitals) {
  return capitals.size() >= kPendingOutputPrefix.size() &&
         equal_without_case(capitals.substr(0, kPendingOutputPrefix.size()), kPendingOutputPrefix);
}

// Host names of the folders from the root down to host_folder; false when one is missing.
bool host_components_of(const std::string& root, const std::string& host_folder, std::vector<std::string>& components) {
  // Purely lexical: a folder outside root gives a leading "..", and paths that cannot be related
  // give an empty result. Both are refused.
  const std::filesystem::path relative = std::filesystem::path(host_folder).lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return false;
  std::string folder = root;
  for (const auto& part : relative) {
    // "." is what remains when host_folder is root itself, and a closing slash leaves an empty
    // part; neither is a folder to enter.
    if (part == "." || part.empty()) continue;
    folder = join_host(folder, part.string());
    if (!is_folder(folder)) return false;
    // Names are added as the walk goes, so after a false the list may hold the first part of the
    // path and must not be used.
    components.push_back(part.string());
  }
  return true;
}

// The host names below root that host_path (built from root by join_host) goes through.
std::vector<std::string> host_names_below(const std::string& root, const std::string& host_path) {
  std::vector<std::string> names;
  // The root itself has no names below it, which is how a drive's root directory is stored.
  if (host_path.size() <= root.size()) return names;
  std::string_view rest(host_path);
  // Removes the root and the slash after it: "/srv/a" takes 7 characters off "/srv/a/WORK/SUB",
  // leaving "WORK/SUB". The root "/" already includes its slash, so only 1 goes.
  rest.remove_prefix(root.ends_with('/') ? root.size() : root.size() + 1);
  while (!rest.empty()) {
    const size_t slash = std::min(rest.find('/'), rest.size());
    names.emplace_back(rest.substr(0, slash));
    rest.remove_prefix(slash == rest.size() ? slash : slash + 1);
  }
  return names;
}

}  // namespace

// Reads dos_drives as letter=folder items parted by ';'. With "A=/srv/a;G=games", A fills slot 0,
// and G has index 6, so the table grows from 5 to 7 slots while B, D, E and F stay unmapped. A
// letter given twice keeps its last folder.
DriveTable::DriveTable(const MachineConfig& config) : drives_(kDefaultDriveCount) {
  drives_[kDriveC].root = "/";
  std::string_view rest = config.dos_drives;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    // The shortest item is a letter, '=' and one character of folder; others are passed over
    // without an error.
    if (item.size() < 3 || item[1] != '=') continue;
    const char letter = host::capital(item[0]);
    if (letter < 'A' || letter > 'Z' || letter == 'C') continue;  // C: stays the host root
    std::filesystem::path folder(item.substr(2));
    if (folder.is_relative() && !config.host_start_dir.empty()) folder = config.host_start_dir / folder;
    const size_t index = size_t(letter - 'A');
    if (index >= drives_.size()) drives_.resize(index + 1);
    drives_[index].root = folder.lexically_normal().string();
    // normal() keeps a closing slash; it is taken off so that roots compare equal to paths built
    // by join_host. A lone "/" must stay, since an empty root means the drive is unmapped.
    if (drives_[index].root.size() > 1 && drives_[index].root.ends_with('/')) drives_[index].root.pop_back();
  }
  // Collected in a list of its own, so when a folder of the start path is missing C: begins at its
  // root and not partway down.
  std::vector<std::string> start;
  if (!config.host_start_dir.empty() && host_components_of("/", config.host_start_dir, start)) {
    drives_[kDriveC].directory = std::move(start);
  }
}

// A number out of range leaves the current drive as it was. An unmapped drive within range can be
// selected; paths on it then fail in parse with kInvalidDrive.
int DriveTable::select(int drive) {
  if (drive >= 0 && drive < count()) current_ = drive;
  return count();
}

bool DriveTable::mapped(int drive) const {
  return drive >= 0 && drive < count() && !drives_[size_t(drive)].root.empty();
}

const std::string& DriveTable::root(int drive) const {
  // The function returns a reference, so the empty answer for an unmapped drive has to outlive the
  // call.
  static const std::string kNone;
  return mapped(drive) ? drives_[size_t(drive)].root : kNone;
}

// The index is not checked here, so callers must pass a drive already known to be in the table.
std::string DriveTable::host_directory(int drive) const {
  std::string folder = drives_[size_t(drive)].root;
  for (const std::string& name : drives_[size_t(drive)].directory) folder = join_host(folder, name);
  return folder;
}

// Builds the full text, such as "C:\WORK\SUB", finding each folder's DOS name within its parent.
// On an error text may hold only the first part, so callers use it only when the result is kNone.
uint16_t DriveTable::dos_text(int drive, const std::vector<std::string>& host_names, std::string& text) const {
  // The aliases are those of the folders as they stand now: a sibling may have moved them.
  text = {char('A' + drive), ':', '\\'};
  std::string folder = drives_[size_t(drive)].root;
  for (size_t i = 0; i < host_names.size(); ++i) {
    const std::string next = join_host(folder, host_names[i]);
    if (!is_folder(next)) return error::kPathNotFound;
    const std::string name = dos_name(folder, host_names[i]);
    if (name.empty()) return error::kPathNotFound;
    // The text starts with "C:\", so a separator is needed only from the second name on.
    text += (i ? "\\" : "") + name;
    folder = next;
  }
  return error::kNone;
}

std::string DriveTable::dos_name(const std::string& host_folder, const std::string& host_name) const {
  // A valid name in capitals sorts first of the names equal to it without case: it keeps its
  // own, whatever else the folder holds.
  if (is_short_name(host_name) && host_name == host::capitals(host_name) && !is_device_name(host_name))
    return host_name;
  uint16_t code = 0;
  // The first pass takes the folder's names as held, the second asks for them to be read again, so
  // a recently made entry is still found. An empty result means no DOS name was found, which
  // dos_text reports as kPathNotFound.
  for (const bool again : {false, true}) {
    const FolderNames* names = names_.names(host_folder, code, again);
    if (names == nullptr) return {};
    size_t at = names->find_exact(host_name);
    // A file system that ignores case found the name in other letters than the host's.
    if (at == FolderNames::npos && again) at = names->find_without_case(host_name);
    if (at != FolderNames::npos) return names->dos_name(at);
  }
  return {};
}

uint16_t DriveTable::current_directory(int drive, std::string& path) const {
  if (!mapped(drive)) return error::kInvalidDrive;
  std::string text;
  if (const uint16_t code = dos_text(drive, drives_[size_t(drive)].directory, text)) return code;
  // Drops the drive, colon and leading '\': "C:\WORK" becomes "WORK", and a root gives an empty
  // text.
  path = text.substr(3);
  return error::kNone;
}

uint16_t DriveTable::current_directory_text(int drive, std::string& path) const {
  std::string text;
  if (const uint16_t code = current_directory(drive, text)) return code;
  // The result goes into the caller's 64-byte buffer, so a longer text must fail here. path is set
  // only on success.
  if (text.size() > kMaxDirectoryText) return error::kPathNotFound;
  path = std::move(text);
  return error::kNone;
}

// Splits a path without looking at its entries. With "work" current, "SUB\X" gives work (host),
// SUB and X, while "\SUB" gives SUB alone. The host mark tells resolve that a name is already the
// host's own and needs no matching.
uint16_t DriveTable::parse(std::string_view dos_path, int& drive, std::vector<Component>& components) const {
  drive = current_;
  if (dos_path.size() > kMaxPathLength) return error::kPathNotFound;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = host::capital(dos_path[0]);
    if (letter < 'A' || letter > 'Z') return error::kInvalidDrive;
    drive = letter - 'A';
    dos_path.remove_prefix(2);
  }
  if (!mapped(drive) || !is_folder(drives_[size_t(drive)].root)) return error::kInvalidDrive;
  components.clear();
  if (dos_path.empty() || !is_separator(dos_path.front())) {
    // A path without a leading separator starts from the current directory of its own drive, so
    // "D:X" is relative to D's directory even while C is current.
    for (const std::string& name : drives_[size_t(drive)].directory) components.push_back({name, true});
  }
  while (!dos_path.empty()) {
    size_t end = 0;
    while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
    const std::string_view part = dos_path.substr(0, end);
    dos_path.remove_prefix(end == dos_path.size() ? end : end + 1);
    // Doubled and closing separators give empty parts, so "A\\B\" means the same as "A\B".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // ".." drops the component before it without checking that it exists, but going above the
      // drive's root is an error.
      if (components.empty()) return error::kPathNotFound;
      components.pop_back();
      continue;
    }
    components.push_back({std::string(part), false});
  }
  return error::kNone;
}

DriveTable::Lookup DriveTable::look_up(const std::string& host_folder, std::string_view name) const {
  Lookup result;
  // Of host names equal without case the one in capitals sorts first, so when it exists it is
  // the entry the name means in each of its forms, and the folder need not be read.
  const std::string capitals = host::capitals(name);
  struct stat info {};
  // Names with the pending-output prefix skip this shortcut and are left to the folder's list of
  // names.
  if (!is_pending_output(capitals) && ::stat(join_host(host_folder, capitals).c_str(), &info) == 0) {
    result.exists = result.creatable = true;
    result.host_name = capitals;
    describe_entry(info, capitals, result.entry);
    return result;
  }
  const NameForm form = name_form(name);
  for (const bool again : {false, true}) {
    const FolderNames* names = names_.names(host_folder, result.error, again);
    if (names == nullptr) {
      result.error = error::kPathNotFound;
      return result;
    }
    const size_t at = match(*names, name, form);
    // Nothing matches: host_name becomes what a new entry would be called, preferring a long name
    // the list gives for a short one. Without that, the name is creatable only if it has a short
    // form.
    if (at == FolderNames::npos) {
      result.host_name = form == NameForm::short_name ? names->long_name_for(name) : std::string();
      result.creatable = !result.host_name.empty() || !short_name_form(name).empty();
      if (result.host_name.empty()) result.host_name = new_host_name(name);
      return result;
    }
    result.host_name = names->host_name(at);
    // Set before the stat, so a listed name that leads nowhere after both passes comes back as not
    // existing but creatable under its listed host name.
    result.creatable = true;
    if (::stat(join_host(host_folder, result.host_name).c_str(), &info) == 0) {
      result.exists = true;
      describe_entry(info, result.host_name, result.entry);
      return result;
    }
    // Gone since the folder was read, or a link to nothing: read once more to tell.
  }
  return result;
}

// Walks the components from the drive's root. A missing last component is no error: the caller
// sees exists false and decides by creatable. A missing folder on the way is kPathNotFound.
ResolvedPath DriveTable::resolve(std::string_view dos_path) const {
  ResolvedPath result;
  std::vector<Component> components;
  if ((result.error = parse(dos_path, result.drive, components))) return result;
  std::string folder = drives_[size_t(result.drive)].root;
  // The path names the drive's root, which has no parent below the drive, so folder and path are
  // the same.
  if (components.empty()) {
    result.host_folder = result.host_path = folder;
    result.exists = result.creatable = stat_entry(result.host_path, result.entry) == error::kNone;
    return result;
  }
  for (size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    const Component& part = components[i];
    if (part.host) {
      // The current directory and the folders above it: a folder gone shows at the next
      // lookup, or here for the current directory itself.
      const std::string next = join_host(folder, part.name);
      if (!last) {
        folder = next;
        continue;
      }
      // Reached when the path names nothing beyond the current directory or one above it, as with
      // "C:", "." or "..".
      result.host_folder = folder;
      result.host_path = next;
      result.exists = stat_entry(next, result.entry) == error::kNone && (result.entry.attributes & kAttributeDirectory);
      result.creatable = result.exists;
      if (!result.exists) result.error = error::kPathNotFound;
      return result;
    }
    // A device is in every folder and is no host entry: con.dgx is reached by its alias.
    if (is_device_name(part.name)) {
      if (!last) {
        result.error = error::kPathNotFound;
      } else {
        result.host_folder = folder;
        // The device name ends at the first dot or colon, so "con.pcx" gives "CON". host_path is
        // not set, so callers must test device before using it.
        result.device = host::capitals(part.name.substr(0, part.name.find_first_of(".:")));
      }
      return result;
    }
    // A pattern may stand only in the last place and its folder must exist. host_path then carries
    // the pattern itself, and no entry is looked up.
    if (has_wildcards(part.name)) {
      if (!last || !is_folder(folder)) result.error = error::kPathNotFound;
      result.host_folder = folder;
      result.host_path = join_host(folder, part.name);
      return result;
    }
    Lookup found = look_up(folder, part.name);
    if (found.error) {
      result.error = found.error;
      return result;
    }
    if (last) {
      result.host_folder = folder;
      result.host_path = join_host(folder, found.host_name);
      result.exists = found.exists;
      result.creatable = found.creatable;
      result.entry = std::move(found.entry);
      return result;
    }
    // Only an existing folder can be walked through; a plain file in the middle of a path fails
    // like a missing one.
    if (!found.exists || (found.entry.attributes & kAttributeDirectory) == 0) {
      result.error = error::kPathNotFound;
      return result;
    }
    folder = join_host(folder, found.host_name);
  }
  return result;
}

ResolvedPath DriveTable::resolve_folder(std::string_view dos_path) const {
  ResolvedPath result = resolve(dos_path);
  // Devices and patterns come back from resolve without an error but not as existing, so they are
  // refused here too.
  if (result.error == error::kNone && (!result.exists || (result.entry.attributes & kAttributeDirectory) == 0)) {
    result.error = error::kPathNotFound;
  }
  return result;
}

uint16_t DriveTable::change_directory(std::string_view dos_path) {
  // An empty path would otherwise resolve to the current directory and count as a success.
  if (dos_path.empty()) return error::kPathNotFound;
  const ResolvedPath folder = resolve_folder(dos_path);
  if (folder.error) return folder.error;
  Drive& drive = drives_[size_t(folder.drive)];
  std::vector<std::string> host_names = host_names_below(drive.root, folder.host_path);
  std::string text;
  // The 3 characters of "C:\" do not count towards the limit. Refusing a longer directory here
  // keeps current_directory_text able to report it.
  if (dos_text(folder.drive, host_names, text) != error::kNone || text.size() - 3 > kMaxDirectoryText) {
    return error::kPathNotFound;
  }
  // Replaced only after every check, so a failed change keeps the old directory. The current drive
  // is not touched: "D:\X" sets only D's directory.
  drive.directory = std::move(host_names);
  return error::kNone;
}

uint16_t DriveTable::make_directory(std::string_view dos_path) {
  const ResolvedPath path = resolve(dos_path);
  if (path.error) return path.error;
  // A device name counts as taken, as an existing entry does.
  if (path.exists || !path.device.empty()) return error::kAccessDenied;
  if (!path.creatable) return error::kPathNotFound;
  if (::mkdir(path.host_path.c_str(), 0777) != 0) return error::from_errno(errno, error::kPathNotFound);
  return error::kNone;
}

uint16_t DriveTable::remove_directory(std::string_view dos_path) {
  const ResolvedPath path = resolve_folder(dos_path);
  if (path.error) return path.error;
  const std::string current = host_directory(path.drive);
  // Refuses the drive's root, its current directory and the folders above that. The closing slash
  // from join_host keeps "/a/WORK" from matching a current directory of "/a/WORK2".
  if (path.host_path == drives_[size_t(path.drive)].root || current == path.host_path ||
      current.starts_with(join_host(path.host_path, ""))) {
    return error::kRemovingCurrentDirectory;
  }
  if (::rmdir(path.host_path.c_str()) != 0) return error::from_errno(errno, error::kPathNotFound);
  return error::kNone;
}

namespace {

DriveTable& drives_of(Machine& machine) { return machine.dos().drives; }
std::string path_at_ds_dx(Machine& machine, const Cpu& cpu) { return read_far_path(machine, cpu.ds, cpu.dx); }

// Common ending of the path handlers: a code of 0 is success, anything else is handed to the
// program as the DOS error.
void finish(Cpu& cpu, uint16_t code) {
  if (code) {
    fail(cpu, code);
  } else {
    succeed(cpu);
  }
}

// 0Eh select disk: DL = drive (0 = A); AL = number of logical drives.
void select_disk(Machine& machine, Cpu& cpu) {
  // Succeeds even for a drive out of range; a program finds out whether the change took place by
  // asking for the current drive.
  cpu.set_al(uint8_t(drives_of(machine).select(cpu.dl())));
  succeed(cpu);
}

// 19h get current drive: AL = drive (0 = A).
void get_current_drive(Machine& machine, Cpu& cpu) {
  cpu.set_al(uint8_t(drives_of(machine).current()));
  succeed(cpu);
}

// 39h make directory, 3Ah remove directory, 3Bh change directory: DS:DX path.
void make_directory(Machine& machine, Cpu& cpu) {
  finish(cpu, drives_of(machine).make_directory(path_at_ds_dx(machine, cpu)));
}
void remove_directory(Machine& machine, Cpu& cpu) {
  finish(cpu, drives_of(machine).remove_directory(path_at_ds_dx(machine, cpu)));
}
void change_directory(Machine& machine, Cpu& cpu) {
  finish(cpu, drives_of(machine).change_directory(path_at_ds_dx(machine, cpu)));
}

// 47h get current directory: DL = drive (0 = current, 1 = A), DS:SI = 64-byte buffer.
void get_current_directory(Machine& machine, Cpu& cpu) {
  DriveTable& drives = drives_of(machine);
  // This call counts from 1, the table from 0: DL=3 gives index 2, drive C.
  const int drive = cpu.dl() == 0 ? drives.current() : cpu.dl() - 1;
  std::string text;
  if (const uint16_t code = drives.current_directory_text(drive, text)) {
    fail(cpu, code);
    return;
  }
  write_far_string(machine, cpu.ds, cpu.si, text);
  cpu.ax = 0x0100;
  succeed(cpu);
}

}  // namespace

void add_drive_services(FunctionTable& table) {
  table[function::kSelectDrive] = select_disk;
  table[function::kCurrentDrive] = get_current_drive;
  table[function::kMakeDirectory] = make_directory;
  table[function::kRemoveDirectory] = remove_directory;
  table[function::kChangeDirectory] = change_directory;
  table[function::kCurrentDirectory] = get_current_directory;
}

}  // namespace pc::dos
