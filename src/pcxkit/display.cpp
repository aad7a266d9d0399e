// The toolkit's display operations: adapter detection, the display mode, and the scrolling
// view that draws an image buffer into the graphics screen.
#include <algorithm>
#include <array>
#include <deque>
#include <span>

#include "host_base/key_words.h"
#include "pc/bios/video_modes.h"
#include "pcxkit/kit_state.h"
#include "pcxkit/pcxkit.h"

namespace pcxkit {

namespace {

constexpr uint8_t kVideo = 0x10;
constexpr uint8_t kEquipment = 0x11;
constexpr uint8_t kKeyboard = 0x16;
constexpr uint8_t kMouse = 0x33;
constexpr uint16_t kRightButton = 1;
constexpr uint16_t kWheel = 0xFFFF;
constexpr uint8_t kShiftKeys = 0x03;
// More turns than this between two looks at the wheel scroll no further than this many would.
constexpr int kMostNotches = 64;

// An image buffer's picture as the view reads it.
struct Image {
  // Starts after the 128 header bytes and views machine memory, so it is good only while the
  // buffer stays allocated.
  std::span<const uint8_t> lines;
  int width = 0;
  int height = 0;
  int bits_per_pixel = 1;
  int bytes_per_line = 0;

  // The leftmost pixel sits in a byte's highest bits. At 2 bits per pixel, x = 5 lies in byte 1
  // and is shifted down by 6 - 2 * 1 = 4. The caller keeps x and y inside the image.
  uint8_t pixel(int x, int y) const {
    const uint8_t byte = lines[size_t(y) * size_t(bytes_per_line) + size_t(x * bits_per_pixel / 8)];
    if (bits_per_pixel == 1) return uint8_t((byte >> (7 - (x & 7))) & 1);
    return uint8_t((byte >> (6 - 2 * (x & 3))) & 3);
  }
};

// In screen pixels; window_on turns inclusive edges into these sizes.
struct Window {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// Takes one code of the BIOS display combination. The monochrome flag is written for unknown codes
// too, so the caller's field never keeps an old value.
int16_t adapter_of_display_code(uint8_t code, int16_t& monochrome) {
  monochrome = (code == 0x01 || code == 0x05 || code == 0x07 || code == 0x0B) ? 1 : 0;
  switch (code) {
    case 0x01: return kMda;
    case 0x02: return kCga;
    case 0x04:
    case 0x05: return kEga;
    case 0x07:
    case 0x08: return kVga;
    case 0x0A:
    case 0x0B:
    case 0x0C: return kMcga;
    default: return kNoAdapter;
  }
}

// The buffer holds a one-plane image of 1 or 2 bits per pixel at least width x height.
bool image_in(pc::Machine& machine, pc::dos::FarPointer buffer, int width, int height, Image& image) {
  const auto size = kit_state(machine).buffer_bytes.find(buffer.segment);
  if (size == kit_state(machine).buffer_bytes.end() || buffer.offset != 0) return false;
  if (width < 1 || height < 1) return false;
  std::span<uint8_t> head = machine.far_span(buffer.segment, 0, convert::kPcxHeaderBytes);
  if (head.size() != convert::kPcxHeaderBytes) return false;
  const convert::PcxHeader header = convert::pcx_header_from_bytes(head.first<convert::kPcxHeaderBytes>());
  const int bits = header.bits_per_pixel;
  const int bytes_per_line = header.bytes_per_line.value();
  if (header.manufacturer != convert::kPcxManufacturer || header.colour_planes != 1) return false;
  if ((bits != 1 && bits != 2) || int64_t(bytes_per_line) * 8 < int64_t(width) * bits) return false;
  const uint64_t bytes = uint64_t(bytes_per_line) * uint64_t(height);
  if (bytes > size->second - convert::kPcxHeaderBytes) return false;
  image.lines = machine.far_span(buffer.segment, uint16_t(convert::kPcxHeaderBytes), uint32_t(bytes));
  if (image.lines.size() != bytes) return false;
  image.width = width;
  image.height = height;
  image.bits_per_pixel = bits;
  image.bytes_per_line = bytes_per_line;
  return true;
}

// Edges are inclusive, so 0, 0, 319, 199 gives a window of 320 x 200 and a right edge of 320 is
// refused on such a screen.
bool window_on(const pc::Machine& machine, int left, int top, int right, int bottom, Window& window) {
  const pc::GraphicsScreen& screen = machine.graphics();
  if (!machine.graphics_mode() || left < 0 || top < 0 || right < left || bottom < top) return false;
  if (right >= screen.width || bottom >= screen.height) return false;
  window = {left, top, right - left + 1, bottom - top + 1};
  return true;
}

// Squared distance over the three 8-bit channels. It is only compared with other distances, so no
// root is taken; the largest sum, 3 * 255 * 255, fits easily.
uint32_t distance(uint32_t a, uint32_t b) {
  uint32_t sum = 0;
  for (int shift = 0; shift <= 16; shift += 8) {
    const int d = int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF);
    sum += uint32_t(d * d);
  }
  return sum;
}

// The screen's palette index for each pixel value: the colours a user of the adapter saw,
// four on the CGA 320x200 screen and black and white on the others, matched to the
// nearest colour the mode in force shows.
std::array<uint8_t, 4> pixel_colours(int display_mode, int bits_per_pixel, const pc::GraphicsScreen& screen) {
  std::array<uint32_t, 4> wanted = {0x000000, 0xFFFFFF, 0xFFFFFF, 0xFFFFFF};
  if (display_mode == kCga320Mode && bits_per_pixel == 2) wanted = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  // Only entries the mode can show are candidates, and never more than the palette holds.
  const int shown = std::min<int>(pc::bios::video_mode(screen.mode).colours, int(screen.palette.size()));
  std::array<uint8_t, 4> indices{};
  for (size_t value = 0; value < wanted.size(); ++value) {
    int best = 0;
    for (int index = 1; index < shown; ++index) {
      // The strict comparison lets the lowest index win when two entries are equally near.
      if (distance(screen.palette[size_t(index)], wanted[value]) <
          distance(screen.palette[size_t(best)], wanted[value]))
        best = index;
    }
    indices[value] = uint8_t(best);
  }
  return indices;
}

// The window shows the image from the view's corner on; past the image's edge it is blank.
void draw(pc::GraphicsScreen& screen, const Image& image, const Window& window, const ViewState& view,
          const std::array<uint8_t, 4>& colours) {
  // move_view keeps the view's corner at zero or above, so only the right and bottom edges of the
  // image need a test. Beyond them the colour of pixel value 0 is used.
  for (int y = 0; y < window.height; ++y) {
    const int line = view.line + y;
    uint8_t* row = &screen.at(window.left, window.top + y);
    for (int x = 0; x < window.width; ++x) {
      const int column = view.column + x;
      row[x] = column < image.width && line < image.height ? colours[image.pixel(column, line)] : colours[0];
    }
  }
  screen.cover(window.left, window.top, window.left + window.width - 1, window.top + window.height - 1);
  screen.touch();
}

pc::Cpu raise(pc::Machine& machine, uint8_t interrupt, uint16_t ax, uint16_t bx = 0) {
  pc::Cpu cpu;
  cpu.ax = ax;
  cpu.bx = bx;
  machine.raise(interrupt, cpu);
  return cpu;
}

// The view's wait, on the keyboard and the mouse driver as the toolkit polled them: a notch
// of the wheel is Up or Down, with Shift held Left or Right; the right button is ESC. What
// the mouse did before the image was shown is not for it.
class ViewInput {
 public:
  explicit ViewInput(pc::Machine& machine) : machine_(machine) {
    raise(machine_, kMouse, 0x0011);
    raise(machine_, kMouse, 0x0005, kRightButton);
    raise(machine_, kMouse, 0x0005, kWheel);
  }

