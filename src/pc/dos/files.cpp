#include "pc/dos/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <utility>

#include "host_files/file_identity.h"
#include "host_files/links.h"
#include "host_files/output.h"
#include "pc/dos/errors.h"
#include "pc/dos/far_strings.h"
#include "pc/dos/functions.h"
#include "pc/dos/host_names.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

// The devices a name can open: NUL and CON; the others DOS names (PRN, AUX, CLOCK$, COM1-4,
// LPT1-3) have nothing behind them here.
enum class Device { none, nul, con, absent };

// Device names name devices in every folder and with any extension, as in DOS: the host
// files so named are reached through their aliases (CON~1.DGX), never by these names.
Device device_named(std::string_view dos_path) {
  if (dos_path.size() > kMaxPathLength) return Device::none;  // refused whole by the resolver
  const size_t start = dos_path.find_last_of("\\/:");
  std::string_view name = start == std::string_view::npos ? dos_path : dos_path.substr(start + 1);
  if (name.empty() && start != std::string_view::npos && dos_path[start] == ':' && start >= 3) {
    // "CON:" spelled with its colon: take the word before it.
    const std::string_view before = dos_path.substr(0, start);
    const size_t word = before.find_last_of("\\/:");
    name = word == std::string_view::npos ? before : before.substr(word + 1);
  }
  if (!is_device_name(name)) return Device::none;
  name = name.substr(0, name.find('.'));
  if (equal_without_case(name, "NUL")) return Device::nul;
  if (equal_without_case(name, "CON")) return Device::con;
  return Device::absent;
}

std::string base_name(const std::string& host_path) { return host_path.substr(host_path.find_last_of('/') + 1); }

}  // namespace

struct FileTable::OpenFile {
  enum class Kind { stream, nul, con, file };

  Kind kind = Kind::file;
  // The host file: owned for a file opened with 3Dh; for a created one, `output`'s, lent.
  int descriptor = -1;
  uint8_t access = kAccessReadWrite;
  // A created file: unnamed (or under a hidden name) until its last close names it `target`,
  // so nothing half-written ever has a name.
  uint8_t drive = 0;  // of a file, 0 = A, for 4400h
  bool created = false;
  host_files::Output output;
  std::string target;
  host_files::Permissions permissions;
  uint16_t failure = 0;  // the first write error of a created file
  bool pending_time = false;
  uint16_t time = 0;
  uint16_t date = 0;

  OpenFile() = default;
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  ~OpenFile() { finish(false); }

  int read_descriptor() const { return kind == Kind::con ? STDIN_FILENO : descriptor; }
  int write_descriptor() const { return kind == Kind::con ? STDOUT_FILENO : descriptor; }

  // Ends the open file; a created file takes its target's name only when commit is asked
  // and nothing failed.
  uint16_t finish(bool commit) {
    if (kind != Kind::file || descriptor < 0) return error::kNone;
    if (pending_time) {
      const std::time_t when = host_time(time, date);
      const timespec times[2] = {{when, 0}, {when, 0}};
      ::futimens(descriptor, times);
    }
    const int own = std::exchange(descriptor, -1);
    if (!created) {
      ::close(own);
      return error::kNone;
    }
    created = false;
    if (!commit || failure) {
      output.abandon();
      return commit ? failure : error::kNone;
    }
    const host_files::CommitResult committed = output.commit(target, permissions);
    return committed.ok() ? error::kNone : error::from_errno(committed.error, error::kPathNotFound);
  }
};

FileTable::FileTable(const MachineConfig&) {
  for (int handle = 0; handle < 3; ++handle) {
    auto stream = std::make_shared<OpenFile>();
    stream->kind = OpenFile::Kind::stream;
    stream->descriptor = handle;
    stream->access = handle == 0 ? kAccessRead : kAccessWrite;
    handles_[handle] = std::move(stream);
  }
}

FileTable::~FileTable() = default;

FileTable::OpenFile* FileTable::find(uint16_t handle) const {
  return handle < kMaxHandles ? handles_[handle].get() : nullptr;
}

bool FileTable::is_open(uint16_t handle) const { return find(handle) != nullptr; }

bool FileTable::is_device(uint16_t handle) const {
  const OpenFile* file = find(handle);
  return file != nullptr && file->kind != OpenFile::Kind::file;
}

