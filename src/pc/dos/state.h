// Everything DOS keeps for the running program, one member per area.
#pragma once
#include <cstdint>

#include "pc/dos/drives.h"
#include "pc/dos/files.h"
#include "pc/dos/find.h"
#include "pc/dos/memory_blocks.h"
#include "pc/dos/process.h"
#include "pc/machine.h"

namespace pc::dos {

struct State {
  State(const MachineConfig& config, Machine& machine)
      : drives(config), files(config), find(config), memory(config), process(config, machine) {}

  DriveTable drives;
  FileTable files;
  FindState find;
  MemoryArena memory;
  ProcessState process;
};

}  // namespace pc::dos
