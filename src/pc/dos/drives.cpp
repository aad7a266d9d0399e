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

// DOS names of the folders from the root down to host_folder; false when one is not found.
bool dos_components_of(const std::string& root, const std::string& host_folder, std::vector<std::string>& components) {
  const std::filesystem::path relative = std::filesystem::path(host_folder).lexically_normal().lexically_relative(root);
  if (relative.empty() || *relative.begin() == "..") return false;
  std::string folder = root;
  std::vector<FolderEntry> entries;
  for (const auto& part : relative) {
    if (part == "." || part.empty()) continue;
    if (list_folder(folder, entries) != error::kNone) return false;
    const FolderEntry* found = nullptr;
    for (const FolderEntry& entry : entries) {
      if (entry.host_name == part.string()) found = &entry;
    }
    if (found == nullptr || (found->attributes & kAttributeDirectory) == 0) return false;
    components.push_back(found->dos_name);
    folder = join_host(folder, found->host_name);
  }
  return true;
}

}  // namespace

DriveTable::DriveTable(const MachineConfig& config) : drives_(kDefaultDriveCount) {
  drives_[kDriveC].root = "/";
  std::string_view spec = config.dos_drives;
  while (!spec.empty()) {
    const size_t end = spec.find(';');
    const std::string_view item = spec.substr(0, end);
    spec = end == std::string_view::npos ? std::string_view() : spec.substr(end + 1);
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
  if (!config.host_start_dir.empty() && dos_components_of("/", config.host_start_dir, start)) {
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

std::string DriveTable::dos_text(int drive, const std::vector<std::string>& components) const {
  std::string text{char('A' + drive), ':', '\\'};
  for (size_t i = 0; i < components.size(); ++i) text += (i ? "\\" : "") + components[i];
  return text;
}

uint16_t DriveTable::current_directory(int drive, std::string& path) const {
  if (!mapped(drive)) return error::kInvalidDrive;
  path = dos_text(drive, drives_[size_t(drive)].directory).substr(3);
  return error::kNone;
}

uint16_t DriveTable::current_directory_text(int drive, std::string& path) const {
  std::string text;
  if (const uint16_t code = current_directory(drive, text)) return code;
  if (text.size() > kMaxDirectoryText) return error::kPathNotFound;
  path = std::move(text);
  return error::kNone;
}

uint16_t DriveTable::parse(std::string_view dos_path, int& drive, std::vector<std::string>& components) const {
  drive = current_;
  if (dos_path.size() >= 2 && dos_path[1] == ':') {
    const char letter = to_upper(dos_path.substr(0, 1))[0];
    if (letter < 'A' || letter > 'Z') return error::kInvalidDrive;
    drive = letter - 'A';
    dos_path.remove_prefix(2);
  }
  if (!mapped(drive) || !is_folder(drives_[size_t(drive)].root)) return error::kInvalidDrive;
  components.clear();
  if (dos_path.empty() || !is_separator(dos_path.front())) components = drives_[size_t(drive)].directory;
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
    components.emplace_back(part);
  }
  return error::kNone;
}

uint16_t DriveTable::walk(int drive, const std::vector<std::string>& components, size_t folder_count,
                          std::string& host_folder) const {
  host_folder = drives_[size_t(drive)].root;
  std::vector<FolderEntry> entries;
  for (size_t i = 0; i < folder_count; ++i) {
    if (has_wildcards(components[i])) return error::kPathNotFound;
    if (list_folder(host_folder, entries) != error::kNone) return error::kPathNotFound;
    const FolderEntry* entry = match(entries, components[i]);
    if (entry == nullptr || (entry->attributes & kAttributeDirectory) == 0) return error::kPathNotFound;
    host_folder = join_host(host_folder, entry->host_name);
  }
  return error::kNone;
}

ResolvedPath DriveTable::resolve(std::string_view dos_path) const {
  ResolvedPath result;
  std::vector<std::string> components;
  if ((result.error = parse(dos_path, result.drive, components))) return result;
  if (components.empty()) {
    result.host_folder = result.host_path = drives_[size_t(result.drive)].root;
    result.dos_path = dos_text(result.drive, components);
    result.exists = stat_entry(result.host_path, result.entry) == error::kNone;
    return result;
  }
  // Folders on the way are named by their DOS names from here on.
  std::vector<std::string> dos_components;
  std::string folder = drives_[size_t(result.drive)].root;
  std::vector<FolderEntry> entries;
  for (size_t i = 0; i < components.size(); ++i) {
    const bool last = i + 1 == components.size();
    if (list_folder(folder, entries) != error::kNone || (has_wildcards(components[i]) && !last)) {
      result.error = error::kPathNotFound;
      return result;
    }
    const FolderEntry* entry = has_wildcards(components[i]) ? nullptr : match(entries, components[i]);
    if (last) {
      result.host_folder = folder;
      if (entry != nullptr) {
        result.exists = true;
        result.entry = *entry;
        result.host_path = join_host(folder, entry->host_name);
        dos_components.push_back(entry->dos_name);
      } else {
        result.host_path = join_host(folder, new_host_name(components[i]));
        const std::string short_form = short_name_form(components[i]);
        dos_components.push_back(short_form.empty() ? to_upper(components[i]) : short_form);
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
  const std::string text = folder.dos_path.substr(3);
  if (text.size() > kMaxDirectoryText) return error::kPathNotFound;
  std::vector<std::string> components;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\\', start), text.size());
    components.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  drives_[size_t(folder.drive)].directory = std::move(components);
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
  const std::string current = dos_text(path.drive, drives_[size_t(path.drive)].directory);
  if (current == path.dos_path || current.starts_with(path.dos_path + "\\") || path.dos_path.size() == 3) {
    return error::kRemovingCurrentDirectory;
  }
  if (::rmdir(path.host_path.c_str()) != 0) return error::from_errno(errno, error::kPathNotFound);
  return error::kNone;
}

namespace {

DriveTable& drives_of(Machine& machine) { return machine.dos().drives; }
std::string path_at_ds_dx(Machine& machine, const Cpu& cpu) { return read_far_string(machine, cpu.ds, cpu.dx); }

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
