// A way of drawing pixels in a terminal, one file each (sixel_protocol, kitty_protocol): the
// bytes of an image and those that take images off or end one cut short. The graphics face
// and the pictures in the terminal's output each hold the one the probe chose and never ask
// which it is. Stateless, so one object serves every caller.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "terminal_graphics/indexed_frame.h"
#include "terminal_graphics/terminal_probe.h"

namespace pc::host {

// ST: ends the device control and application program strings that carry images.
inline constexpr std::string_view kStringTerminator = "\033\\";

class PixelProtocol {
 public:
  virtual ~PixelProtocol() = default;

  // An image's height is cut to a multiple of this many lines (sixel's bands of six).
  virtual int band_lines() const = 0;
  // The most lines and columns one image may have before a terminal clips it, where the
  // terminal does not say (the probe asks sixel terminals); 0 for no limit.
  virtual int most_lines() const = 0;
  virtual int most_columns() const = 0;

  // The frame drawn from the cursor's cell. Where the terminal keeps images, it is image
  // `id` (replacing one of that id); id 0 is an image of no id, which nothing sent later
  // replaces or deletes.
  virtual std::string image(const IndexedFrame& frame, uint32_t id) const = 0;
  // Takes image `id` off the screen and out of the terminal's memory; nothing where the
  // terminal keeps no images (their pixels go as the cells under them are drawn again).
  virtual std::string delete_image(uint32_t id) const = 0;
  // Takes every image of these ids off the screen, for a program that ends with them shown.
  virtual std::string clear(std::span<const uint32_t> ids) const = 0;
  // Ends an image cut short at any byte, so that what follows is read as text again.
  virtual std::string cut_end() const = 0;
};

// The protocol of a pixel kind; null for symbols, which are text.
const PixelProtocol* pixel_protocol(GraphicsKind kind);

// The largest image to send: what the terminal told, else what the protocol assumes.
PixelLimit largest_image(const PixelProtocol& protocol, const std::optional<PixelLimit>& told);

}  // namespace pc::host
