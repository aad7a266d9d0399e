// dgxconv info: one line per file, as text for people or as a JSON object for scripts.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "convert/file_info.h"
#include "dgxconv/inputs.h"
#include "dgxconv/printable.h"

namespace dgxconv {

// What a file's name and its inspection print. A file that could not be opened (opened false)
// has only its message as the problem.
std::string info_text_line(const std::string& name, bool opened, const convert::FileInfo& info);
std::string info_json_line(const std::string& name, bool opened, const convert::FileInfo& info);

// Looks at every file (with request.recursive, every file below a folder that is a drawing, PCX
// or PNG by its content or its name) and prints its line to out, with a progress line on a
// terminal's errors while out is no terminal and quiet is not asked for; the exit status: 1
// when any file has a problem (a warning is none) or out cannot be written, else 0.
int run_info(const InputRequest& request, bool json, bool quiet, std::FILE* out, std::FILE* errors);

}  // namespace dgxconv
