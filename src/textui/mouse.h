// The mouse in the key wait: the int 0x33 driver asked on every turn of a wait, as DOS
// libraries did, and what it tells handed to the widget now waiting, which answers with the
// keys the event stands for; those keys then take the widget's own way for them.
#pragma once
#include <cstdint>
#include <deque>

namespace textui {

struct MouseEvent {
  enum class Kind { left_click, right_click, wheel };
  Kind kind = Kind::left_click;
  int row = 0;  // the text cell
  int column = 0;
  int clicks = 1;  // a click: 2 for the second of a double click
  int wheel = 0;   // the wheel: notches, positive towards the user
};

// The keys one event stands for, in order; read before anything typed after it.
class MouseKeys {
 public:
  static constexpr int kMost = 64;
  // `code` `times` times, as far as there is room.
  void add(int16_t code, int times = 1);
  bool take(int16_t& code);
  void clear() { first_ = count_ = 0; }

 private:
  int16_t codes_[kMost] = {};
  int first_ = 0;
  int count_ = 0;
};

// What the widget now waiting makes of a mouse event. A widget's run holds one for its length;
// the innermost gets the events, and the keys it answered with are its own: a widget it opens
// meanwhile never reads them. The right button is ESC everywhere, with a target or without.
// The second click of a double click goes only to the target the first one went to, so a
// double click that ends a widget with its first click leaves nothing for the next.
class MouseTarget {
 public:
  MouseTarget();
  virtual ~MouseTarget();
  MouseTarget(const MouseTarget&) = delete;
  MouseTarget& operator=(const MouseTarget&) = delete;

  // The keys a left click or a turn of the wheel stands for here; none leaves it unheeded.
  virtual void keys_for(const MouseEvent& event, MouseKeys& keys) = 0;

  // The innermost target, which the mouse's events go to; null while no widget waits.
  static MouseTarget* innermost();
  unsigned serial() const { return serial_; }
  MouseKeys& pending() { return pending_; }
  std::deque<MouseEvent>& waiting() { return waiting_; }

 private:
  MouseTarget* outer_;
  unsigned serial_;
  MouseKeys pending_;
  std::deque<MouseEvent> waiting_;  // told by the driver, not yet answered
};

// One turn of a key wait: the next key a mouse event stands for, asking the driver when none
// is pending; false when there is none.
bool mouse_key(int16_t& code);
// The next of the keys an event already stood for, without asking the driver.
bool mouse_key_pending(int16_t& code);

// Drops what the mouse did until now, as key_flush drops typed keys: the keys and events
// pending and everything the driver counted; whether the driver had counted anything.
bool mouse_flush();

// A left click anywhere stands for one key ("Press any key to continue..." takes a click).
class ClickAsKey final : public MouseTarget {
 public:
  explicit ClickAsKey(int16_t code) : code_(code) {}
  void keys_for(const MouseEvent& event, MouseKeys& keys) override;

 private:
  int16_t code_;
};

// Moves from one row of a column of entries to another as Up and Down would: the keys for
// `from` to `to`, none when they are the same.
void add_row_moves(MouseKeys& keys, int from, int to);

}  // namespace textui
