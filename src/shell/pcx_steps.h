// The convert command's steps for a PCX input, over the toolkit and the codec: the header
// check, the preview that loads the image into the image buffer, and the drawing writer.
#pragma once

namespace shell {

// input_name as a one-plane PCX file: message 24 or 26 with the name and ask_again set if not.
void pcx_check();

// Checks the header in the codec's order, loads input_name into the image buffer under
// "Loading PCX file...", shows it when the input is viewed and asks whether to convert it. A
// failure (its message shown) or NO frees the buffer and sets ask_again. 33 is a warning only.
void pcx_preview();

// Writes the image in hand as the drawing output_name, then "28 - Conversion successfully
// completed" and the buffer freed. When the file cannot be made (message 22, or the system's
// text for a failed write) the old file stays, ask_again is set and the image stays loaded.
void pcx_to_drawing();

}  // namespace shell
