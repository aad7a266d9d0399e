/*
 * Gives the machine one handler per interrupt number; each handler answers through the Cpu it
 * receives.
 */
#include "pc/bios/services.h"

namespace pc::bios {

void install(Machine& machine) {
  machine.install(0x10, video_service);
  machine.install(0x11, equipment_service);
  machine.install(0x12, memory_size_service);
  machine.install(0x16, keyboard_service);
  machine.install(0x33, mouse_service);
}

}  // namespace pc::bios
