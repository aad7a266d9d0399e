/*
 * Feeds the machine a scripted keyboard and mouse and records what it shows and sounds. Keys,
 * pauses and mouse markers share one queue, so they arrive in the order they were pushed, one
 * entry for each poll of read_key(). A mouse marker releases its burst of events to read_mouse().
 * The functions at the end turn a captured graphics screen into strings and texts that tests can
 * compare.
 */
#include "headless_presenter.h"

#include "host_base/cp437.h"
#include "host_base/key_words.h"

namespace pc::host {

void HeadlessPresenter::push_keys(std::initializer_list<uint16_t> words) {
  for (uint16_t word : words) push_key(word);
}

void HeadlessPresenter::type(std::string_view text) {
  // The unsigned type keeps characters from 128 up from turning negative.
  for (unsigned char c : text) push_key(keys::for_ascii(c));
}

void HeadlessPresenter::pause(int polls) {
  for (int i = 0; i < polls; ++i) script_.push_back(kPause);
}

size_t HeadlessPresenter::keys_left() const {
  size_t count = 0;
  for (uint32_t entry : script_) count += entry != kPause && entry != kMouse;
  return count;
}

// Bursts and markers are queued in pairs; read_key() relies on that when it takes the front burst
// for a marker.
void HeadlessPresenter::push_mouse_burst(std::vector<MouseEvent> events) {
  mice_.push_back(std::move(events));
  script_.push_back(kMouse);
}

size_t HeadlessPresenter::mouse_events_left() const {
  // Counts released events not yet read as well as bursts still waiting for their marker.
  size_t count = taken_mice_.size();
  for (const auto& burst : mice_) count += burst.size();
  return count;
}

void HeadlessPresenter::click(int row, int column, uint8_t button, bool release) {
  MouseEvent event{MouseEvent::Action::press, button, 0, 0, uint16_t(column), uint16_t(row)};
  push_mouse(event);
  if (!release) return;
  event.action = MouseEvent::Action::release;
  push_mouse(event);
}

void HeadlessPresenter::turn_wheel(int row, int column, int notches, uint8_t shift_flags) {
  push_mouse({MouseEvent::Action::wheel, 0, int8_t(notches), shift_flags, uint16_t(column), uint16_t(row)});
}

// Recorded modes, frames and the count of presents are kept.
void HeadlessPresenter::clear_log() {
  tones_.clear();
  bells_ = 0;
}

void HeadlessPresenter::present(const Machine& machine) {
  ++presents_;
  if (!keep_frames_ || !machine.graphics_mode()) return;
  const GraphicsScreen& screen = machine.graphics();
  // A screen presented again unchanged has the same version and is not stored twice, so the number
  // of frames is the number of different pictures in a row.
  if (frames_.empty() || frames_.back().version != screen.version) frames_.push_back(screen);
}

std::optional<uint16_t> HeadlessPresenter::read_key(const Machine&, int) {
  if (script_.empty()) {
    // A program that keeps polling after the script has run out would hang the test, so a long
    // enough run of empty polls ends it with an exception. Any entry read restarts the count.
    if (++empty_polls_ >= kStarvedPolls) {
      empty_polls_ = 0;
      throw ScriptExhausted();
    }
    return std::nullopt;
  }
  empty_polls_ = 0;
  const uint32_t entry = script_.front();
  script_.pop_front();
  if (entry == kPause) return std::nullopt;
  if (entry == kMouse) {
    // The poll that meets a marker reports no key; the events wait for read_mouse().
    taken_mice_.insert(taken_mice_.end(), mice_.front().begin(), mice_.front().end());
    mice_.pop_front();
    return std::nullopt;
  }
  return uint16_t(entry);
}

std::optional<MouseEvent> HeadlessPresenter::read_mouse() {
  if (taken_mice_.empty()) return std::nullopt;
  const MouseEvent event = taken_mice_.front();
  taken_mice_.pop_front();
  return event;
}

void HeadlessPresenter::speaker(bool on, uint32_t frequency_hz) {
  if (on) tones_.push_back(frequency_hz);
}

void HeadlessPresenter::teletype(const Machine&, uint8_t character) {
  if (character == '\a') ++bells_;
}

void HeadlessPresenter::video_mode_set(const Machine&, uint8_t mode) { modes_.push_back(mode); }

std::vector<std::string> graphics_rows(const GraphicsScreen& screen, int left, int top, int width, int height) {
  static constexpr char kSymbols[] = ".123456789ABCDEF";
  std::vector<std::string> rows;
  for (int y = top; y < top + height; ++y) {
    std::string row;
    for (int x = left; x < left + width; ++x) {
      // A space marks a position outside the screen, distinct from the dot of colour 0. Indices
      // from 16 up share '#'.
      if (!screen.contains(x, y)) {
        row += ' ';
      } else {
        const uint8_t index = screen.at(x, y);
        row += index < 16 ? kSymbols[index] : '#';
      }
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

uint32_t graphics_colour(const GraphicsScreen& screen, int x, int y) {
  // Outside the screen the result is 0, which a black pixel may give too.
  return screen.contains(x, y) ? screen.palette[screen.at(x, y)] : 0;
}

std::ostream& operator<<(std::ostream& out, const ShownText& text) {
  return out << "(" << text.x << "," << text.y << ") \"" << text.text << "\" colour " << int(text.colour);
}

// The texts are converted from code page 437 to UTF-8, so they compare equal to ordinary string
// literals.
std::vector<ShownText> graphics_texts(const GraphicsScreen& screen) {
  std::vector<ShownText> texts;
  for (const GraphicsText& text : screen.texts)
    texts.push_back({text.x, text.y, cp437_to_utf8(text.text), text.colour});
  return texts;
}

}  // namespace pc::host
