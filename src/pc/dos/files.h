// DOS file handles over POSIX descriptors. Handles 0-2 are the host's standard streams;
// output files are written unnamed and take their target's name only on the last close.
#pragma once
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "pc/dos/drives.h"
#include "pc/machine.h"

namespace pc::dos {

constexpr int kMaxHandles = 20;

// Access modes of open (AL bits 0-2).
constexpr uint8_t kAccessRead = 0;
constexpr uint8_t kAccessWrite = 1;
constexpr uint8_t kAccessReadWrite = 2;

// Seek origins (AL of function 42h).
constexpr uint8_t kSeekStart = 0;
constexpr uint8_t kSeekCurrent = 1;
constexpr uint8_t kSeekEnd = 2;

// The information word of 4400h: a device has kDeviceBit and what it is; a file has the
// bit clear and its drive (0 = A) in bits 0-5.
constexpr uint16_t kConsoleInputBit = 0x01;
constexpr uint16_t kConsoleOutputBit = 0x02;
constexpr uint16_t kNulDeviceBit = 0x04;
constexpr uint16_t kDeviceBit = 0x80;

struct HandleResult {
  uint16_t error = 0;   // 0 or the DOS error
  uint16_t handle = 0;  // when error is 0
};

class FileTable {
 public:
  explicit FileTable(const MachineConfig& config);
  // Output files still open are abandoned: nothing half-written replaces a file.
  ~FileTable();
  FileTable(const FileTable&) = delete;
  FileTable& operator=(const FileTable&) = delete;

  // 3Ch. Writes go to an unnamed file in the target's folder (a hidden named one where the
  // folder cannot hold unnamed files), so a program killed half-way leaves nothing. A link,
  // even one to nothing, is followed to the file it names; the link stays. NUL and CON
  // (any case, any extension, any folder) are the devices; 5 for the other device names
  // (PRN, AUX, CLOCK$, COM1-4, LPT1-3: nothing behind them), a folder, a host device, or an
  // existing file without write permission for its owner (checked on the mode bits, so it
  // holds for root too); 3 for a missing folder or a loop of links.
  HandleResult create(const DriveTable& drives, std::string_view dos_path, uint16_t attributes);
  // 3Dh. NUL and CON (any case, any extension, any folder) open as devices, the other
  // device names fail with 5; a file opened for writing is written in place. 2 missing,
  // 3 missing folder, 5 no permission, 12 mode.
  HandleResult open(const DriveTable& drives, std::string_view dos_path, uint8_t access);
  // 3Eh. A created file takes its target's name only if every write succeeded: linked in
  // when the name is free, renamed over the old file at once when not; otherwise it goes and
  // the old file stays as it was. 0, 6, the first write error, or the naming error.
  uint16_t close(uint16_t handle);
  // Closes without replacing anything: for callers that give up half-way.
  uint16_t abandon(uint16_t handle);
  // Termination: every handle above 2 closed as close() does.
  void close_all();

  // 3Fh / 40h. count receives the bytes moved. A write of 0 bytes truncates at the position,
  // as DOS does. A failed write sets the error (39 disk full, 29 write fault, 5...) and
  // marks a created file as failed, so close() leaves the target alone.
  uint16_t read(uint16_t handle, std::span<uint8_t> buffer, uint32_t& count);
  uint16_t write(uint16_t handle, std::span<const uint8_t> data, uint32_t& count);
  // 42h. position receives the new offset from the start; one past 32 bits is refused with
  // 25 and the position stays where it was.
  uint16_t seek(uint16_t handle, int32_t offset, uint8_t origin, uint32_t& position);
  // 7142h, ours: the same with 64-bit offsets, for files of 4 GiB and more.
  uint16_t seek_wide(uint16_t handle, int64_t offset, uint8_t origin, uint64_t& position);
  // 57h. The time set on a created file applies when it is closed, after the last write.
  uint16_t get_date_time(uint16_t handle, uint16_t& time, uint16_t& date) const;
  uint16_t set_date_time(uint16_t handle, uint16_t time, uint16_t date);

  // 45h: the lowest free handle for the same open file. 46h: target closed first if open,
  // then made to refer to source's file. An open file ends when its last handle closes.
  HandleResult duplicate(uint16_t handle);
  uint16_t force_duplicate(uint16_t source, uint16_t target);

  bool is_open(uint16_t handle) const;
  bool is_device(uint16_t handle) const;  // standard streams, NUL and CON
  // 4400h: the information word of a handle; the standard streams are the console's.
  uint16_t device_information(uint16_t handle, uint16_t& information) const;
  // The host descriptor behind a handle (for a child process's standard streams); -1 when
  // the handle is closed or is NUL.
  int host_descriptor(uint16_t handle) const;

 private:
  struct OpenFile;
  HandleResult place(std::shared_ptr<OpenFile> file);
  OpenFile* find(uint16_t handle) const;
  uint16_t release(uint16_t handle, bool commit);

  std::shared_ptr<OpenFile> handles_[kMaxHandles];
};

// Path services that need no handle.
uint16_t delete_file(const DriveTable& drives, std::string_view dos_path);                             // 41h
uint16_t get_attributes(const DriveTable& drives, std::string_view dos_path, uint16_t& attributes);    // 43h/0
uint16_t set_attributes(const DriveTable& drives, std::string_view dos_path, uint16_t attributes);     // 43h/1
uint16_t rename_file(const DriveTable& drives, std::string_view old_path, std::string_view new_path);  // 56h
// 71E0h, ours: whether two names are one file. Names differing in case or in the path that
// leads to them, links to one file and hard links are all one file; two names of files not
// there yet are one when they would be made as one host file. Fails with the error of a
// name that does not resolve.
uint16_t same_file(const DriveTable& drives, std::string_view first, std::string_view second, bool& same);

}  // namespace pc::dos