uint16_t FileTable::device_information(uint16_t handle, uint16_t& information) const {
  information = 0;
  const OpenFile* file = find(handle);
  if (file == nullptr) return error::kInvalidHandle;
  switch (file->kind) {
    case OpenFile::Kind::file: information = file->drive; break;
    case OpenFile::Kind::nul: information = kDeviceBit | kNulDeviceBit; break;
    case OpenFile::Kind::stream:
    case OpenFile::Kind::con: information = kDeviceBit | kConsoleInputBit | kConsoleOutputBit; break;
  }
  return error::kNone;
}

int FileTable::host_descriptor(uint16_t handle) const {
  const OpenFile* file = find(handle);
  if (file == nullptr || file->kind == OpenFile::Kind::nul) return -1;
  if (file->kind == OpenFile::Kind::con) return handle == 0 ? STDIN_FILENO : STDOUT_FILENO;
  return file->descriptor;
}

HandleResult FileTable::place(std::shared_ptr<OpenFile> file) {
  for (uint16_t handle = 0; handle < kMaxHandles; ++handle) {
    if (!handles_[handle]) {
      handles_[handle] = std::move(file);
      return {error::kNone, handle};
    }
  }
  return {error::kTooManyOpenFiles, 0};  // the file ends here, a created one unreplaced
}

HandleResult FileTable::create(const DriveTable& drives, std::string_view dos_path, uint16_t attributes) {
  if (const Device device = device_named(dos_path); device != Device::none) {
    if (device == Device::absent) return {error::kAccessDenied, 0};
    auto file = std::make_shared<OpenFile>();
    file->kind = device == Device::nul ? OpenFile::Kind::nul : OpenFile::Kind::con;
    return place(std::move(file));
  }
  const ResolvedPath path = drives.resolve(dos_path);
  if (path.error) return {path.error, 0};
  if (!path.exists && !path.creatable) return {error::kPathNotFound, 0};
  auto file = std::make_shared<OpenFile>();
  file->drive = uint8_t(path.drive);
  file->created = true;
  const host_files::LinkEnd end = host_files::follow_links(path.host_path);
  if (end.error) return {error::from_errno(end.error, error::kPathNotFound), 0};
  file->target = end.path;
  struct stat info {};
  if (::stat(file->target.c_str(), &info) == 0) {
    if (!S_ISREG(info.st_mode)) return {error::kAccessDenied, 0};
    if (const int refusal = host_files::replace_refusal(file->target, info)) return {error::from_errno(refusal), 0};
    file->permissions.bits = info.st_mode & 07777;
  } else if (errno != ENOENT) {
    return {error::from_errno(errno, error::kPathNotFound), 0};
  }
  file->permissions.read_only = (attributes & kAttributeReadOnly) != 0;
  const int opened = file->output.open(host_files::folder_of(file->target), kPendingOutputPrefix);
  if (opened != 0) return {error::from_errno(opened, error::kPathNotFound), 0};
  file->descriptor = file->output.descriptor();
  return place(std::move(file));
}

HandleResult FileTable::open(const DriveTable& drives, std::string_view dos_path, uint8_t access) {
  access &= 0x07;
  if (access > kAccessReadWrite) return {error::kInvalidAccess, 0};
  auto file = std::make_shared<OpenFile>();
  file->access = access;
  if (const Device device = device_named(dos_path); device != Device::none) {
    if (device == Device::absent) return {error::kAccessDenied, 0};
    file->kind = device == Device::nul ? OpenFile::Kind::nul : OpenFile::Kind::con;
    return place(std::move(file));
  }
  const ResolvedPath path = drives.resolve(dos_path);
  if (path.error) return {path.error, 0};
  if (!path.exists) return {error::kFileNotFound, 0};
  if (path.entry.attributes & kAttributeDirectory) return {error::kAccessDenied, 0};
  if (access != kAccessRead && (path.entry.attributes & kAttributeReadOnly)) return {error::kAccessDenied, 0};
  const int flags = access == kAccessRead ? O_RDONLY : access == kAccessWrite ? O_WRONLY : O_RDWR;
  const int descriptor = ::open(path.host_path.c_str(), flags | O_CLOEXEC);
  if (descriptor < 0) return {error::from_errno(errno), 0};
  file->descriptor = descriptor;
  file->drive = uint8_t(path.drive);
  return place(std::move(file));
}

