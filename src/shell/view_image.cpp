#include "shell/view_image.h"

#include <algorithm>
#include <array>

#include "bgi/graphics.h"
#include "convert/codec_result.h"
#include "pcxkit/pcxkit.h"
#include "shell/conversion_state.h"
#include "shell/globals.h"
#include "shell/messages.h"

namespace shell {

namespace {

constexpr int kEscapeHintColumn = 120;
// The scroll hint's line below the other hints': 187 against 175 on the CGA screens.
constexpr int kScrollHintGap = 12;

// How an image is shown, chosen by the resolution its header names.
struct DisplayKind {
  int horizontal_resolution;
  int vertical_resolution;  // 0: any
  int kit_mode;
  int driver;
  int graphics_mode;
  int window_width;
  int window_height;
  // 5 lines below the row's full window, whatever the image's size: line 175 on the CGA
  // screens, and where the image cannot cover the hints in the taller modes.
  int hint_line;
  const bgi::DriverImage* driver_image;
};

const std::array<DisplayKind, 4> kDisplayKinds = {{
    {320, 0, pcxkit::kCga320Mode, bgi::kCga, bgi::kCgaC1, 320, 170, 175, &bgi::cga_driver},
    {640, 200, pcxkit::kCga640Mode, bgi::kCga, bgi::kCgaHi, 640, 170, 175, &bgi::cga_driver},
    {640, 350, pcxkit::kEga640Mode, bgi::kEga, bgi::kEgaHi, 640, 320, 325, &bgi::egavga_driver},
    {640, 480, pcxkit::kVga640Mode, bgi::kVga, bgi::kVgaHi, 640, 420, 425, &bgi::egavga_driver},
}};

// The first row that names the header's resolution, or null.
const DisplayKind* display_kind_of(const convert::PcxHeader& header) {
  const int horizontal = header.horizontal_resolution.value();
  const int vertical = header.vertical_resolution.value();
  for (const DisplayKind& kind : kDisplayKinds) {
    if (kind.horizontal_resolution == horizontal &&
        (kind.vertical_resolution == 0 || kind.vertical_resolution == vertical)) {
      return &kind;
    }
  }
  return nullptr;
}

}  // namespace

void view_image() {
  if (dialogue.convert_direction == Direction::pcx_to_drawing &&
      pcxkit::pcxkit_read_header(names.input_name, &conversion.pcx_header) != pcxkit::kOk) {
    show_message(convert::message::kUnableToDisplay, nullptr);
    return;
  }
  pcxkit::VideoAdapters adapters;
  if (pcxkit::pcxkit_detect_video(&adapters) != pcxkit::kOk) {
    show_message(convert::message::kUnableToDisplay, nullptr);
    return;
  }
  const DisplayKind* kind = display_kind_of(conversion.pcx_header);
  if (kind == nullptr) {
    show_message(convert::message::kUnableToDisplay, nullptr);
    return;
  }
  pcxkit::pcxkit_set_mode(kind->kit_mode);
  const int window_width = std::min<int>(kind->window_width, conversion.page_width);
  const int window_height = std::min<int>(kind->window_height, conversion.page_height);
  if (bgi::registerbgidriver(kind->driver_image) < 0) {
    show_message(convert::message::kUnableToDisplay, nullptr);
    return;
  }
  int driver = kind->driver;
  int mode = kind->graphics_mode;
  bgi::initgraph(&driver, &mode, "");
  if (bgi::graphresult() != bgi::kOk) {
    bgi::closegraph();
    return;
  }
  bgi::settextstyle(bgi::kDefaultFont, bgi::kHorizontal, 1);
  bgi::outtextxy(0, kind->hint_line, names.input_name);
  bgi::outtextxy(kEscapeHintColumn, kind->hint_line, "Press ESC to continue...");
  if (conversion.page_width > window_width || conversion.page_height > window_height) {
    bgi::outtextxy(0, kind->hint_line + kScrollHintGap, "Press cursor keys, page keys to scroll");
  }
  // A buffer that cannot be drawn ends the view at once, as ESC would.
  pcxkit::pcxkit_view_buffer(conversion.image_buffer, conversion.page_width, conversion.page_height, 0, 0,
                             window_width - 1, window_height - 1, 0);
  bgi::closegraph();
}

}  // namespace shell
