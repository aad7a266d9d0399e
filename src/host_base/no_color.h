// Whether the host asks for no colour (no-color.org), read by the machine for its adapter and
// by the terminal outputs for their colours.
#pragma once

namespace pc {

// NO_COLOR set and not empty: the host asks for a display without colour.
bool no_color_requested();

}  // namespace pc
