// Key codes: positive a character, negative minus a BIOS scan code, -3 Ctrl-C, 0 no key.
#pragma once
#include <cstdint>

namespace textui {

constexpr int16_t kKeyF1 = -59;
constexpr int16_t kKeyF10 = -68;
constexpr int16_t kKeyHome = -71;
constexpr int16_t kKeyUp = -72;
constexpr int16_t kKeyPageUp = -73;
constexpr int16_t kKeyLeft = -75;
constexpr int16_t kKeyRight = -77;
constexpr int16_t kKeyEnd = -79;
constexpr int16_t kKeyDown = -80;
constexpr int16_t kKeyPageDown = -81;
constexpr int16_t kKeyInsert = -82;
constexpr int16_t kKeyDelete = -83;
constexpr int16_t kKeyShiftTab = -15;
constexpr int16_t kKeyAltD = -32;
constexpr int16_t kKeyCtrlC = -3;
constexpr int16_t kKeyEnter = 13;
constexpr int16_t kKeyEscape = 27;
constexpr int16_t kKeyTab = 9;
constexpr int16_t kKeyBackspace = 8;

using KeyHook = void (*)(int16_t& code);

// Hooks: idle while waiting, F1-F10 one each, every other extended key to the application.
extern void (*idle_hook)();
extern KeyHook function_key_hook[10];
extern KeyHook extended_key_hook;

int key_waiting();
int key_get(int16_t& code);
int16_t key_read();
void key_flush();
int key_poll(int16_t& code);
int key_read_echo(int16_t& code);
int key_flush_read_echo(int16_t& code);
int key_flush_read(int16_t& code);

}  // namespace textui
