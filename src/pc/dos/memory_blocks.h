// Placeholder: filled by the DOS services.
#pragma once
#include "pc/machine.h"

namespace pc::dos {

class MemoryArena {
 public:
  explicit MemoryArena(const MachineConfig&) {}
};

}  // namespace pc::dos
