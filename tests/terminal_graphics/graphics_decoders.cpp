/*
 * Turns terminal graphics output back into pixels or payload bytes so that tests can compare them.
 * The sixel decoder walks its commands with a current colour, column and band; the kitty decoder
 * joins base64 chunks into a payload, which can then go to the PNG decoder. Malformed input that a
 * check catches ends decoding with a text in `error`, so callers look there before using the
 * result.
 */
#include "graphics_decoders.h"

#include <zlib.h>

#include <cctype>
#include <map>

namespace graphics_decoders {

namespace {

// Digits at `at`, moved past; -1 where there are none.
int read_number(std::string_view text, size_t& at) {
  // `at` stays put when there is no digit, so the caller still sees the character that stopped it.
  if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) return -1;
  int value = 0;
  while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])))
    value = value * 10 + (text[at++] - '0');
  return value;
}

// The result holds at least one number, so callers may read element 0. An empty field counts as
// -1: "1;;3" gives 1, -1, 3.
std::vector<int> read_numbers(std::string_view text, size_t& at) {
  std::vector<int> numbers{read_number(text, at)};
  while (at < text.size() && text[at] == ';') {
    ++at;
    numbers.push_back(read_number(text, at));
  }
  return numbers;
}

// Adding 50 before the division rounds to nearest: 50 percent gives 12800 / 100 = 128. Percentages
// must lie in 0 to 100, or a channel spills into its neighbour.
uint32_t from_percent(int red, int green, int blue) {
  auto channel = [](int percent) { return uint32_t((percent * 255 + 50) / 100); };
  return channel(red) << 16 | channel(green) << 8 | channel(blue);
}

RgbImage failed(std::string why) {
  RgbImage image;
  image.error = std::move(why);
  return image;
}

// Big-endian, and the caller makes sure four bytes are there. The uint8_t casts keep a byte above
// 0x7F from being sign-extended over the other bytes.
uint32_t read_u32(std::string_view bytes, size_t at) {
  return uint32_t(uint8_t(bytes[at])) << 24 | uint32_t(uint8_t(bytes[at + 1])) << 16 |
         uint32_t(uint8_t(bytes[at + 2])) << 8 | uint8_t(bytes[at + 3]);
}

// Collects six bits per character and emits a byte once eight are waiting. "TQ==" gives 19 and 16,
// twelve bits, of which the top eight are 0x4D, "M"; the four left over are dropped. Empty text is
// valid and gives no bytes.
std::string from_base64(std::string_view text, bool& ok) {
  static const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  uint32_t group = 0;
  int bits = 0;
  ok = text.size() % 4 == 0;
  for (char c : text) {
    if (c == '=') break;
    const size_t value = alphabet.find(c);
    if (value == std::string::npos) {
      ok = false;
      return out;
    }
    group = group << 6 | uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      // Bits already emitted remain in the upper part of `group`; the mask removes them.
      out.push_back(char((group >> bits) & 0xFF));
    }
  }
  return out;
}

}  // namespace

