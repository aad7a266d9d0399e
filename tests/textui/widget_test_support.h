// A machine whose screen is covered in a pattern, so a widget that leaves anything behind
// shows up in a byte compare of the whole text video memory.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "headless_presenter.h"
#include "host_base/key_words.h"
#include "test_machine.h"

namespace widget_testing {

// A key script: typed text and BIOS key words in one list.
struct KeyPart {
  KeyPart(const char* typed) : text(typed) {}
  KeyPart(uint16_t key_word) : word(key_word) {}
  const char* text = nullptr;
  uint16_t word = 0;
};
std::vector<uint16_t> script(std::initializer_list<KeyPart> parts);

// The characters of row text from column on, as cells rather than UTF-8 bytes.
int cell_of(const std::string& utf8_row, char character);

// Alt-D, which the keyboard hook below consumes, so the widget reads key code 0.
constexpr uint16_t kConsumedKey = 0x2000;

class WidgetTest : public ::testing::Test {
 protected:
  explicit WidgetTest(const pc::MachineConfig& config = testing_support::TestMachine::default_config());
  ~WidgetTest() override;

  // Covers the screen in the pattern again and takes it as the new starting point.
  void repaint();
  void push(const std::vector<uint16_t>& keys);
  std::vector<uint8_t> video() const;    // every text page, both adapters' segments
  void expect_untouched() const;         // video memory, cursor place and UI memory as at the start
  void expect_screen_untouched() const;  // video memory and UI memory only
  // A framed menu box as it waits for keys: its lines from (top, left), the first entry
  // highlighted from left + 1 to text_right and no further, the cursor off, one menu running.
  void expect_open_box(int top, int left, const std::vector<std::string>& lines, int text_right) const;
  int beeps() const { return pc.presenter.beeps(); }
  int keys_left() const { return int(pc.presenter.keys_left()); }
  // The attributes of a plain and a highlighted cell in the widgets' usual normal colours.
  static constexpr uint8_t kNormal = 0x07;
  static constexpr uint8_t kHighlight = 0x70;

  testing_support::TestMachine pc;
  std::vector<uint8_t> before_;
  int cursor_row_ = 12, cursor_column_ = 40;
  int blocks_before_ = 0;
  void (*previous_hook_)(int16_t&) = nullptr;
};

// Runs a widget that must still be waiting when the script ends, so the test can look at
// the screen as it stands.
template <typename Widget>
void run_until_script_ends(Widget widget) {
  EXPECT_THROW(widget(), pc::host::ScriptExhausted);
}

}  // namespace widget_testing
