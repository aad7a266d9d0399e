// dgxconv-show, the program that draws for `dgxconv show`: apart, so that dgxconv itself links
// no terminal libraries, whose loading (chafa and glib above all) would add more than a
// millisecond to every start, which scripts pay once a file.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace dgxconv {

// The usage error of show when standard output is no terminal.
inline constexpr const char* kShowNeedsATerminal =
    "dgxconv: show: standard output is not a terminal; show draws files in one (to-png writes them as images)\n";

// Where dgxconv-show is: in the program folder's libexec/traxim/ as installed
// (DGXCONV_SHOW_FOLDER, relative to the folder of this program), or beside this program as
// built; empty when neither holds it.
std::string show_program_path();

// Runs dgxconv-show on the files in place of this program; returns only when it cannot,
// with its line on errors, the exit status 1.
int run_show_program(const std::vector<std::string>& files, std::FILE* errors);

}  // namespace dgxconv
