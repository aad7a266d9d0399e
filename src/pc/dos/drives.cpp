#include "pc/dos/drives.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "pc/dos/errors.h"
#include "pc/dos/far_strings.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

constexpr int kDefaultDriveCount = 5;
constexpr int kDriveC = 2;

bool is_separator(char c) { return c == '\\' || c == '/'; }

std::string join_host(const std::string& folder, const std::string& name) {
  return folder.ends_with('/') ? folder + name : folder + "/" + name;
}

bool is_folder(const std::string& host_path) {
  struct stat info {};
  return ::stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// A name as DOS gave it, cut to 8.3 but keeping its case: what a new file is called.
std::string new_host_name(std::string_view given) {
  const size_t dot = given.find('.');
  std::string name(given.substr(0, std::min<size_t>(dot, 8)));
  if (dot != std::string_view::npos && dot + 1 < given.size()) name += "." + std::string(given.substr(dot + 1, 3));
  return name;
}

// The entry a DOS component names: its 8.3 name (alias included) or, for a long name typed
// in full, the host name without case.
const FolderEntry* match(const std::vector<FolderEntry>& entries, std::string_view part) {
  const std::string short_form = short_name_form(part);
  auto by_dos_name = [&]() -> const FolderEntry* {
    if (short_form.empty()) return nullptr;
    for (const FolderEntry& entry : entries) {
      if (entry.dos_name == short_form) return &entry;
    }
    return nullptr;
  };
  auto by_host_name = [&]() -> const FolderEntry* {
    for (const FolderEntry& entry : entries) {
      if (equal_without_case(entry.host_name, part)) return &entry;
    }
    return nullptr;
  };
  if (is_short_name(part)) {
    if (const FolderEntry* entry = by_dos_name()) return entry;
    return by_host_name();
  }
  if (const FolderEntry* entry = by_host_name()) return entry;
  return by_dos_name();
}

// The folder entry spelled exactly so on the host, if any.
const FolderEntry* folder_named(const std::vector<FolderEntry>& entries, std::string_view host_name) {
  for (const FolderEntry& entry : entries) {
    if (entry.host_name == host_name) return (entry.attributes & kAttributeDirectory) ? &entry : nullptr;
  }
  return nullptr;
}

// Host names of the folders from the root down to host_folder; false when one is missing.
bool host_components_of(const std::string& root, const std::string& host_folder, std::vector<std::string>& components) {
  const std::filesystem::path relative = std::filesystem::path(host_folder).lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return false;
  std::string folder = root;
  for (const auto& part : relative) {
    if (part == "." || part.empty()) continue;
    folder = join_host(folder, part.string());
    if (!is_folder(folder)) return false;
    components.push_back(part.string());
  }
  return true;
}

// The host names below root that host_path (built from root by join_host) goes through.
std::vector<std::string> host_names_below(const std::string& root, const std::string& host_path) {
  std::vector<std::string> names;
  if (host_path.size() <= root.size()) return names;
  std::string_view rest(host_path);
  rest.remove_prefix(root.ends_with('/') ? root.size() : root.size() + 1);
  while (!rest.empty()) {
    const size_t slash = std::min(rest.find('/'), rest.size());
    names.emplace_back(rest.substr(0, slash));
    rest.remove_prefix(slash == rest.size() ? slash : slash + 1);
  }
  return names;
}

std::string dos_text(int drive, const std::vector<std::string>& dos_names) {
  std::string text{char('A' + drive), ':', '\\'};
  for (size_t i = 0; i < dos_names.size(); ++i) text += (i ? "\\" : "") + dos_names[i];
  return text;
}

}  // namespace