uint16_t FileTable::release(uint16_t handle, bool commit) {
  if (find(handle) == nullptr) return error::kInvalidHandle;
  std::shared_ptr<OpenFile> file = std::move(handles_[handle]);
  handles_[handle].reset();
  return file.use_count() == 1 ? file->finish(commit) : error::kNone;
}

uint16_t FileTable::close(uint16_t handle) { return release(handle, true); }
uint16_t FileTable::abandon(uint16_t handle) { return release(handle, false); }

void FileTable::close_all() {
  for (uint16_t handle = 3; handle < kMaxHandles; ++handle) {
    if (find(handle) != nullptr) release(handle, true);
  }
}

uint16_t FileTable::read(uint16_t handle, std::span<uint8_t> buffer, uint32_t& count) {
  count = 0;
  OpenFile* file = find(handle);
  if (file == nullptr) return error::kInvalidHandle;
  if (file->access == kAccessWrite && file->kind == OpenFile::Kind::file) return error::kAccessDenied;
  if (file->kind == OpenFile::Kind::nul || buffer.empty()) return error::kNone;
  ssize_t got;
  do {
    got = ::read(file->read_descriptor(), buffer.data(), buffer.size());
  } while (got < 0 && errno == EINTR);
  if (got < 0) return errno == EIO ? error::kReadFault : error::from_errno(errno);
  count = uint32_t(got);
  return error::kNone;
}

uint16_t FileTable::write(uint16_t handle, std::span<const uint8_t> data, uint32_t& count) {
  count = 0;
  OpenFile* file = find(handle);
  if (file == nullptr) return error::kInvalidHandle;
  if (file->access == kAccessRead && file->kind == OpenFile::Kind::file) return error::kAccessDenied;
  if (file->kind == OpenFile::Kind::nul) {
    count = uint32_t(data.size());
    return error::kNone;
  }
  const int descriptor = file->write_descriptor();
  if (data.empty()) {
    if (file->kind != OpenFile::Kind::file) return error::kNone;
    const off_t here = ::lseek(descriptor, 0, SEEK_CUR);
    if (here < 0 || ::ftruncate(descriptor, here) != 0) return error::from_errno(errno);
    return error::kNone;
  }
  while (count < data.size()) {
    const ssize_t put = ::write(descriptor, data.data() + count, data.size() - count);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const uint16_t code = put < 0 ? error::from_errno(errno) : error::kDiskFull;
      if (!file->failure && file->created) file->failure = code;
      return code;
    }
    count += uint32_t(put);
  }
  return error::kNone;
}

uint16_t FileTable::seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position) {
  position = 0;
  const OpenFile* file = find(handle);
  const off_t before =
      file != nullptr && file->kind == OpenFile::Kind::file ? ::lseek(file->descriptor, 0, SEEK_CUR) : 0;
  uint64_t wide = 0;
  if (const uint16_t code = seek_wide(handle, offset, origin, wide)) return code;
  // DOS positions are 32 bits: one beyond them is refused, never cut to a wrong one.
  if (wide > UINT32_MAX) {
    ::lseek(file->descriptor, before, SEEK_SET);
    return error::kSeekError;
  }
  position = uint32_t(wide);
  return error::kNone;
}

uint16_t FileTable::seek_wide(uint16_t handle, int64_t offset, uint8_t origin, uint64_t& position) {
  position = 0;
  OpenFile* file = find(handle);
  if (file == nullptr) return error::kInvalidHandle;
  if (origin > kSeekEnd) return error::kInvalidFunction;
  if (file->kind != OpenFile::Kind::file) return error::kNone;
  const int whence = origin == kSeekStart ? SEEK_SET : origin == kSeekCurrent ? SEEK_CUR : SEEK_END;
  const off_t result = ::lseek(file->descriptor, off_t(offset), whence);
  if (result < 0) return error::from_errno(errno);
  position = uint64_t(result);
  return error::kNone;
}

uint16_t FileTable::get_date_time(uint16_t handle, uint16_t& time, uint16_t& date) const {
  const OpenFile* file = find(handle);
  if (file == nullptr) return error::kInvalidHandle;
  if (file->pending_time) {
    time = file->time;
    date = file->date;
    return error::kNone;
  }
  struct stat info {};
  const int descriptor = file->kind == OpenFile::Kind::nul ? -1 : file->read_descriptor();
  dos_date_time(descriptor >= 0 && ::fstat(descriptor, &info) == 0 ? info.st_mtime : std::time(nullptr), time, date);
  return error::kNone;
}

