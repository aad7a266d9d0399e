// The DOS services as typed calls for the programs: each raises int 0x21 on the machine with
// its names and buffers in emulated memory, as the programs' own calls did, and gives back the
// DOS error (0 for success) beside the values the service returns.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/machine.h"

namespace pc::dos {

// segment:offset in the emulated megabyte: the buffers handed to DOS, its memory blocks and
// the toolkit's image buffers.
struct FarPointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
};

// Emulated memory of the program's own in which the client puts what it hands DOS: names,
// the search area, the 64-bit seek's position, the parameter block and command tail of exec.
// Calls that take a name or a tail fail with 3 or 8 when it does not fit.
struct ClientArea {
  FarPointer start;
  uint16_t bytes = 0;
};

struct Opened {
  uint16_t error = 0;
  uint16_t handle = 0;
};

struct Moved {
  uint16_t error = 0;
  uint16_t count = 0;  // bytes read or written; fewer than asked at the end of a file
};

struct Position {
  uint16_t error = 0;
  uint32_t offset = 0;  // from the start of the file
};

struct WidePosition {
  uint16_t error = 0;
  uint64_t offset = 0;  // from the start of the file
};

struct Stamp {
  uint16_t error = 0;
  uint16_t time = 0;  // DOS packed
  uint16_t date = 0;
};

struct Sameness {
  uint16_t error = 0;  // of a name that does not resolve
  bool same = false;
};

struct DeviceInformation {
  uint16_t error = 0;
  uint16_t bits = 0;  // the 4400h word: 0x80 for a device (CON, NUL, the standard streams)
  bool device() const { return (bits & 0x80) != 0; }
};

struct Found {
  uint16_t error = 0;  // 18 when nothing (more) matches
  std::string name;    // 8.3, as DOS reports it
  uint8_t attributes = 0;
  uint16_t time = 0;  // DOS packed
  uint16_t date = 0;
  uint32_t size = 0;
};

struct Block {
  uint16_t error = 0;
  uint16_t segment = 0;  // the block, when error is 0
  uint16_t largest = 0;  // on error 8: the most paragraphs there are
};

class Client {
 public:
  // The search area, exec's block, a tail of DOS's 126 characters and a second name
  // (same_file) need this much.
  static constexpr uint16_t kMinimumAreaBytes = 0x300;

  Client(Machine& machine, ClientArea area) : machine_(machine), area_(area) {}

  Opened open(std::string_view path, uint8_t access);             // 3Dh
  Opened create(std::string_view path, uint16_t attributes = 0);  // 3Ch
  // A created file replaces its target only now, when every write succeeded.
  uint16_t close(uint16_t handle);  // 3Eh
  // Gives up a created file: the target stays as it was and nothing half-written is left.
  uint16_t abandon(uint16_t handle);                               // 71E1h, ours
  Moved read(uint16_t handle, FarPointer buffer, uint16_t count);  // 3Fh
  // A count of 0 cuts the file at its position.
  Moved write(uint16_t handle, FarPointer data, uint16_t count);   // 40h
  Position seek(uint16_t handle, int32_t offset, uint8_t origin);  // 42h
  // The same for files of 4 GiB and more, which 42h cannot count.
  WidePosition seek_wide(uint16_t handle, int64_t offset, uint8_t origin);  // 7142h
  uint16_t delete_file(std::string_view path);                              // 41h
  // Whether two names are one file: case, the path to it, links and hard links aside; two
  // names of files not there yet are one when they would be made as one file.
  Sameness same_file(std::string_view first, std::string_view second);  // 71E0h, ours

  // Whether a handle is a device or a file: a name such as CON.PCX or NUL opens a device.
  DeviceInformation device_information(uint16_t handle);                  // 4400h
  Opened duplicate(uint16_t handle);                                      // 45h
  uint16_t force_duplicate(uint16_t source, uint16_t target);             // 46h: target then refers to source's file
  Stamp date_time(uint16_t handle);                                       // 5700h
  uint16_t set_date_time(uint16_t handle, uint16_t time, uint16_t date);  // 5701h

  // The search lives in the client's area, so find_next goes on with this client's find_first.
  Found find_first(std::string_view pattern, uint16_t attributes);  // 1Ah, 4Eh
  Found find_next();                                                // 1Ah, 4Fh

  // Runs a program and waits for it; environment 0 gives it the program's own.
  uint16_t exec(std::string_view program, std::string_view tail, uint16_t environment_segment = 0);  // 4Bh
  uint16_t child_return_code();                                                                      // 4Dh

  // Makes a drive (0 = A) the current one; DOS gives the number of logical drives either way.
  uint8_t select_drive(uint8_t drive);  // 0Eh
  uint8_t current_drive();              // 19h, 0 = A
  // The directory of a drive (0 = current, 1 = A) without drive and leading '\': "WORK\SUB".
  // DOS writes 64 bytes: an area with less room fails with 8.
  uint16_t current_directory(uint8_t drive, std::string& text);  // 47h
  uint16_t change_directory(std::string_view path);              // 3Bh

  Block allocate(uint16_t paragraphs);                  // 48h
  uint16_t free(uint16_t segment);                      // 49h
  Block resize(uint16_t segment, uint16_t paragraphs);  // 4Ah

  uint16_t program_prefix();  // 62h: the running program's prefix segment
  // Ends the program with its handles closed, as DOS does; never returns.
  [[noreturn]] void terminate(uint8_t return_code);  // 4Ch

  // A key's character without echo; 0 is followed by the scan code of an extended key.
  // Ctrl-C ends the program, as DOS's break does.
  uint8_t read_character();      // 08h
  bool character_waiting();      // 0Bh
  void write_character(char c);  // 02h

 private:
  Cpu registers(uint8_t function, uint8_t al = 0) const;
  Cpu call(Cpu cpu);
  // Puts a NUL-terminated text at an offset of the area; false when it does not fit.
  bool put_text(uint16_t at, std::string_view text);
  FarPointer at(uint16_t offset) const { return {area_.start.segment, uint16_t(area_.start.offset + offset)}; }
  Found found_entry(const Cpu& result);

  Machine& machine_;
  ClientArea area_;
};

}  // namespace pc::dos
