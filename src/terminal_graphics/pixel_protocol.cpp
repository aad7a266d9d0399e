/*
 * Picks the protocol object for a graphics kind, a function-local static that callers may hold but
 * never free, and the size limit for its images.
 */
#include "terminal_graphics/pixel_protocol.h"

#include "terminal_graphics/kitty_protocol.h"
#include "terminal_graphics/sixel_protocol.h"

namespace pc::host {

const PixelProtocol* pixel_protocol(GraphicsKind kind) {
  switch (kind) {
    case GraphicsKind::sixel: return &sixel_protocol();
    case GraphicsKind::kitty: return &kitty_protocol();
    case GraphicsKind::symbols: return nullptr;
  }
  return nullptr;
}

PixelLimit largest_image(const PixelProtocol& protocol, const std::optional<PixelLimit>& told) {
  // A told limit replaces both assumed values together; with none told, sixel gets 0 columns (no
  // limit) by 1000 lines.
  return told.value_or(PixelLimit{protocol.most_columns(), protocol.most_lines()});
}

}  // namespace pc::host
