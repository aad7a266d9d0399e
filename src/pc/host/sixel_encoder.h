// A frame as one sixel image: its own palette in the colour registers, bands of six lines
// with runs, and no scrolling assumed of the terminal beyond the image's own lines.
#pragma once
#include <string>

#include "pc/host/frame_scaler.h"

namespace pc::host {

// DCS ... ST for the whole frame, drawn from the cursor's cell.
std::string sixel_image(const IndexedFrame& frame);

}  // namespace pc::host
