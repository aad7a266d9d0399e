#include "terminal_graphics/kitty_protocol.h"

#include "terminal_graphics/png_encoder.h"

namespace pc::host {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Closes a transmission cut between its chunks: the image then fails to decode, quietly.
// Where none is open it is a transmission without data, refused as quietly.
constexpr std::string_view kEmptyLastChunk = "\033_Gq=2,m=0;";

// Transmits and shows the frame as image `image_id`. Only the first chunk carries the keys;
// the rest say whether more follow.
std::string kitty_image(const IndexedFrame& frame, uint32_t image_id) {
  const std::string png = png_image(frame);
  if (png.empty()) return {};
  const std::string payload = base64(png);
  std::string out;
  out.reserve(payload.size() + payload.size() / kKittyChunkBytes * 16 + 64);
  for (size_t at = 0; at < payload.size(); at += kKittyChunkBytes) {
    const bool more = at + kKittyChunkBytes < payload.size();
    out += "\033_G";
    if (at == 0) {
      out += "a=T,f=100,q=2,C=1,";
      if (image_id != 0) out += "i=" + std::to_string(image_id) + ",";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, kKittyChunkBytes);
    out += kStringTerminator;
  }
  return out;
}

// Removes the image, its placements and its data.
std::string kitty_delete(uint32_t image_id) {
  return "\033_Ga=d,d=I,q=2,i=" + std::to_string(image_id) + std::string(kStringTerminator);
}

class KittyProtocol final : public PixelProtocol {
 public:
  int band_lines() const override { return 1; }
  int most_lines() const override { return 0; }
  int most_columns() const override { return 0; }
  std::string image(const IndexedFrame& frame, uint32_t id) const override { return kitty_image(frame, id); }
  std::string delete_image(uint32_t id) const override { return kitty_delete(id); }
  std::string clear(std::span<const uint32_t> ids) const override {
    std::string out;
    for (uint32_t id : ids) out += kitty_delete(id);
    return out;
  }
  // A cut chunk ends at the terminator; an empty last chunk then closes its transmission,
  // or the deletes that follow would be read as more of its data.
  std::string cut_end() const override {
    return std::string(kStringTerminator) + std::string(kEmptyLastChunk) + std::string(kStringTerminator);
  }
};

}  // namespace

const PixelProtocol& kitty_protocol() {
  static const KittyProtocol protocol;
  return protocol;
}

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    const uint32_t group =
        uint32_t(uint8_t(bytes[at])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint8_t(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const size_t left = bytes.size() - at;
  if (left > 0) {
    uint32_t group = uint32_t(uint8_t(bytes[at])) << 16;
    if (left == 2) group |= uint32_t(uint8_t(bytes[at + 1])) << 8;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

}  // namespace pc::host
