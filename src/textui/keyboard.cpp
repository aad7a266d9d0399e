// Keys through the BIOS keyboard service, with hooks for extended keys and a filter
// that refuses control and high characters with the error beep.
#include "textui/keyboard.h"

#include <cctype>

#include "pc/machine.h"
#include "textui/int_call.h"
#include "textui/mouse.h"
#include "textui/screen.h"

namespace textui {

namespace {

void no_idle_work() {}
void leave_key(int16_t&) {}

RegBlock keyboard_call(int ah) {
  RegBlock in{};
  in.ah = uint16_t(ah);
  RegBlock out{};
  int_call(0x16, in, out);
  return out;
}

bool accepted_character(int code) {
  if (code == kKeyBackspace || code == kKeyEnter || code == kKeyEscape) return true;
  if (code < 0 || code > 127) return false;
  return std::isalpha(code) || std::isdigit(code) || std::ispunct(code) || std::isspace(code);
}

}  // namespace

void (*idle_hook)() = no_idle_work;
KeyHook function_key_hook[10] = {leave_key, leave_key, leave_key, leave_key, leave_key,
                                 leave_key, leave_key, leave_key, leave_key, leave_key};
KeyHook extended_key_hook = leave_key;

// int 0x16 AH=01h: the zero flag is clear when a key waits.
int key_waiting() {
  keyboard_call(0x01);
  return pc::current().cpu().zero ? 0 : 1;
}

// int 0x16 AH=00h: AL character, AH scan code.
int key_get(int16_t& code) {
  const RegBlock out = keyboard_call(0x00);
  if (out.al != 0) {
    code = int16_t(out.al);
    return out.al == 3 ? 1 : 0;  // Ctrl-C counts as extended, like Ctrl-2
  }
  code = int16_t(out.ah == 0 ? 3 : out.ah);  // Ctrl-Break comes as two zero bytes
  return 1;
}

int16_t key_read() {
  // The keys a click or a turn of the wheel stands for are sorted already: no hook, no
  // filter; the rest of those one event stood for come before anything typed after it.
  int16_t code = 0;
  if (mouse_key_pending(code)) return code;
  while (key_waiting() == 0) {
    if (idle_hook != nullptr) idle_hook();
    if (mouse_key(code)) return code;
  }
  if (key_get(code) != 0) {
    code = int16_t(-code);
    KeyHook hook = code <= kKeyF1 && code >= kKeyF10 ? function_key_hook[kKeyF1 - code] : extended_key_hook;
    if (hook != nullptr) hook(code);
    return code;
  }
  if (accepted_character(code)) return code;
  beep_error();
  return 0;
}

void key_flush() {
  int16_t code = 0;
  // A check that found a mouse event instead of a key is no end: keys may follow it.
  mouse_flush();
  do {
    while (key_waiting() != 0) key_get(code);
  } while (mouse_flush());
}

int key_poll(int16_t& code) {
  if (idle_hook != nullptr) idle_hook();
  if (key_waiting() == 0) return -1;
  code = key_read();
  if (code < 0) {
    code = int16_t(-code);
    return 1;
  }
  return 0;
}

int key_read_echo(int16_t& code) {
  code = key_read();
  if (code < 0) return 1;
  // A refused key (0) is no character, so nothing is echoed for it.
  if (code > 0) teletype(code, 0);
  return 0;
}

int key_flush_read_echo(int16_t& code) {
  key_flush();
  return key_read_echo(code);
}

int key_flush_read(int16_t& code) {
  key_flush();
  code = key_read();
  return code < 0 ? 1 : 0;
}

}  // namespace textui
