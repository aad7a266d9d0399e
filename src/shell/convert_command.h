// The convert command behind the "Convert File" menu: input name, checks, preview, output
// name, confirmation and conversion, in the direction dialogue.convert_direction names.
#pragma once
#include "shell/globals.h"

namespace shell {

// Runs the whole dialogue and returns to the menu. No image buffer outlives it.
void convert_command();

// The output name the output entry proposes for the last entered name: in capitals, its last
// part cut at its first '.' unless that is its first character, with ".PCX" or ".DGX", after
// the name's drive and folder. A proposal the 13-character field cannot hold loses the folder,
// then the name's characters past 8. text has kEntryTextBytes.
void default_output_name(const char* entered, Direction direction, char* text);

}  // namespace shell
