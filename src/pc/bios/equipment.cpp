#include "pc/bios/services.h"
#include "pc/bios_data_area.h"

namespace pc::bios {

// int 0x11: equipment list word.
void equipment_service(Machine& machine, Cpu& cpu) { cpu.ax = machine.bda_word(bda::kEquipmentWord); }

// int 0x12: conventional memory size in KB.
void memory_size_service(Machine& machine, Cpu& cpu) { cpu.ax = machine.bda_word(bda::kMemorySizeKb); }

}  // namespace pc::bios
