// The one command dosshell knows: COPY with '+' joined sources, /B switches and a target,
// parsed as a DOS interpreter reads it and carried out through the emulated DOS.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace dosshell {

struct CopyCommand {
  std::vector<std::string> sources;  // in order; an empty or extension-only name stays as given
  std::string target;                // empty: the first source, appended to
  std::string error;                 // a DOS-style message when the command cannot be run
};

// The tail after "/C": "COPY" (any case) and its arguments.
CopyCommand parse_command(std::string_view command);

// A source that names no file: empty, or nothing before its extension ("C:\.SYM").
bool is_empty_name(std::string_view name);

// Carries the command out on the current machine, printing the interpreter's messages.
// 0 when the target holds every source that could be found; 1 otherwise.
int run_copy(const CopyCommand& command);

// The whole interpreter: "/C COPY ..." or a message; the exit status.
int shell_main(std::string_view tail);

}  // namespace dosshell
