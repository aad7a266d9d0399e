// sympak: builds a DIAGRIX symbol library on the emulated PC, in line mode.
#include <cstdio>
#include <cstring>

#include "host_files/standard_descriptors.h"
#include "pc/clock.h"
#include "pc/dos/process.h"
#include "pc/dos/state.h"
#include "pc/host/lines.h"
#include "pc/machine.h"
#include "sympak/command_line.h"
#include "sympak/runtime.h"
#include "sympak/sympak.h"

namespace {

constexpr const char* kUsage =
    "Usage: sympak LIBRARY SYMBOL...   add up to eight symbol files (.SYM) to LIBRARY.LIB\n"
    "       sympak LIBRARY             rebuild LIBRARY.LIB from the names in LIBRARY.TXT\n"
    "       sympak                     show the help pages\n"
    "Names are given without extensions. Keys come from the terminal, or from standard\n"
    "input when it is not one (end of input answers ESC).\n";

}  // namespace

int main(int argc, char** argv) {
  // Both options count only as the sole argument; in "sympak --help TV" the first word goes on as
  // the library name.
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("sympak 1.0 (traxim %s)\n", TRAXIM_VERSION);
    return 0;
  }
  host_files::hold_standard_descriptors();
  // Clock and presenter are declared before the machine that is given them, so they are destroyed
  // after it.
  pc::SystemClock clock;
  pc::host::LinesPresenter presenter;
  pc::Machine machine(pc::MachineConfig::from_host(), presenter, clock);
  pc::ScopedMachine scope(machine);
  // The tail has to be set before prepare_program() below, which reads it back from the program's
  // prefix up to the CR.
  machine.dos().process.set_command_tail(sympak::tail_from_arguments(argc, argv));
  sympak::state().bundled_shell = pc::dos::bundled_shell_host_path(machine.config());
  // The argument is evaluated first, so the environment segment is noted before any command runs.
  sympak::sympak_main(sympak::prepare_program());
}
