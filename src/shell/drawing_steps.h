// The convert command's steps for a drawing input, over the codec: the header check, the
// preview that renders the drawing into the image buffer, and the PCX writer.
#pragma once
#include "convert/codec_result.h"

namespace shell {

// input_name as a drawing: ok when it opens, has its 16 header bytes and the five tags; else the
// message the convert command shows with the name: 2 when it cannot be opened, 13 for a short
// header, 20 for a wrong tag, 5 "Access denied" when it is there but may not be read.
convert::Status drawing_check();

// Loads input_name into the image buffer under "Loading DIAGRIX file...", shows it when the
// input is viewed and asks whether to convert it. A failure (its message shown) or NO frees the
// buffer and sets ask_again; YES keeps it for drawing_to_pcx.
void drawing_preview();

// Writes the page in hand as the PCX file output_name, then "28 - Conversion successfully
// completed" and the buffer freed. When the file cannot be made (message 23, or the system's
// text for a failed write) the old file stays, ask_again is set and the page stays loaded.
void drawing_to_pcx();

}  // namespace shell