RgbImage decode_sixel(std::string_view bytes) {
  const size_t start = bytes.find("\033P");
  const size_t q = bytes.find('q', start);
  const size_t end = bytes.find("\033\\", q);
  // A find that starts from npos gives npos again, so a missing introducer carries through to this
  // one test.
  if (start == std::string_view::npos || q == std::string_view::npos || end == std::string_view::npos) {
    return failed("no DCS q ... ST");
  }
  const std::string_view body = bytes.substr(q + 1, end - q - 1);
  RgbImage image;
  size_t at = 0;
  if (at < body.size() && body[at] == '"') {
    ++at;
    const std::vector<int> raster = read_numbers(body, at);
    // The last two of the four numbers are width and height; the first two describe the pixel
    // aspect and are ignored.
    if (raster.size() != 4) return failed("raster attributes without a size");
    image.width = raster[2];
    image.height = raster[3];
  }
  // Also reached when there are no raster attributes, as the size then stays 0 by 0.
  if (image.width <= 0 || image.height <= 0) return failed("no image size");
  image.pixels.assign(size_t(image.width) * size_t(image.height), kUnset);
  std::map<int, uint32_t> registers;
  uint32_t colour = 0;
  int x = 0;
  int band = 0;
  while (at < body.size()) {
    const char c = body[at];
    if (c == '#') {
      ++at;
      const std::vector<int> numbers = read_numbers(body, at);
      // Five numbers with 2 in second place define a register and select it too: "#1;2;100;0;0"
      // makes register 1 0xFF0000 and draws with it. A single number only selects.
      if (numbers.size() == 5 && numbers[1] == 2) {
        registers[numbers[0]] = from_percent(numbers[2], numbers[3], numbers[4]);
      } else if (numbers.size() != 1) {
        return failed("a colour that is not RGB");
      }
      if (!registers.count(numbers[0]))
        return failed("colour " + std::to_string(numbers[0]) + " used before it is set");
      colour = registers[numbers[0]];
      continue;
    }
    // Back to the left edge of the same band, so another colour can be laid over the same six
    // rows.
    if (c == '$') {
      x = 0;
      ++at;
      continue;
    }
    if (c == '-') {
      x = 0;
      ++band;
      ++at;
      continue;
    }
    // "!5~" draws the sixel "~" in five columns; without a repeat the count is 1.
    int count = 1;
    if (c == '!') {
      ++at;
      count = read_number(body, at);
      if (count < 0 || at >= body.size()) return failed("a repeat without its sixel");
    }
    // Sixels start at "?" for no pixels, and bit 0 is the top row: "@" is 1 and sets only the top
    // pixel.
    const int sixel = body[at++] - '?';
    if (sixel < 0 || sixel > 63) return failed("a byte that is no sixel");
    for (int i = 0; i < count; ++i, ++x) {
      for (int bit = 0; bit < 6; ++bit) {
        // A clear bit leaves the pixel alone, which lets several colours share a band.
        if (!(sixel >> bit & 1)) continue;
        const int y = band * 6 + bit;
        // Only set bits are checked, so the last band may reach below the image: with height 8,
        // band 1 covers rows 6 to 11 and just its top two bits may be set.
        if (x >= image.width || y >= image.height) return failed("a pixel outside the image");
        image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = colour;
      }
    }
  }
  return image;
}

// Without any sequence the result has no error, only zero chunks, so callers check `chunks` as
// well.
KittyTransmission decode_kitty(std::string_view bytes) {
  KittyTransmission result;
  std::string base64;
  size_t at = 0;
  bool more_expected = false;
  while ((at = bytes.find("\033_G", at)) != std::string_view::npos) {
    const size_t end = bytes.find("\033\\", at);
    const size_t semicolon = bytes.find(';', at);
    // A semicolon beyond the terminator belongs to later bytes, not to this chunk.
    if (end == std::string_view::npos || semicolon == std::string_view::npos || semicolon > end) {
      result.error = "a chunk without keys and payload";
      return result;
    }
    const std::string_view keys = bytes.substr(at + 3, semicolon - at - 3);
    const std::string_view chunk = bytes.substr(semicolon + 1, end - semicolon - 1);
    if (keys.find("a=d") != std::string_view::npos) {  // a deletion, not part of the image
      at = end + 2;
      continue;
    }
    if (result.chunks == 0) result.keys = std::string(keys);
    ++result.chunks;
    result.largest_chunk = std::max(result.largest_chunk, chunk.size());
    more_expected = keys.find("m=1") != std::string_view::npos;
    // A lone chunk may leave out m, but from the second on each must carry m=0 or m=1.
    if (!more_expected && keys.find("m=0") == std::string_view::npos && result.chunks > 1) {
      result.error = "a chunk that does not say whether more follow";
      return result;
    }
    // Joined before decoding, because the decoder stops at the first "=".
    base64 += chunk;
    at = end + 2;
  }
  result.last_ends = result.chunks > 0 && !more_expected;
  bool ok = false;
  result.payload = from_base64(base64, ok);
  if (!ok) result.error = "payload is not base64";
  return result;
}