uint16_t FileTable::set_date_time(uint16_t handle, uint16_t time, uint16_t date) {
  OpenFile* file = find(handle);
  if (file == nullptr) return error::kInvalidHandle;
  if (file->kind != OpenFile::Kind::file) return error::kNone;
  file->pending_time = true;
  file->time = time;
  file->date = date;
  return error::kNone;
}

HandleResult FileTable::duplicate(uint16_t handle) {
  if (find(handle) == nullptr) return {error::kInvalidHandle, 0};
  return place(handles_[handle]);
}

uint16_t FileTable::force_duplicate(uint16_t source, uint16_t target) {
  if (find(source) == nullptr || target >= kMaxHandles) return error::kInvalidHandle;
  if (source == target) return error::kNone;
  if (find(target) != nullptr) release(target, true);
  handles_[target] = handles_[source];
  return error::kNone;
}

uint16_t delete_file(const DriveTable& drives, std::string_view dos_path) {
  if (device_named(dos_path) != Device::none) return error::kAccessDenied;
  const ResolvedPath path = drives.resolve(dos_path);
  if (path.error) return path.error;
  if (!path.exists) return error::kFileNotFound;
  if (path.entry.attributes & (kAttributeDirectory | kAttributeReadOnly)) return error::kAccessDenied;
  if (::unlink(path.host_path.c_str()) != 0) return error::from_errno(errno);
  return error::kNone;
}

uint16_t get_attributes(const DriveTable& drives, std::string_view dos_path, uint16_t& attributes) {
  const ResolvedPath path = drives.resolve(dos_path);
  if (path.error) return path.error;
  if (!path.exists) return error::kFileNotFound;
  attributes = path.entry.attributes;
  return error::kNone;
}

uint16_t set_attributes(const DriveTable& drives, std::string_view dos_path, uint16_t attributes) {
  const ResolvedPath path = drives.resolve(dos_path);
  if (path.error) return path.error;
  if (!path.exists) return error::kFileNotFound;
  if ((attributes & (kAttributeDirectory | kAttributeVolume)) || (path.entry.attributes & kAttributeDirectory)) {
    return error::kAccessDenied;
  }
  struct stat info {};
  if (::stat(path.host_path.c_str(), &info) != 0) return error::from_errno(errno);
  const mode_t mode =
      (attributes & kAttributeReadOnly) ? (info.st_mode & 07777 & mode_t(~0222)) : ((info.st_mode & 07777) | S_IWUSR);
  if (::chmod(path.host_path.c_str(), mode) != 0) return error::from_errno(errno);
  return error::kNone;
}

uint16_t rename_file(const DriveTable& drives, std::string_view old_path, std::string_view new_path) {
  const ResolvedPath from = drives.resolve(old_path);
  if (from.error) return from.error;
  if (!from.exists) return error::kFileNotFound;
  const ResolvedPath to = drives.resolve(new_path);
  if (to.error) return to.error;
  if (to.drive != from.drive) return error::kNotSameDevice;
  if (!to.device.empty() || (to.exists && to.host_path != from.host_path)) return error::kAccessDenied;
  if (!to.exists && !to.creatable) return error::kPathNotFound;
  if (to.exists) return error::kNone;  // the same entry under its own name
  if (::rename(from.host_path.c_str(), to.host_path.c_str()) != 0)
    return error::from_errno(errno, error::kPathNotFound);
  return error::kNone;
}

namespace {

// The host file a name resolves to, or where it would be made.
struct HostIdentity {
  std::optional<host_files::FileIdentity> file;
  // Where a file not there yet would be made: its folder, and the name it takes there.
  std::string host_folder;
  std::string name;
};

uint16_t identify(const DriveTable& drives, std::string_view dos_path, HostIdentity& identity) {
  const ResolvedPath path = drives.resolve(dos_path);
  if (path.error) return path.error;
  if (!path.device.empty()) {
    identity.name = path.device;  // the same device in every folder
    return error::kNone;
  }
  identity.host_folder = path.host_folder;
  identity.name = base_name(path.host_path);
  if (path.exists) identity.file = host_files::identity_of(path.host_path);
  return error::kNone;
}

}  // namespace

