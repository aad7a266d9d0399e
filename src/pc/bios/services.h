// BIOS services, one file per interrupt group; install() hooks them all.
#pragma once
#include "pc/machine.h"

namespace pc::bios {

void install(Machine& machine);

void video_service(Machine& machine, Cpu& cpu);        // int 0x10
void equipment_service(Machine& machine, Cpu& cpu);    // int 0x11
void memory_size_service(Machine& machine, Cpu& cpu);  // int 0x12
void keyboard_service(Machine& machine, Cpu& cpu);     // int 0x16
void mouse_service(Machine& machine, Cpu& cpu);        // int 0x33, the mouse driver beside the BIOS

// Video helpers other services share (DOS console output goes through teletype).
void teletype(Machine& machine, uint8_t character);
void set_video_mode(Machine& machine, uint8_t mode);

// How long the keyboard service lets the presenter wait for a key on one check.
constexpr int kKeyCheckWaitMs = 10;

// Moves the mouse events the presenter has into the machine's queue, no more than it holds;
// the rest wait with the presenter. The keyboard service calls it after every key it reads.
void collect_mouse_events(Machine& machine);
constexpr size_t kMouseQueueEvents = 16;

}  // namespace pc::bios
