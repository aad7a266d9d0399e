// The PCX toolkit's operations over the emulated PC: image buffers are DOS memory blocks of
// conventional memory, files are DOS names opened through int 0x21, and the display
// operations draw image buffers into the machine's graphics screen and scroll them on the
// keys the BIOS keyboard delivers.
#pragma once
#include <cstdint>
#include <span>

#include "convert/pcx_format.h"
#include "pc/dos/client.h"

namespace pcxkit {

constexpr int kConventionalMemory = 1;
// Statuses: 0 for success, negative for failure, as the toolkit reports them.
constexpr int16_t kOk = 0;
constexpr int16_t kBadArgument = -1;
constexpr int16_t kNoMemory = -2;
constexpr int16_t kFileError = -3;
constexpr int16_t kNotPcx = -4;
constexpr int16_t kFormatError = -5;

// Bytes of a buffer for an image width bits (pixels x bits per pixel) wide: 128 + lines.
int32_t pcxkit_buffer_size(int mode, int width, int height);
// The largest free block of the kind, in bytes.
int32_t pcxkit_free_memory(int kind);
int16_t pcxkit_alloc_buffer(int kind, pc::dos::FarPointer* address, int mode, int width, int height);
int16_t pcxkit_free_buffer(pc::dos::FarPointer address);
// Copies header into destination if it is a PCX header (first byte 10).
int16_t pcxkit_put_header(std::span<uint8_t, convert::kPcxHeaderBytes> destination, const convert::PcxHeader& header);
// The first 128 bytes of the DOS file name; an error for a file shorter or not PCX.
int16_t pcxkit_read_header(const char* name, convert::PcxHeader* header);
// Decodes the whole file into buffer (allocated by pcxkit_alloc_buffer): header, then every pixel
// line of bytes per line x planes bytes. Never writes past the buffer: an image larger than the
// buffer is an error; runs may cross line ends; bytes after the image are ignored.
int16_t pcxkit_load_file(const char* name, pc::dos::FarPointer buffer);

// Display adapters as pcxkit_detect_video reports them.
enum AdapterKind : int16_t { kNoAdapter = 0, kMda = 1, kCga = 2, kEga = 3, kMcga = 4, kVga = 5 };
struct VideoAdapters {
  int16_t primary = kNoAdapter;
  int16_t primary_monochrome = 0;  // 1 when its display shows no colour
  int16_t secondary = kNoAdapter;
  int16_t secondary_monochrome = 0;
};
// The adapters the BIOS reports.
int16_t pcxkit_detect_video(VideoAdapters* adapters);

// Display modes: how an image buffer is drawn. The ones the viewer sets:
constexpr int kCga320Mode = 0;  // CGA 320x200, four colours: black, cyan, magenta, white
constexpr int kCga640Mode = 1;  // CGA 640x200, two colours
constexpr int kEga640Mode = 5;  // EGA 640x350
constexpr int kVga640Mode = 6;  // VGA 640x480, two colours
constexpr int kLastDisplayMode = 21;
// Chooses the display mode of the views that follow; the graphics mode itself is set by
// whoever switches the adapter.
int16_t pcxkit_set_mode(int mode);

// Draws the buffer of a 1- or 2-bit image width x height pixels into the screen window
// (edges included) of the graphics mode in force, its top-left part first, and scrolls it on
// the keys until ESC, which returns 0. Non-zero, with nothing drawn, when no display mode was
// set, no graphics mode is in force, the window is off the screen, or the buffer is not one
// handed out or does not hold such an image. `reserved` is not used.
int16_t pcxkit_view_buffer(pc::dos::FarPointer buffer, int width, int height, int left, int top, int right, int bottom,
                           int reserved);

}  // namespace pcxkit