DriveTable::DriveTable(const MachineConfig& config) : drives_(kDefaultDriveCount) {
  drives_[kDriveC].root = "/";
  std::string_view rest = config.dos_drives;
  while (!rest.empty()) {
    const size_t end = rest.find(';');
    const std::string_view item = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    if (item.size() < 3 || item[1] != '=') continue;
    const char letter = to_upper(item.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z' || letter == 'C') continue;  // C: stays the host root
    std::filesystem::path folder(item.substr(2));
    if (folder.is_relative() && !config.host_start_dir.empty()) folder = config.host_start_dir / folder;
    const size_t index = size_t(letter - 'A');
    if (index >= drives_.size()) drives_.resize(index + 1);
    drives_[index].root = folder.lexically_normal().string();
    if (drives_[index].root.size() > 1 && drives_[index].root.ends_with('/')) drives_[index].root.pop_back();
  }
  std::vector<std::string> start;
  if (!config.host_start_dir.empty() && host_components_of("/", config.host_start_dir, start)) {
    drives_[kDriveC].directory = std::move(start);
  }
}

int DriveTable::select(int drive) {
  if (drive >= 0 && drive < count()) current_ = drive;
  return count();
}

bool DriveTable::mapped(int drive) const { return drive >= 0 && drive < count() && !drives_[size_t(drive)].root.empty(); }

const std::string& DriveTable::root(int drive) const {
  static const std::string kNone;
  return mapped(drive) ? drives_[size_t(drive)].root : kNone;
}

std::string DriveTable::host_directory(int drive) const {
  std::string folder = drives_[size_t(drive)].root;
  for (const std::string& name : drives_[size_t(drive)].directory) folder = join_host(folder, name);
  return folder;
}

uint16_t DriveTable::current_directory(int drive, std::string& path) const {
  if (!mapped(drive)) return error::kInvalidDrive;
  // The aliases are those of the folders as they stand now: a sibling may have moved them.
  std::string folder = drives_[size_t(drive)].root;
  std::vector<std::string> dos_names;
  std::vector<FolderEntry> entries;
  for (const std::string& name : drives_[size_t(drive)].directory) {
    if (list_folder(folder, entries) != error::kNone) return error::kPathNotFound;
    const FolderEntry* entry = folder_named(entries, name);
    if (entry == nullptr) return error::kPathNotFound;
    dos_names.push_back(entry->dos_name);
    folder = join_host(folder, name);
  }
  path = dos_text(drive, dos_names).substr(3);
  return error::kNone;
}

uint16_t DriveTable::current_directory_text(int drive, std::string& path) const {
  std::string text;
  if (const uint16_t code = current_directory(drive, text)) return code;
  if (text.size() > kMaxDirectoryText) return error::kPathNotFound;
  path = std::move(text);
  return error::kNone;
}

uint16_t DriveTable::parse(std::string_view dos_path, int& drive, std::vector<Component>& components) const {
  drive = current_;
  if (dos_path.size() > kMaxPathLength) return error::kPathNotFound;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = to_upper(dos_path.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return error::kInvalidDrive;
    drive = letter - 'A';
    dos_path.remove_prefix(2);
  }
  if (!mapped(drive) || !is_folder(drives_[size_t(drive)].root)) return error::kInvalidDrive;
  components.clear();
  if (dos_path.empty() || !is_separator(dos_path.front())) {
    for (const std::string& name : drives_[size_t(drive)].directory) components.push_back({name, true});
  }
  while (!dos_path.empty()) {
    size_t end = 0;
    while (end < dos_path.size() && !is_separator(dos_path[end])) ++end;
    const std::string_view part = dos_path.substr(0, end);
    dos_path.remove_prefix(end == dos_path.size() ? end : end + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (components.empty()) return error::kPathNotFound;
      components.pop_back();
      continue;
    }
    components.push_back({std::string(part), false});
  }
  return error::kNone;
}

ResolvedPath DriveTable::resolve(std::string_view dos_path) const {
  ResolvedPath result;
  std::vector<Component> components;
  if ((result.error = parse(dos_path, result.drive, components))) return result;
  if (components.empty()) {
    result.host_folder = result.host_path = drives_[size_t(result.drive)].root;
    result.dos_path = dos_text(result.drive, {});
    result.exists = stat_entry(result.host_path, result.entry) == error::kNone;
    return result;
  }
  // Folders on the way are named by their DOS names from here on.
  std::vector<std::string> dos_components;
  std::string folder = drives_[size_t(result.drive)].root;
  std::vector<FolderEntry> entries;
  for (size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    const Component& part = components[i];
    const bool wild = !part.host && has_wildcards(part.name);
    if (list_folder(folder, entries) != error::kNone || (wild && !last)) {
      result.error = error::kPathNotFound;
      return result;
    }
    const FolderEntry* entry = part.host ? folder_named(entries, part.name) : wild ? nullptr : match(entries, part.name);
    if (part.host && entry == nullptr) {  // the current directory, or a folder above it, is gone
      result.error = error::kPathNotFound;
      return result;
    }
    if (last) {
      result.host_folder = folder;
      if (entry != nullptr) {
        result.exists = true;
        result.entry = *entry;
        result.host_path = join_host(folder, entry->host_name);
        dos_components.push_back(entry->dos_name);
      } else {
        result.host_path = join_host(folder, new_host_name(part.name));
        const std::string short_form = short_name_form(part.name);
        dos_components.push_back(short_form.empty() ? to_upper(part.name) : short_form);
      }
      break;
    }
    if (entry == nullptr || (entry->attributes & kAttributeDirectory) == 0) {
      result.error = error::kPathNotFound;
      return result;
    }
    folder = join_host(folder, entry->host_name);
    dos_components.push_back(entry->dos_name);
  }
  result.dos_path = dos_text(result.drive, dos_components);
  return result;
}

ResolvedPath DriveTable::resolve_folder(std::string_view dos_path) const {
  ResolvedPath result = resolve(dos_path);
  if (result.error == error::kNone && (!result.exists || (result.entry.attributes & kAttributeDirectory) == 0)) {
    result.error = error::kPathNotFound;
  }
  return result;
}

uint16_t DriveTable::change_directory(std::string_view dos_path) {
  if (dos_path.empty()) return error::kPathNotFound;
  const ResolvedPath folder = resolve_folder(dos_path);
  if (folder.error) return folder.error;
  if (folder.dos_path.size() - 3 > kMaxDirectoryText) return error::kPathNotFound;
  Drive& drive = drives_[size_t(folder.drive)];
  drive.directory = host_names_below(drive.root, folder.host_path);
  return error::kNone;
}

uint16_t DriveTable::make_directory(std::string_view dos_path) {
  const ResolvedPath path = resolve(dos_path);
  if (path.error) return path.error;
  if (path.exists) return error::kAccessDenied;
  const size_t slash = path.dos_path.find_last_of('\\');
  if (short_name_form(path.dos_path.substr(slash + 1)).empty()) return error::kPathNotFound;
  if (::mkdir(path.host_path.c_str(), 0777) != 0) return error::from_errno(errno, error::kPathNotFound);
  return error::kNone;
}

uint16_t DriveTable::remove_directory(std::string_view dos_path) {
  const ResolvedPath path = resolve_folder(dos_path);
  if (path.error) return path.error;
  const std::string current = host_directory(path.drive);
  if (path.dos_path.size() == 3 || current == path.host_path || current.starts_with(join_host(path.host_path, ""))) {
    return error::kRemovingCurrentDirectory;
  }
  if (::rmdir(path.host_path.c_str()) != 0) return error::from_errno(errno, error::kPathNotFound);
  return error::kNone;
}

namespace {

DriveTable& drives_of(Machine& machine) { return machine.dos().drives; }
std::string path_at_ds_dx(Machine& machine, const Cpu& cpu) { return read_far_path(machine, cpu.ds, cpu.dx); }

void finish(Cpu& cpu, uint16_t code) {
  if (code) {
    fail(cpu, code);
  } else {
    succeed(cpu);
  }
}

// 0Eh select disk: DL = drive (0 = A); AL = number of logical drives.
void select_disk(Machine& machine, Cpu& cpu) {
  cpu.set_al(uint8_t(drives_of(machine).select(cpu.dl())));
  succeed(cpu);
}

// 19h get current drive: AL = drive (0 = A).
void get_current_drive(Machine& machine, Cpu& cpu) {
  cpu.set_al(uint8_t(drives_of(machine).current()));
  succeed(cpu);
}

// 39h make directory, 3Ah remove directory, 3Bh change directory: DS:DX path.
void make_directory(Machine& machine, Cpu& cpu) { finish(cpu, drives_of(machine).make_directory(path_at_ds_dx(machine, cpu))); }
void remove_directory(Machine& machine, Cpu& cpu) { finish(cpu, drives_of(machine).remove_directory(path_at_ds_dx(machine, cpu))); }
void change_directory(Machine& machine, Cpu& cpu) { finish(cpu, drives_of(machine).change_directory(path_at_ds_dx(machine, cpu))); }

// 47h get current directory: DL = drive (0 = current, 1 = A), DS:SI = 64-byte buffer.
void get_current_directory(Machine& machine, Cpu& cpu) {
  DriveTable& drives = drives_of(machine);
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
  table[0x0E] = select_disk;
  table[0x19] = get_current_drive;
  table[0x39] = make_directory;
  table[0x3A] = remove_directory;
  table[0x3B] = change_directory;
  table[0x47] = get_current_directory;
}

}  // namespace pc::dos
