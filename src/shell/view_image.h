// The graphics viewer of the previews: the image in hand on the graphics screen with the
// input name and key hints, scrolled until ESC; the text screen is lost and the caller
// restores it.
#pragma once

namespace shell {

void view_image();

}  // namespace shell
