// Placeholder: filled by the DOS services.
#pragma once
#include "pc/machine.h"

namespace pc::dos {

class FindState {
 public:
  explicit FindState(const MachineConfig&) {}
};

}  // namespace pc::dos
