// Offsets into the BIOS data area (segment 0x40), named once.
#pragma once
#include <cstdint>

namespace pc::bda {

constexpr uint16_t kSegment = 0x40;
constexpr uint16_t kEquipmentWord = 0x10;
constexpr uint16_t kMemorySizeKb = 0x13;
constexpr uint16_t kKeyboardFlags = 0x17;  // Shift 0x03, Ctrl 0x04, Alt 0x08, the locks above
constexpr uint16_t kVideoMode = 0x49;
constexpr uint16_t kColumns = 0x4A;
constexpr uint16_t kPageSize = 0x4C;
constexpr uint16_t kPageStart = 0x4E;
constexpr uint16_t kCursorPositions = 0x50;  // 8 words: low byte column, high byte row
constexpr uint16_t kCursorType = 0x60;       // word: low byte last line, high byte first line
constexpr uint16_t kActivePage = 0x62;
constexpr uint16_t kCrtPort = 0x63;
constexpr uint16_t kModeControl = 0x65;
constexpr uint16_t kCgaRegister = 0x66;  // the CGA colour register's last value
constexpr uint16_t kTickCounter = 0x6C;  // dword, 18.2 Hz
constexpr uint16_t kRowsMinusOne = 0x84;
constexpr uint16_t kEgaInfo = 0x87;

constexpr uint32_t linear(uint16_t offset) { return (uint32_t(kSegment) << 4) + offset; }

}  // namespace pc::bda
