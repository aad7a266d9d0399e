// Placeholder: filled by the DOS services.
#pragma once
#include "pc/machine.h"

namespace pc::dos {

class FileTable {
 public:
  explicit FileTable(const MachineConfig&) {}
};

}  // namespace pc::dos