  uint16_t next_key() {
    for (;;) {
      if (!mouse_keys_.empty()) {
        const uint16_t key = mouse_keys_.front();
        mouse_keys_.pop_front();
        return key;
      }
      if (!raise(machine_, kKeyboard, 0x0100).zero) return raise(machine_, kKeyboard, 0x0000).ax;
      ask_mouse();
    }
  }

 private:
  void ask_mouse() {
    if (raise(machine_, kMouse, 0x0005, kRightButton).bx != 0) mouse_keys_.push_back(pc::keys::kEscape);
    const auto notches = int16_t(raise(machine_, kMouse, 0x0005, kWheel).bx);
    if (notches == 0) return;
    const bool shift = (raise(machine_, kKeyboard, 0x0200).al() & kShiftKeys) != 0;
    const uint16_t key =
        shift ? (notches > 0 ? pc::keys::kRight : pc::keys::kLeft) : (notches > 0 ? pc::keys::kDown : pc::keys::kUp);
    mouse_keys_.insert(mouse_keys_.end(), size_t(std::min(notches > 0 ? notches : -notches, kMostNotches)), key);
  }

  pc::Machine& machine_;
  std::deque<uint16_t> mouse_keys_;
};

void place(ViewState& view, int line, int column) {
  view.line = line;
  view.column = column;
}

// Moves the view for one key of the scrolling table; other keys leave it.
void move_view(ViewState& view, uint16_t key, const Window& window, int last_column, int last_line) {
  const uint8_t character = uint8_t(key & 0xFF);
  if (character == '+') {
    // Plus and minus change the steps, not the position. Column steps run from 8 to 256 by
    // doubling, and line steps follow at four times that, 32 to 1024.
    if (view.column_step < 256) view = {view.column, view.line, view.column_step * 2, view.line_step * 2};
    return;
  }
  if (character == '-') {
    if (view.column_step > 8) view = {view.column, view.line, view.column_step / 2, view.line_step / 2};
    return;
  }
  // Keys without a character carry 0 or 0xE0 in the low byte. Any other value is a typed
  // character, such as a keypad digit that shares its scan code with an arrow, and must not
  // scroll.
  if (character != 0 && character != 0xE0) return;
  switch (key >> 8) {
    case pc::keys::kLeft >> 8: view.column -= view.column_step; break;
    case pc::keys::kRight >> 8: view.column += view.column_step; break;
    case pc::keys::kUp >> 8: view.line -= view.line_step; break;
    case pc::keys::kDown >> 8: view.line += view.line_step; break;
    case pc::keys::kPageUp >> 8: view.line -= window.height; break;
    case pc::keys::kPageDown >> 8: view.line += window.height; break;
    case pc::keys::kCtrlLeft >> 8: view.column -= window.width; break;
    case pc::keys::kCtrlRight >> 8: view.column += window.width; break;
    case pc::keys::kHome >> 8: view.column = 0; break;
    case pc::keys::kEnd >> 8: view.column = last_column; break;
    case pc::keys::kCtrlHome >> 8: place(view, 0, 0); break;
    case pc::keys::kCtrlEnd >> 8: place(view, last_line, 0); break;
    case pc::keys::kCtrlPageUp >> 8: place(view, 0, last_column); break;
    case pc::keys::kCtrlPageDown >> 8: place(view, last_line, last_column); break;
    default: break;
  }
  // The cases above may overshoot either way; this one place brings the view back. With
  // last_column 320, a step right from 300 by 32 stops at 320. Both limits must be zero or more
  // for the clamp to be valid.
  view.column = std::clamp(view.column, 0, last_column);
  view.line = std::clamp(view.line, 0, last_line);
}

}  // namespace

int16_t pcxkit_detect_video(VideoAdapters* adapters) {
  if (adapters == nullptr) return kBadArgument;
  pc::Machine& machine = pc::current();
  pc::Cpu cpu;
  cpu.ax = 0x1A00;  // read display combination
  machine.raise(kVideo, cpu);
  // The service confirms that it exists by returning its own number in AL. BL then describes the
  // active display and BH the alternate one.
  if (cpu.al() == 0x1A) {
    adapters->primary = adapter_of_display_code(cpu.bl(), adapters->primary_monochrome);
    adapters->secondary = adapter_of_display_code(cpu.bh(), adapters->secondary_monochrome);
    return kOk;
  }
  // A BIOS without the service: the equipment word tells a monochrome adapter from a CGA.
  pc::Cpu equipment;
  machine.raise(kEquipment, equipment);
  // Bits 4 and 5 of the equipment word give the initial video mode; both set means monochrome.
  const bool monochrome = (equipment.ax & 0x30) == 0x30;
  *adapters = VideoAdapters{monochrome ? kMda : kCga, int16_t(monochrome ? 1 : 0), kNoAdapter, 0};
  return kOk;
}

// Only records the number for pcxkit_view_buffer, which refuses to draw while it is still -1. A
// refused mode leaves the earlier one in force.
int16_t pcxkit_set_mode(int mode) {
  if (mode < 0 || mode > kLastDisplayMode) return kBadArgument;
  kit_state(pc::current()).display_mode = mode;
  return kOk;
}

int16_t pcxkit_view_buffer(pc::dos::FarPointer buffer, int width, int height, int left, int top, int right, int bottom,
                           int /*reserved*/) {
  pc::Machine& machine = pc::current();
  KitState& kit = kit_state(machine);
  Image image;
  Window window;
  if (kit.display_mode < 0 || !image_in(machine, buffer, width, height, image) ||
      !window_on(machine, left, top, right, bottom, window)) {
    return kBadArgument;
  }
  pc::GraphicsScreen& screen = machine.graphics();
  const auto colours = pixel_colours(kit.display_mode, image.bits_per_pixel, screen);
  const int last_column = std::max(0, image.width - window.width);
  const int last_line = std::max(0, image.height - window.height);
  kit.view = ViewState{};
  draw(screen, image, window, kit.view, colours);
  ViewInput input(machine);
  for (;;) {
    const uint16_t key = input.next_key();
    if ((key & 0xFF) == 27) return kOk;
    const ViewState before = kit.view;
    move_view(kit.view, key, window, last_column, last_line);
    if (kit.view != before) draw(screen, image, window, kit.view, colours);
  }
}

}  // namespace pcxkit
