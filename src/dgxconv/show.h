// dgxconv show: each file's page drawn in the terminal, its name under it.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "convert/file_format.h"
#include "pc/graphics_screen.h"

namespace dgxconv {

// The page as a graphics screen of its pixel size: drawn pixels black (colour 1) on a white
// page (colour 0), as to-png writes them.
pc::GraphicsScreen page_screen(const convert::Page& page);

// Shows every file on standard output, which must be a terminal (else a line on errors and
// 2); a file that cannot be read or shown gets its line on errors, and the others are still
// shown. The exit status: 1 when any file was not shown, else 0.
int run_show(const std::vector<std::string>& files, std::FILE* errors);

}  // namespace dgxconv
