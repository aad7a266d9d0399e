// Placeholder: filled by the process services.
#pragma once
#include "pc/machine.h"

namespace pc::dos {

class ProcessState {
 public:
  ProcessState(const MachineConfig&, Machine&) {}
};

}  // namespace pc::dos
