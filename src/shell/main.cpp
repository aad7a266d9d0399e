// traxim: the full-screen converter between drawings and PCX images.
#include <cstdio>
#include <cstring>
#include <string>

#include "pc/clock.h"
#include "pc/host/standard_descriptors.h"
#include "pc/machine.h"
#include "shell/directory_dialogues.h"
#include "shell/host_screen.h"
#include "shell/main_loop.h"
#include "shell/startup.h"
#include "textui/keyboard.h"

namespace {

constexpr const char* kUsage =
    "Usage: traxim [--help | --version]\n"
    "Converts DIAGRIX drawings (.DGX) to PCX images and PCX images to drawings,\n"
    "full-screen and driven by the keyboard. It takes no other arguments.\n"
    "Environment: NO_COLOR for a monochrome display, DOS_DRIVES for more drives\n"
    "(for example D=/mnt/data;E=/tmp).\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
      std::printf("traxim %s\n", TRAXIM_VERSION);
      return 0;
    }
    std::fprintf(stderr, "traxim: unexpected argument '%s'\n%s", argv[1], kUsage);
    return 2;
  }

  pc::host::keep_standard_descriptors_open();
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