RgbImage decode_png(std::string_view bytes) {
  if (bytes.substr(0, 8) != std::string_view("\x89PNG\r\n\x1a\n", 8)) return failed("no PNG signature");
  RgbImage image;
  int depth = 0;
  std::vector<uint32_t> palette;
  std::string deflated;
  size_t at = 8;
  bool ended = false;
  // Twelve bytes are the length, type and CRC that even an empty chunk has.
  while (at + 12 <= bytes.size() && !ended) {
    const uint32_t length = read_u32(bytes, at);
    const std::string_view type = bytes.substr(at + 4, 4);
    if (at + 12 + length > bytes.size()) return failed("a chunk past the end");
    const std::string_view data = bytes.substr(at + 8, length);
    const uint32_t crc = read_u32(bytes, at + 8 + length);
    const auto* checked = reinterpret_cast<const Bytef*>(bytes.data() + at + 4);
    // The CRC covers type and data but not the length field, hence the start at `at + 4` and the
    // four extra bytes.
    if (crc != uint32_t(crc32(crc32(0, nullptr, 0), checked, uInt(length + 4)))) return failed("bad CRC");
    if (type == "IHDR") {
      image.width = int(read_u32(data, 0));
      image.height = int(read_u32(data, 4));
      depth = uint8_t(data[8]);
      if (data[9] != 3) return failed("not a palette PNG");
      if (data[12] != 0) return failed("interlaced");
    } else if (type == "PLTE") {
      for (size_t i = 0; i + 3 <= data.size(); i += 3) {
        palette.push_back(uint32_t(uint8_t(data[i])) << 16 | uint32_t(uint8_t(data[i + 1])) << 8 |
                          uint8_t(data[i + 2]));
      }
    } else if (type == "IDAT") {
      // The IDAT chunks together form one zlib stream, so they are joined and inflated once after
      // the loop.
      deflated += data;
    } else if (type == "IEND") {
      ended = true;
    }
    at += 12 + length;
  }
  if (!ended) return failed("no IEND");
  if (depth != 1 && depth != 2 && depth != 4 && depth != 8) return failed("bit depth " + std::to_string(depth));
  // Rounds up to whole bytes: ten pixels of one bit take 17 / 8 = 2. Each line has one more byte
  // in front for its filter type.
  const size_t line_bytes = (size_t(image.width) * size_t(depth) + 7) / 8;
  std::vector<uint8_t> lines(size_t(image.height) * (line_bytes + 1));
  uLongf size = uLongf(lines.size());
  // `size` goes in as the room available and comes back as the bytes written, so comparing it
  // catches a stream that inflates to too little.
  if (uncompress(lines.data(), &size, reinterpret_cast<const Bytef*>(deflated.data()), uLong(deflated.size())) !=
          Z_OK ||
      size != lines.size()) {
    return failed("IDAT does not inflate to the image's lines");
  }
  image.pixels.resize(size_t(image.width) * size_t(image.height));
  for (int y = 0; y < image.height; ++y) {
    const uint8_t* line = lines.data() + size_t(y) * (line_bytes + 1);
    if (line[0] != 0) return failed("filter type " + std::to_string(line[0]));
    for (int x = 0; x < image.width; ++x) {
      const size_t bit = size_t(x) * size_t(depth);
      // Pixels are packed from the high bit down. At depth 2, x = 5 starts at bit 10: the second
      // data byte, shifted right by 8 - 2 - 2 = 4 and masked with 3.
      const unsigned index = (line[1 + bit / 8] >> (8 - depth - bit % 8)) & ((1u << depth) - 1);
      // A palette may hold fewer colours than the depth can index.
      if (index >= palette.size()) return failed("an index past the palette");
      image.pixels[size_t(y) * size_t(image.width) + size_t(x)] = palette[index];
    }
  }
  return image;
}

}  // namespace graphics_decoders
