// The convert command's steps for a drawing input, over the codec: the header check, the
// preview that renders the drawing into the image buffer, and the PCX writer.
#pragma once
#include <cstdint>

namespace shell {

// input_name as a drawing: 0 readable, 1 cannot be opened, 2 header short, 3 a wrong tag,
// kDrawingAccessDenied when it is there but may not be read.
constexpr int16_t kDrawingAccessDenied = 4;
int16_t drawing_check();

// The message that tells a drawing_check result above 0: 2, 13, 20, or 5 "Access denied".
int16_t drawing_check_message(int16_t check);

// Loads input_name into the image buffer under "Loading DIAGRIX file...", shows it when the
// input is viewed and asks whether to convert it. A failure (its message shown) or NO frees the
// buffer and sets ask_again; YES keeps it for drawing_to_pcx.
void drawing_preview();

// Writes the page in hand as the PCX file output_name, then "28 - Conversion successfully
// completed" and the buffer freed. When the file cannot be made (message 23, or the system's
// text for a failed write) the old file stays, ask_again is set and the page stays loaded.
void drawing_to_pcx();

}  // namespace shell
