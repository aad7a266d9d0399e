// Raising a PC interrupt with a register image, as the programs' DOS code did.
#pragma once
#include "pc/registers.h"

namespace textui {

using pc::RegBlock;

// 0 when the service left carry clear; else its AX, or 99 when that AX is 0.
// Interrupt number 0 raises nothing and only stores the current registers.
int int_call(int interrupt_number, const RegBlock& in, RegBlock& out);

}  // namespace textui
