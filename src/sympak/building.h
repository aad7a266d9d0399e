// Building libraries: SYMPAK's own file copy, and COPY commands run by the command
// interpreter named by COMSPEC, whose failure is now reported instead of passing as success.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace sympak {

struct ShellResult {
  bool comspec_set = false;  // the environment has COMSPEC (DOS sets it to the bundled dosshell)
  std::string comspec;       // COMSPEC's whole value
  std::string program;       // the interpreter's path as taken from COMSPEC
  uint16_t load_error = 0;   // DOS error of the exec; 0 when it ran
  uint16_t return_code = 0;  // termination type << 8 | exit code (or signal), when it ran
  uint16_t cut_error = 0;    // DOS error of cutting a failed append back, 0 when none failed
  bool ok() const { return !program.empty() && load_error == 0 && return_code == 0; }
};

// Runs COMSPEC with the tail (which starts with " /C "); any length the data segment holds
// passes, a longer one fails to start with DOS error 8.
ShellResult run_shell(std::string_view command_tail);
// The same with standard output sent to the NUL device for the time of the call.
ShellResult run_shell_quietly(std::string_view command_tail);
// An append command (the library is its first source), with standard output on NUL when
// quietly: when it fails, the library is cut back to the length it had before, so that
// nothing of it stays, whatever the interpreter left (one killed half-way leaves part).
ShellResult run_append(std::string_view command_tail, const std::string& library_file, bool quietly);
// Why a command did not do its work, for the line that says what was not added.
std::string shell_failure_text(const ShellResult& result);
// That line, for the names a failed command did not add, and a line when the library could not
// be cut back; a COMSPEC whose program is a Linux path also gets, once a run, a line on the
// form COMSPEC takes.
void print_not_added(const std::string& names, const std::string& library_file, const ShellResult& result);

// A name COPY reads as one name: it holds none of the characters COPY takes as separators
// or switches (blank, TAB and the other control characters, CR ending the command, '+',
// ',', ';', '=', '/'). No DOS file name holds them, so nothing a user could mean is lost.
bool fits_copy_command(std::string_view name);
// Whether COMSPEC's program (its text up to the first blank; switches may follow) is a Linux
// path: a '/' comes before any '\'.
bool names_a_host_path(std::string_view comspec);
// A symbol that may be copied: its name fits a command and name.SYM exists (file_exists,
// so found_name() then holds the match).
bool symbol_exists(const std::string& name);

// Copies source over destination with a 65,520-byte buffer (or the largest block DOS has),
// giving the copy the source's date and time. False when nothing trustworthy was written.
bool copy_file(const std::string& source, const std::string& destination);

// Format 1's command: create or append form, all eight positions written.
std::string format_1_command(bool library_exists);

// The building pass of Format 2, after the confirmation.
[[noreturn]] void build_library();

// The end of a run that left no library: no report, but symbols whose copy failed are still
// told as a failed maintenance.
[[noreturn]] void end_without_library();

}  // namespace sympak
