// A fresh emulated PC for one test: virtual clock, headless presenter, installed as current.
#pragma once
#include <string>

#include "headless_presenter.h"
#include "pc/machine.h"
#include "pc/text_screen.h"

namespace testing_support {

struct TestMachine {
  explicit TestMachine(pc::MachineConfig config = default_config())
      : machine(config, presenter, clock), scope(machine) {}

  // Colour display, started in the test's temporary folder unless told otherwise.
  static pc::MachineConfig default_config();

  pc::VirtualClock clock;
  pc::host::HeadlessPresenter presenter;
  pc::Machine machine;
  pc::ScopedMachine scope;

  std::string line(int row) const { return pc::screen_line(machine, row); }
  std::string text(int row, int column, int length) const { return pc::screen_text(machine, row, column, length); }
  uint8_t attribute(int row, int column) const { return pc::screen_attribute(machine, row, column); }
  pc::CursorState cursor() const { return pc::cursor_state(machine); }
};

}  // namespace testing_support
