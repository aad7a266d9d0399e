/*
 * Wraps a frame in kitty graphics escape sequences, and builds the sequence that deletes an image.
 * The frame becomes a PNG, then base64 as a whole, and that text is cut into chunks, each in an
 * escape sequence of its own. Nothing is sent from here: the caller gets one string, whose chunks
 * must stay in order.
 */
#include "pc/host/kitty_encoder.h"

#include "pc/host/png_encoder.h"

namespace pc::host {

namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::string_view kStringEnd = "\033\\";

}  // namespace

std::string base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t at = 0;
  for (; at + 3 <= bytes.size(); at += 3) {
    // Without the uint8_t casts a byte above 127 could sign-extend over its neighbours.
    const uint32_t group =
        uint32_t(uint8_t(bytes[at])) << 16 | uint32_t(uint8_t(bytes[at + 1])) << 8 | uint8_t(bytes[at + 2]);
    for (int shift = 18; shift >= 0; shift -= 6) out.push_back(kAlphabet[(group >> shift) & 63]);
  }
  const size_t left = bytes.size() - at;
  if (left > 0) {
    // The missing bytes count as zero bits: a lone 0x4D makes the group 0x4D0000, indexes 19 and
    // 16, so "TQ==".
    uint32_t group = uint32_t(uint8_t(bytes[at])) << 16;
    if (left == 2) group |= uint32_t(uint8_t(bytes[at + 1])) << 8;
    out.push_back(kAlphabet[(group >> 18) & 63]);
    out.push_back(kAlphabet[(group >> 12) & 63]);
    out.push_back(left == 2 ? kAlphabet[(group >> 6) & 63] : '=');
    out.push_back('=');
  }
  return out;
}

std::string kitty_image(const IndexedFrame& frame, uint32_t image_id) {
  const std::string png = png_image(frame);
  if (png.empty()) return {};
  const std::string payload = base64(png);
  std::string out;
  out.reserve(payload.size() + payload.size() / kKittyChunkBytes * 16 + 64);
  // Only the first chunk carries the keys; the rest say whether more follow.
  for (size_t at = 0; at < payload.size(); at += kKittyChunkBytes) {
    // Strictly less, so a payload of exactly 4096 characters is one chunk with m=0.
    const bool more = at + kKittyChunkBytes < payload.size();
    out += "\033_G";
    if (at == 0) {
      out += "a=T,f=100,q=2,C=1,";
      if (image_id != 0) out += "i=" + std::to_string(image_id) + ",";
    }
    out += more ? "m=1;" : "m=0;";
    out.append(payload, at, kKittyChunkBytes);
    out += kStringEnd;
  }
  return out;
}

std::string kitty_delete(uint32_t image_id) {
  return "\033_Ga=d,d=I,q=2,i=" + std::to_string(image_id) + std::string(kStringEnd);
}

}  // namespace pc::host
