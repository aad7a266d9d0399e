// A terminal's mouse report as the machine's mouse event: the driver's button numbers, the
// wheel as notches, the held keys as the BIOS shift flags hold them.
#pragma once
#include <optional>

#include "host_base/key_decoder.h"
#include "pc/presenter.h"

namespace pc::host {

// None for what a PC mouse has no event for: the wheel tilted sideways.
std::optional<MouseEvent> mouse_event_for(const MouseReport& report);

}  // namespace pc::host
