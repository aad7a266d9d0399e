// Placeholder: filled by the DOS services.
#pragma once
#include "pc/machine.h"

namespace pc::dos {

class DriveTable {
 public:
  explicit DriveTable(const MachineConfig&) {}
};

}  // namespace pc::dos
