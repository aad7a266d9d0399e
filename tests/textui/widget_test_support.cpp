/*
 * Gives widget tests a known screen, scripted keys and a baseline to compare with afterwards.
 * Construction resets the global textui state, installs a key hook and paints the pattern, then
 * stores the video bytes and the count of UI blocks in use. A test pushes keys, runs its widget
 * and calls a check that compares the present state with that baseline. Because the hook and the
 * menu depth are globals that outlive the fixture, the destructor puts them back.
 */
#include "widget_test_support.h"

#include "pc/memory_map.h"
#include "textui/help_line.h"
#include "textui/keyboard.h"
#include "textui/screen.h"
#include "textui/ui_memory.h"

namespace widget_testing {
namespace {

void consume_alt_d(int16_t& code) {
  if (code == textui::kKeyAltD) code = 0;
}

}  // namespace

// A null text pointer marks a part as a key word. Any other part gives one key per byte, so an
// empty string adds none.
std::vector<uint16_t> script(std::initializer_list<KeyPart> parts) {
  std::vector<uint16_t> keys;
  for (const KeyPart& part : parts) {
    if (part.text == nullptr) {
      keys.push_back(part.word);
      continue;
    }
    for (const char* c = part.text; *c != 0; ++c) keys.push_back(pc::keys::for_ascii(uint8_t(*c)));
  }
  return keys;
}

// Counts only bytes that start a UTF-8 character. In "│a" the three bytes of the bar count once,
// so 'a' is found at cell 1. The character sought must be a single-byte one; -1 means it is
// absent.
int cell_of(const std::string& utf8_row, char character) {
  int cell = 0;
  for (unsigned char byte : utf8_row) {
    if (byte == uint8_t(character)) return cell;
    if ((byte & 0xC0) != 0x80) ++cell;
  }
  return -1;
}

WidgetTest::WidgetTest(const pc::MachineConfig& config) : pc(config) {
  textui::menu_depth = 0;
  textui::ui_fail_request(0);
  previous_hook_ = textui::extended_key_hook;
  textui::extended_key_hook = consume_alt_d;
  repaint();
}

void WidgetTest::repaint() {
  textui::menu_depth = 0;
  // Letters in changing colours on every cell of every page.
  for (uint32_t offset = 0; offset < pc::memory_map::kTextPageBytes * pc::memory_map::kTextPages; offset += 2) {
    pc.machine.write_byte(pc::memory_map::kColourSegment, uint16_t(offset), uint8_t('a' + (offset / 2) % 26));
    // The attributes run 0x1E, 0x2D, 0x3C, 0x4B, 0x5A and repeat every 5 cells while the letters
    // repeat every 26. A letter and colour pair therefore returns only after 130 cells, and text
    // put back one row off is noticed.
    pc.machine.write_byte(pc::memory_map::kColourSegment, uint16_t(offset + 1),
                          uint8_t(0x1E + 0x0F * ((offset / 2) % 5)));
  }
  textui::cursor_set(cursor_row_, cursor_column_);
  // The baseline must be taken after the pattern is written, or every later comparison would fail.
  before_ = video();
  blocks_before_ = textui::ui_blocks_in_use();
}

WidgetTest::~WidgetTest() {
  textui::extended_key_hook = previous_hook_;
  textui::ui_fail_request(0);
  textui::menu_depth = 0;
}

// A long script comes in bursts of what the BIOS buffer takes in at once, each ended by
// a check that finds no key, as a person types them.
void WidgetTest::push(const std::vector<uint16_t>& keys) {
  // With 40 keys the pauses come after the 15th and the 30th, and the last 10 are followed by
  // none.
  int burst = 0;
  for (uint16_t key : keys) {
    pc.presenter.push_key(key);
    if (++burst == 15) {
      pc.presenter.pause(1);
      burst = 0;
    }
  }
}

// Copies one unbroken range from the mono segment to the end of the last colour page, so stray
// writes between the two areas are caught as well.
std::vector<uint8_t> WidgetTest::video() const {
  const auto memory = pc.machine.memory();
  const size_t start = pc::memory_map::linear(pc::memory_map::kMonoSegment, 0);
  const size_t end = pc::memory_map::linear(pc::memory_map::kColourSegment, 0) +
                     pc::memory_map::kTextPageBytes * pc::memory_map::kTextPages;
  return {memory.begin() + long(start), memory.begin() + long(end)};
}

void WidgetTest::expect_untouched() const {
  expect_screen_untouched();
  EXPECT_EQ(pc.cursor().row, cursor_row_);
  EXPECT_EQ(pc.cursor().column, cursor_column_);
}

void WidgetTest::expect_screen_untouched() const {
  EXPECT_TRUE(video() == before_) << "the screen under the widget changed";
  EXPECT_EQ(textui::ui_blocks_in_use(), blocks_before_) << "working memory leaked";
}

void WidgetTest::expect_open_box(int top, int left, const std::vector<std::string>& lines, int text_right) const {
  // Counts the columns from left to text_right + 1, both frame sides included: left 10 and
  // text_right 20 give 12. The row at top + 2 is expected in normal colours, so the box needs a
  // second line inside.
  const int width = text_right - left + 2;
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(pc.text(top + int(i), left, width), lines[i]) << "line " << i;
  EXPECT_EQ(pc.attribute(top + 1, left + 1), kHighlight);
  EXPECT_EQ(pc.attribute(top + 1, text_right), kHighlight);
  EXPECT_EQ(pc.attribute(top + 1, text_right + 1), kNormal);
  EXPECT_EQ(pc.attribute(top + 2, left + 1), kNormal);
  EXPECT_FALSE(pc.cursor().visible);
  EXPECT_EQ(textui::menu_depth, 1);
}

}  // namespace widget_testing
