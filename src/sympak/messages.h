// Every text SYMPAK shows: banner, help pages, error blocks, boxes, progress and reports.
#pragma once
#include <string>
#include <string_view>

namespace sympak {

void print_banner();
// The line that closes the banner's logo and names the activity, then an empty line.
void print_activity(std::string_view activity);
inline constexpr std::string_view kHelpActivity = "This program will work with two formats.";
inline constexpr std::string_view kFormat1Activity = "Format 1 - adding symbols to library.";
inline constexpr std::string_view kFormat2Activity = "Format 2 - Rebuild a library using text file.";

// Runs the three help pages; ends the program when the user leaves them.
[[noreturn]] void show_help();

// The error block: a bell, the common line, the case's two lines.
void print_error_block(std::string_view line_1, std::string_view line_2);
void print_text_file_missing(const std::string& library_name);
void print_text_file_empty(const std::string& library_name);
void print_first_symbol_missing(const std::string& symbol_name);
void print_library_name_unusable(const std::string& library_name);

void print_extension_notice();
void print_limit_box();
void print_not_found(const std::string& symbol_name);
// The report's empty line before it is the caller's; this prints the report, an empty line
// and the completion box. After symbols that could not be added, a line that says so takes
// the box's place, which would tell of a success.
void print_report(const std::string& report, int not_added, const std::string& library_file);
// The line that says so, also where no library came of it and there is no report to follow.
void print_maintenance_failed(int not_added, const std::string& library_file);

}  // namespace sympak
