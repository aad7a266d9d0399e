// DOS (int 0x21): a function table keyed by AH, filled by one file per area.
#pragma once
#include <array>

#include "pc/machine.h"

namespace pc::dos {

using Function = void (*)(Machine& machine, Cpu& cpu);
using FunctionTable = std::array<Function, 256>;

void install(Machine& machine);

// Each area adds its functions to the table.
void add_drive_services(FunctionTable& table);    // drives.cpp, directories.cpp
void add_file_services(FunctionTable& table);     // files.cpp
void add_find_services(FunctionTable& table);     // find.cpp
void add_memory_services(FunctionTable& table);   // memory_blocks.cpp
void add_process_services(FunctionTable& table);  // process.cpp: exec, terminate, return code
void add_console_services(FunctionTable& table);  // console.cpp: key read/check, character output

// Results: carry clear, or carry set with the DOS error code in AX.
inline void succeed(Cpu& cpu) { cpu.carry = false; }
inline void fail(Cpu& cpu, uint16_t code) {
  cpu.carry = true;
  cpu.ax = code;
}

}  // namespace pc::dos
