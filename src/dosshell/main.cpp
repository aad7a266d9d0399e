// dosshell: the small command interpreter sympak runs as COMSPEC. It knows /C COPY and
// nothing else; it runs no other program and hands nothing to a host shell.
#include <cstdio>
#include <cstring>
#include <string>

#include "dosshell/copy_command.h"
#include "host_files/standard_descriptors.h"
#include "pc/clock.h"
#include "pc/host/lines.h"
#include "pc/machine.h"

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(
        "Usage: dosshell /C COPY SOURCE[/B][+SOURCE...] [TARGET[/B]]\n"
        "Joins the sources, byte for byte, into the target; with no target, or a target that\n"
        "is the first source, the other sources are appended to it. Names are DOS names.\n",
        stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("dosshell 1.0 (traxim %s)\n", TRAXIM_VERSION);
    return 0;
  }
  host_files::hold_standard_descriptors();
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  pc::SystemClock clock;
  pc::host::LinesPresenter presenter;
  pc::Machine machine(pc::MachineConfig::from_host(), presenter, clock);
  pc::ScopedMachine scope(machine);
  return dosshell::shell_main(tail);
}
