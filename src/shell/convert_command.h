// The convert command behind the "Convert File" menu: input name, checks, preview, output
// name, confirmation and conversion, in the direction dialogue.convert_direction names.
#pragma once

namespace shell {

// Runs the whole dialogue and returns to the menu. No image buffer outlives it.
void convert_command();

// The output name the output entry proposes for the last entered name: in capitals, cut at its
// first '.' unless that is its first character, with ".PCX" or ".DGX". text has
// kEntryTextBytes.
void default_output_name(const char* entered, int direction, char* text);

}  // namespace shell
