// The graphics-library calls the viewer makes, over the emulated PC: drivers linked into the
// program are registered, a graphics mode is switched on and off through the BIOS, and text
// is drawn in the 8x8 font into the machine's graphics screen and kept in its list of texts.
// Numbers of drivers, modes, fonts and results are the library's own.
#pragma once
#include <cstdint>

namespace bgi {

// Drivers.
constexpr int kDetect = 0;
constexpr int kCga = 1;
constexpr int kEga = 3;
constexpr int kVga = 9;
// Modes of each driver.
constexpr int kCgaC0 = 0;   // 320x200, light green, light red, yellow
constexpr int kCgaC1 = 1;   // 320x200, light cyan, light magenta, white
constexpr int kCgaC2 = 2;   // 320x200, green, red, brown
constexpr int kCgaC3 = 3;   // 320x200, cyan, magenta, light grey
constexpr int kCgaHi = 4;   // 640x200, two colours
constexpr int kEgaLo = 0;   // 640x200, 16 colours
constexpr int kEgaHi = 1;   // 640x350, 16 colours
constexpr int kVgaLo = 0;   // 640x200
constexpr int kVgaMed = 1;  // 640x350
constexpr int kVgaHi = 2;   // 640x480
// Text.
constexpr int kDefaultFont = 0;  // the 8x8 bit-mapped font
constexpr int kHorizontal = 0;
constexpr int kVertical = 1;
constexpr int kLastStrokedFont = 10;
// Results.
constexpr int kOk = 0;
constexpr int kNoInitGraph = -1;
constexpr int kNotDetected = -2;
constexpr int kFileNotFound = -3;
constexpr int kInvalidDriver = -4;
constexpr int kFontNotFound = -8;
constexpr int kInvalidMode = -10;
constexpr int kError = -11;
constexpr int kInvalidFontNumber = -14;

// A driver image linked into the program; no driver file is ever read from disk.
struct DriverImage {
  uint32_t signature;
  int drivers[2];  // the driver numbers it serves; 0 ends the list
};
extern const DriverImage cga_driver;     // CGA
extern const DriverImage egavga_driver;  // EGA and VGA

// The first driver number the image serves, or kInvalidDriver for anything else.
int registerbgidriver(const DriverImage* image);
// Switches to the driver's mode when its image was registered, remembering the text mode in
// force. On failure *driver receives the error, which graphresult reports too. The driver
// path is not used.
void initgraph(int* driver, int* mode, const char* path);
// The result of the last call that reports one, then kOk until the next.
int graphresult();
// The default font in horizontal writing, size 1 (8x8 pixels) to 10; others are refused.
void settextstyle(int font, int direction, int size);
// Draws text with its top-left corner at (x, y) in the drawing colour (the mode's last), the
// background left as it is, clipped to the screen, and adds it to the screen's texts.
void outtextxy(int x, int y, const char* text);
// Back to the text mode in force before initgraph; nothing when no graphics mode is on.
void closegraph();

}  // namespace bgi
