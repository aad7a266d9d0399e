// dgxconv info: one line per file, as text for people or as a JSON object for scripts.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "convert/file_info.h"

namespace dgxconv {

// What a file's name and its inspection print. A file that could not be opened (opened false)
// has only its message as the problem.
std::string info_text_line(const std::string& name, bool opened, const convert::FileInfo& info);
std::string info_json_line(const std::string& name, bool opened, const convert::FileInfo& info);

// A JSON string: quotes, backslashes and control characters escaped; bytes that are no UTF-8
// as \udcXX, which Python's surrogateescape turns back into the name's own bytes.
std::string json_string(const std::string& text);

// Looks at every file and prints its line to out; the exit status: 1 when any file has a
// problem (a warning is none) or out cannot be written, else 0.
int run_info(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* errors);

}  // namespace dgxconv
