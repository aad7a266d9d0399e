// traxim: the full-screen converter between drawings and PCX images.
#include <cstdio>
#include <string>

#include "host_files/standard_descriptors.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "shell/command_line.h"
#include "shell/directory_dialogues.h"
#include "shell/host_screen.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "textui/keyboard.h"

// A status of 0 or more from command_line ends the run before the terminal is touched; a negative
// one starts the full screen. There is no return at the end because main_loop never comes back:
// exit_program leaves through std::exit, which does not destroy these locals, so leave_screen
// releases the display itself.
int main(int argc, char** argv) {
  if (const int status = shell::command_line(argc, argv, stdout, stderr); status >= 0) return status;

  host_files::hold_standard_descriptors();
  const pc::MachineConfig config = pc::MachineConfig::from_host();
  std::string error;
  std::unique_ptr<pc::Presenter> presenter = shell::open_terminal(error);
  if (presenter == nullptr) {
    std::fprintf(stderr, "traxim: %s\n", error.c_str());
    return 1;
  }
  pc::SystemClock clock;
  pc::Machine machine(config, *presenter, clock);
  pc::ScopedMachine scope(machine);
  textui::extended_key_hook = shell::directory_hotkey;
  shell::startup();
  shell::main_loop();
}
