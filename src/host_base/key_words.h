// Keys as the BIOS keyboard service delivers them: scan code << 8 | character.
#pragma once
#include <cstdint>
#include <optional>

namespace pc::keys {

constexpr uint16_t word(uint8_t scan, uint8_t character) { return uint16_t((scan << 8) | character); }

constexpr uint16_t kEnter = 0x1C0D;
constexpr uint16_t kEscape = 0x011B;
constexpr uint16_t kTab = 0x0F09;
constexpr uint16_t kBackspace = 0x0E08;
constexpr uint16_t kSpace = 0x3920;
constexpr uint16_t kCtrlC = 0x2E03;
constexpr uint16_t kCtrlBreak = 0x0000;
constexpr uint16_t kShiftTab = 0x0F00;
constexpr uint16_t kUp = 0x4800;
constexpr uint16_t kDown = 0x5000;
constexpr uint16_t kLeft = 0x4B00;
constexpr uint16_t kRight = 0x4D00;
constexpr uint16_t kHome = 0x4700;
constexpr uint16_t kEnd = 0x4F00;
constexpr uint16_t kPageUp = 0x4900;
constexpr uint16_t kPageDown = 0x5100;
constexpr uint16_t kInsert = 0x5200;
constexpr uint16_t kDelete = 0x5300;
constexpr uint16_t kCtrlLeft = 0x7300;
constexpr uint16_t kCtrlRight = 0x7400;
constexpr uint16_t kCtrlHome = 0x7700;
constexpr uint16_t kCtrlEnd = 0x7500;
constexpr uint16_t kCtrlPageUp = 0x8400;
constexpr uint16_t kCtrlPageDown = 0x7600;
constexpr uint16_t kKeypadPlus = 0x4E2B;
constexpr uint16_t kKeypadMinus = 0x4A2D;
constexpr uint16_t function_key(int n) { return uint16_t((0x3A + n) << 8); }  // F1..F10

// The word a US keyboard gives for an ASCII character (Ctrl letters included).
uint16_t for_ascii(uint8_t character);
// Alt with a letter or digit: character 0 and the key's scan code; none for others.
std::optional<uint16_t> for_alt(uint8_t character);
// A character above 127 typed as Alt + keypad digits: scan code 0.
constexpr uint16_t for_high_character(uint8_t character) { return character; }

}  // namespace pc::keys
