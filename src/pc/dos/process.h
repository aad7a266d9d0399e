// The running program as DOS keeps it: its prefix with the command tail, its environment,
// the return code of the last child, and exec of host programs (directly, never via a shell),
// with the signals that would end the program passed on to the child while it runs.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"

namespace pc::dos {

// The program segment prefix and the environment lie above the arena DOS hands out and
// below video memory, so no memory block can overlap them.
constexpr uint16_t kPspSegment = 0x9100;
constexpr uint16_t kPspEnvironmentOffset = 0x2C;
constexpr uint16_t kPspTailLengthOffset = 0x80;
constexpr uint16_t kPspTailOffset = 0x81;
// The tail may run past the classic 127 characters: up to the end of this area, ended by CR.
constexpr uint16_t kPspTailEnd = 0x1000;
constexpr uint16_t kEnvironmentSegment = 0x9200;
constexpr uint16_t kEnvironmentBytes = 0x8000;  // the largest environment DOS allows

// Termination types of a child's return code (4Dh, high byte).
constexpr uint8_t kEndedByExit = 0;
constexpr uint8_t kEndedBySignal = 1;  // DOS's end by a break; the low byte is the signal's number

// The host file name of the bundled command interpreter, installed beside the programs.
constexpr std::string_view kShellProgramName = "dosshell";

class ProcessState {
 public:
  ProcessState(const MachineConfig& config, Machine& machine);

  // Writes the prefix and the environment into memory on first use (the drive table, which
  // names COMSPEC's drive, is only ready once the machine is built).
  void ensure_loaded();

  // The loader's part: the command tail the program starts with (without the CR).
  void set_command_tail(std::string_view tail);
  std::string command_tail() const { return tail_; }

  // The environment strings as written into memory (NAME=value).
  const std::vector<std::string>& environment() const { return environment_; }

  // Return code of the last child: termination type in the high byte, code in the low byte.
  // Type 0 is an exit with its code; type 1, DOS's end by a break, is an end by a host
  // signal, and the low byte is the signal's number.
  uint16_t child_return_code = 0;

  // The second byte of an extended key that function 08h/07h/06h still owes the program.
  std::optional<uint8_t> pending_scan_code;

 private:
  void write_environment();
  void write_prefix();

  MachineConfig config_;
  Machine* machine_;
  bool loaded_ = false;
  std::string tail_;
  std::vector<std::string> environment_;
};

// The host path of the command interpreter beside the running program; empty when unknown.
std::string bundled_shell_host_path(const MachineConfig& config);

// Words of a command tail as a child's arguments: split at blanks and TABs, empty words dropped.
std::vector<std::string> tail_arguments(std::string_view tail);

}  // namespace pc::dos
