// The presenter for tests: keys from a script, a log of tones and bells, and readers of
// the graphics frames it was shown.
#pragma once
#include <cstdint>
#include <deque>
#include <exception>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "pc/machine.h"
#include "pc/presenter.h"

namespace pc::host {

// Thrown when a routine keeps waiting for a key after the script has run out: the one
// exception in the system, so that a test ends instead of hanging.
class ScriptExhausted : public std::exception {
 public:
  const char* what() const noexcept override { return "the key script ran out while the program waited for a key"; }
};

class HeadlessPresenter final : public Presenter {
 public:
  // Keys as BIOS words.
  void push_key(uint16_t bios_word) { script_.push_back(bios_word); }
  void push_keys(std::initializer_list<uint16_t> words);
  // ASCII text typed key by key (with the scan codes of a US keyboard).
  void type(std::string_view text);
  // Nothing arrives for the next `polls` checks of the keyboard.
  void pause(int polls);
  size_t keys_left() const;

  // A mouse event, in its place among the keys: the check of the keyboard that meets it
  // finds no key, and the machine takes it with read_mouse.
  void push_mouse(const MouseEvent& event) { push_mouse_burst({event}); }
  // Events that all came in at once, as one read of the terminal can bring many.
  void push_mouse_burst(std::vector<MouseEvent> events);
  // A button (0 left, 1 right, 2 middle) pressed, and released unless `release` is false.
  void click(int row, int column, uint8_t button = 0, bool release = true);
  // The wheel turned by `notches` (positive towards the user), with BIOS shift flags held.
  void turn_wheel(int row, int column, int notches, uint8_t shift_flags = 0);
  size_t mouse_events_left() const;

  // Tones the speaker sounded, by frequency; BEL characters through teletype.
  const std::vector<uint32_t>& tones() const { return tones_; }
  int bells() const { return bells_; }
  int beeps() const { return int(tones_.size()) + bells_; }
  void clear_log();
  int presents() const { return presents_; }
  const std::vector<uint8_t>& modes_set() const { return modes_; }
  int displays_released() const { return displays_released_; }
  // From now on every present() in a graphics mode whose screen moved since the last one
  // keeps a copy of it: the frames a person would have seen, in order.
  void keep_graphics_frames() { keep_frames_ = true; }
  const std::vector<GraphicsScreen>& graphics_frames() const { return frames_; }

  void present(const Machine& machine) override;
  std::optional<uint16_t> read_key(const Machine& machine, int wait_ms) override;
  std::optional<MouseEvent> read_mouse() override;
  void speaker(bool on, uint32_t frequency_hz) override;
  void teletype(const Machine& machine, uint8_t character) override;
  void video_mode_set(const Machine& machine, uint8_t mode) override;
  void release_display_cleared() override { ++displays_released_; }

  // How many empty checks in a row mean that the program waits for a key.
  static constexpr int kStarvedPolls = 10'000;

 private:
  static constexpr uint32_t kPause = 0x10000;
  static constexpr uint32_t kMouse = 0x10001;  // the next of mice_ comes here
  std::deque<uint32_t> script_;
  std::deque<std::vector<MouseEvent>> mice_;
  std::deque<MouseEvent> taken_mice_;  // met by a keyboard check, not yet read
  std::vector<uint32_t> tones_;
  std::vector<uint8_t> modes_;
  std::vector<GraphicsScreen> frames_;
  bool keep_frames_ = false;
  int bells_ = 0;
  int presents_ = 0;
  int displays_released_ = 0;
  int empty_polls_ = 0;
};

// A rectangle of a graphics screen, one character per pixel: '.' for palette index 0,
// 1-9 and A-F for the others up to 15, '#' above; ' ' outside the screen.
std::vector<std::string> graphics_rows(const GraphicsScreen& screen, int left, int top, int width, int height);
// The colour shown at a pixel (0xRRGGBB); black outside the screen.
uint32_t graphics_colour(const GraphicsScreen& screen, int x, int y);

struct ShownText {
  int x = 0;
  int y = 0;
  std::string text;  // UTF-8
  uint8_t colour = 0;
  bool operator==(const ShownText&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ShownText& text);
// The texts drawn on a graphics screen and still in sight, in drawing order.
std::vector<ShownText> graphics_texts(const GraphicsScreen& screen);

}  // namespace pc::host
