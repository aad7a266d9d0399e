// How both previews end once the input is loaded: the image on the graphics screen when the
// input is to be viewed, then the four-line question whether to convert it.
#pragma once

namespace shell {

// Asks "  Do you want to" / "  convert file" / "  INPUT_NAME" / last_line. NO sets ask_again and
// frees the image buffer; YES, or a box without memory, keeps it for the conversion.
void preview_question(const char* last_line);

// Writes one of the message lines handed to message_box.
void set_message_line(int index, const char* text);

// Puts the whole text screen back from the copy the shell saved before the preview.
void restore_saved_screen();

}  // namespace shell
