// Building libraries: SYMPAK's own file copy, and COPY commands run by the command
// interpreter named by COMSPEC, whose failure is now reported instead of passing as success.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sympak {

struct ShellResult {
  std::string program;       // the interpreter's path as taken from COMSPEC
  uint16_t load_error = 0;   // DOS error of the exec; 0 when it ran
  uint16_t return_code = 0;  // termination type << 8 | exit code, when it ran
  bool ok() const { return !program.empty() && load_error == 0 && return_code == 0; }
};

// Runs COMSPEC with the tail (which starts with " /C "); any length passes.
ShellResult run_shell(std::string_view command_tail);
// The same with standard output sent to the NUL device for the time of the call.
ShellResult run_shell_quietly(std::string_view command_tail);
// Why a command did not do its work, for the line that says what was not added.
std::string shell_failure_text(const ShellResult& result);

// Copies source over destination with a 65,520-byte buffer (or the largest block DOS has),
// giving the copy the source's date and time. False when nothing trustworthy was written.
bool copy_file(const std::string& source, const std::string& destination);

// Format 1's command: create or append form, all eight positions written.
std::string format_1_command(bool library_exists);

// The building pass of Format 2, after the confirmation.
[[noreturn]] void build_library();

}  // namespace sympak