uint16_t same_file(const DriveTable& drives, std::string_view first, std::string_view second, bool& same) {
  same = false;
  HostIdentity a, b;
  if (const uint16_t code = identify(drives, first, a)) return code;
  if (const uint16_t code = identify(drives, second, b)) return code;
  if (a.file.has_value() != b.file.has_value()) return error::kNone;
  // DOS names one new file whatever the case it is given in.
  same = a.file ? a.file == b.file : a.host_folder == b.host_folder && equal_without_case(a.name, b.name);
  return error::kNone;
}

namespace {

FileTable& files_of(Machine& machine) { return machine.dos().files; }
const DriveTable& drives_of(Machine& machine) { return machine.dos().drives; }
std::string path_at_ds_dx(Machine& machine, const Cpu& cpu) { return read_far_path(machine, cpu.ds, cpu.dx); }

void finish(Cpu& cpu, uint16_t code) {
  if (code) {
    fail(cpu, code);
  } else {
    succeed(cpu);
  }
}

void finish_handle(Cpu& cpu, const HandleResult& result) {
  if (result.error) {
    fail(cpu, result.error);
  } else {
    cpu.ax = result.handle;
    succeed(cpu);
  }
}

// 3Ch create: DS:DX path, CX attributes; AX = handle.
void create_file(Machine& machine, Cpu& cpu) {
  finish_handle(cpu, files_of(machine).create(drives_of(machine), path_at_ds_dx(machine, cpu), cpu.cx));
}

// 3Dh open: DS:DX path, AL access mode; AX = handle.
void open_file(Machine& machine, Cpu& cpu) {
  finish_handle(cpu, files_of(machine).open(drives_of(machine), path_at_ds_dx(machine, cpu), cpu.al()));
}

// 3Eh close: BX handle.
void close_file(Machine& machine, Cpu& cpu) { finish(cpu, files_of(machine).close(cpu.bx)); }

// 3Fh read / 40h write: BX handle, CX count, DS:DX buffer; AX = bytes moved.
template <auto Transfer>
void transfer(Machine& machine, Cpu& cpu) {
  const std::span<uint8_t> buffer = machine.far_span(cpu.ds, cpu.dx, cpu.cx);
  if (buffer.size() != cpu.cx) return fail(cpu, error::kAccessDenied);
  uint32_t count = 0;
  const uint16_t code = (files_of(machine).*Transfer)(cpu.bx, buffer, count);
  if (code) return fail(cpu, code);
  cpu.ax = uint16_t(count);
  succeed(cpu);
}

void read_file(Machine& machine, Cpu& cpu) { transfer<&FileTable::read>(machine, cpu); }
void write_file(Machine& machine, Cpu& cpu) { transfer<&FileTable::write>(machine, cpu); }

// 41h delete: DS:DX path.
void delete_entry(Machine& machine, Cpu& cpu) {
  finish(cpu, delete_file(drives_of(machine), path_at_ds_dx(machine, cpu)));
}

// 42h seek: BX handle, AL origin, CX:DX offset; DX:AX = new position.
void seek_file(Machine& machine, Cpu& cpu) {
  uint32_t position = 0;
  const auto offset = int32_t(uint32_t(cpu.cx) << 16 | cpu.dx);
  const uint16_t code = files_of(machine).seek(cpu.bx, offset, cpu.al(), position);
  if (code) return fail(cpu, code);
  cpu.dx = uint16_t(position >> 16);
  cpu.ax = uint16_t(position & 0xFFFF);
  succeed(cpu);
}

// 7142h, our extension for files past 4 GiB (laid out as the 64-bit seek of later DOS
// versions): BX handle, CL origin, DS:DX an 8-byte signed offset, replaced by the new
// position from the start.
void seek_file_wide(Machine& machine, Cpu& cpu) {
  const std::span<uint8_t> field = machine.far_span(cpu.ds, cpu.dx, 8);
  if (field.size() != 8) return fail(cpu, error::kInvalidFunction);
  uint64_t offset = 0;
  for (int i = 7; i >= 0; --i) offset = offset << 8 | field[size_t(i)];
  uint64_t position = 0;
  const uint16_t code = files_of(machine).seek_wide(cpu.bx, int64_t(offset), cpu.cl(), position);
  if (code) return fail(cpu, code);
  for (size_t i = 0; i < 8; ++i) field[i] = uint8_t(position >> (8 * i));
  succeed(cpu);
}

// 4400h get device information: BX handle; DX = the information word (kDeviceBit...).
// Other IOCTL calls are not there.
void device_control(Machine& machine, Cpu& cpu) {
  if (cpu.al() != function::kDeviceInformation) return fail(cpu, error::kInvalidFunction);
  uint16_t information = 0;
  if (const uint16_t code = files_of(machine).device_information(cpu.bx, information)) return fail(cpu, code);
  cpu.dx = information;
  succeed(cpu);
}

// 71E0h, ours: DS:DX and ES:DI two names; AX = 1 when they name one file, else 0.
void compare_files(Machine& machine, Cpu& cpu) {
  bool same = false;
  const uint16_t code =
      same_file(drives_of(machine), path_at_ds_dx(machine, cpu), read_far_path(machine, cpu.es, cpu.di), same);
  if (code) return fail(cpu, code);
  cpu.ax = same ? 1 : 0;
  succeed(cpu);
}

// 71E1h, ours: BX a handle, closed without naming a created file, so its target stays as
// it was. DOS has no such call: a program deleted what it had made, and the old file with it.
void abandon_file(Machine& machine, Cpu& cpu) { finish(cpu, files_of(machine).abandon(cpu.bx)); }

// 71h: the calls of later DOS versions that we have, and ours beside them (AL).
void extended_file_service(Machine& machine, Cpu& cpu) {
  switch (cpu.al()) {
    case function::kSeekWide: return seek_file_wide(machine, cpu);
    case function::kSameFile: return compare_files(machine, cpu);
    case function::kAbandon: return abandon_file(machine, cpu);
    default: return fail(cpu, error::kInvalidFunction);
  }
}

// 43h attributes: AL 0 get into CX, AL 1 set from CX; DS:DX path.
void file_attributes(Machine& machine, Cpu& cpu) {
  const std::string path = path_at_ds_dx(machine, cpu);
  if (cpu.al() == function::kGet) {
    uint16_t attributes = 0;
    const uint16_t code = get_attributes(drives_of(machine), path, attributes);
    if (code) return fail(cpu, code);
    cpu.cx = attributes;
    return succeed(cpu);
  }
  if (cpu.al() == function::kSet) return finish(cpu, set_attributes(drives_of(machine), path, cpu.cx));
  fail(cpu, error::kInvalidFunction);
}

// 45h duplicate: BX handle; AX = new handle. 46h force duplicate: BX onto CX.
void duplicate_handle(Machine& machine, Cpu& cpu) { finish_handle(cpu, files_of(machine).duplicate(cpu.bx)); }
void force_duplicate_handle(Machine& machine, Cpu& cpu) {
  finish(cpu, files_of(machine).force_duplicate(cpu.bx, cpu.cx));
}

// 56h rename: DS:DX old name, ES:DI new name.
void rename_entry(Machine& machine, Cpu& cpu) {
  const std::string new_path = read_far_path(machine, cpu.es, cpu.di);
  finish(cpu, rename_file(drives_of(machine), path_at_ds_dx(machine, cpu), new_path));
}

// 57h date and time: BX handle; AL 0 get into CX (time) and DX (date), AL 1 set from them.
void file_date_time(Machine& machine, Cpu& cpu) {
  if (cpu.al() == function::kGet) {
    uint16_t time = 0;
    uint16_t date = 0;
    const uint16_t code = files_of(machine).get_date_time(cpu.bx, time, date);
    if (code) return fail(cpu, code);
    cpu.cx = time;
    cpu.dx = date;
    return succeed(cpu);
  }
  if (cpu.al() == function::kSet) return finish(cpu, files_of(machine).set_date_time(cpu.bx, cpu.cx, cpu.dx));
  fail(cpu, error::kInvalidFunction);
}

}  // namespace

void add_file_services(FunctionTable& table) {
  table[function::kCreate] = create_file;
  table[function::kOpen] = open_file;
  table[function::kClose] = close_file;
  table[function::kRead] = read_file;
  table[function::kWrite] = write_file;
  table[function::kDelete] = delete_entry;
  table[function::kSeek] = seek_file;
  table[function::kAttributes] = file_attributes;
  table[function::kDeviceControl] = device_control;
  table[function::kDuplicate] = duplicate_handle;
  table[function::kForceDuplicate] = force_duplicate_handle;
  table[function::kRename] = rename_entry;
  table[function::kDateTime] = file_date_time;
  table[function::kExtended] = extended_file_service;
}

}  // namespace pc::dos
