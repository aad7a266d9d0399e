// What a host presenter implements: the machine's only way to reach a screen, a keyboard
// and a speaker. src/pc/ declares it and never includes an implementation.
#pragma once
#include <cstdint>
#include <optional>

namespace pc {

class Machine;

// What the host's mouse did, on the text cell where it happened: a button pressed or released,
// the pointer moved, the wheel turned.
struct MouseEvent {
  enum class Action : uint8_t { press, release, move, wheel };
  static constexpr uint8_t kEveryButton = 0xFF;  // a release that names no button

  Action action = Action::move;
  uint8_t button = 0;       // press, release: 0 left, 1 right, 2 middle, as the mouse driver counts
  int8_t wheel = 0;         // wheel: notches, positive towards the user (down)
  uint8_t shift_flags = 0;  // Shift, Ctrl and Alt held, as the BIOS keyboard flags hold them
  uint16_t column = 0;
  uint16_t row = 0;
  bool operator==(const MouseEvent&) const = default;
};

class Presenter {
 public:
  virtual ~Presenter() = default;

  // The program waits for input: show what video memory holds now.
  virtual void present(const Machine& machine) = 0;
  // The program is busy and video memory changed since it was last shown: show it as a
  // PC's display would, at once, without waiting for anything (not for a larger window).
  virtual void present_busy(const Machine& machine) { present(machine); }
  // One key as a BIOS word (scan code << 8 | character), or none within wait_ms; none at
  // once when a mouse event came in instead.
  virtual std::optional<uint16_t> read_key(const Machine& machine, int wait_ms) = 0;
  // The mouse events that came in with the input read_key read, oldest first; no more are
  // read here. None from a presenter without a mouse.
  virtual std::optional<MouseEvent> read_mouse() { return std::nullopt; }
  // The speaker's gate opened (frequency in Hz, 0 for a silent gate) or closed.
  virtual void speaker(bool on, uint32_t frequency_hz) = 0;
  // BIOS teletype saw a character (already written to video memory); BEL sounds here.
  virtual void teletype(const Machine& machine, uint8_t character) = 0;
  // The BIOS set a video mode (text or graphics).
  virtual void video_mode_set(const Machine& machine, uint8_t mode) = 0;
  // The program ends and writes its closing text to standard output next: give the
  // display back to the host with its screen cleared, so the text starts at the top left.
  virtual void release_display_cleared() {}
};

}  // namespace pc
