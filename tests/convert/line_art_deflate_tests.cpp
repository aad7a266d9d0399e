// The line-art DEFLATE encoder: zlib inflates every stream back to its input, noise does not
// grow past the stored form, and the Huffman codes stay within their length limits.
#include "convert/line_art_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <array>
#include <fstream>
#include <functional>
#include <iterator>
#include <numeric>
#include <random>
#include <string>

#include "convert/byte_stream.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes compressed(const Bytes& data, size_t row_bytes) {
  Bytes out;
  convert::append_line_art_zlib(data, row_bytes, out);
  return out;
}

// zlib's own inflate, which checks the codes, the distances and the Adler-32 trailer.
bool inflates_to(const Bytes& stream, const Bytes& data) {
  Bytes back(data.size() + 1);
  uLongf size = uLongf(back.size());
  if (uncompress(back.data(), &size, stream.data(), uLong(stream.size())) != Z_OK) return false;
  back.resize(size);
  return back == data;
}

// Lines as the PNG writer hands them over: a filter byte of 0, then the line's bytes.
Bytes lines_of(size_t bytes_per_row, size_t height, const std::function<uint8_t(size_t x, size_t y)>& byte_at) {
  Bytes data;
  data.reserve((bytes_per_row + 1) * height);
  for (size_t y = 0; y < height; ++y) {
    data.push_back(0);
    for (size_t x = 0; x < bytes_per_row; ++x) data.push_back(byte_at(x, y));
  }
  return data;
}

uint8_t noise(size_t x, size_t y) { return uint8_t(std::minstd_rand(uint32_t(y * 100003 + x + 1))()); }

// A few boxes and a line of text-like cells on white: most lines repeat the line above.
uint8_t line_art(size_t x, size_t y) {
  if (y % 97 == 3 || (x % 23 == 5 && y % 97 < 60)) return 0x00;
  if (y / 8 % 12 == 7 && x % 3 != 0) return uint8_t(0x81 ^ (x * 7 + y % 8) * 37);
  return 0xFF;
}

struct Case {
  std::string name;
  size_t bytes_per_row, height;
  uint8_t (*byte_at)(size_t, size_t);
};

TEST(LineArtDeflate, ZlibInflatesEveryPageBackToItsLines) {
  const std::vector<Case> cases{
      {"all white", 80, 768, [](size_t, size_t) -> uint8_t { return 0xFF; }},
      {"all black", 80, 768, [](size_t, size_t) -> uint8_t { return 0x00; }},
      {"one dot", 80, 768, [](size_t x, size_t y) -> uint8_t { return x == 40 && y == 400 ? 0xEF : 0xFF; }},
      {"line art", 80, 768, line_art},
      {"line art 81 across", 81, 768, line_art},
      {"noise", 80, 768, noise},
      {"1 across", 1, 768, line_art},
      {"2 across", 2, 768, line_art},
      {"one line", 80, 1, line_art},
      {"one byte", 1, 1, noise},
      {"nothing", 0, 0, noise},
      {"tall line art, several blocks", 80, 20000, line_art},
      {"tall noise, stored blocks over 64 KiB", 80, 2000, noise},
      {"lines wider than the window", 40000, 3, line_art},
  };
  for (const Case& test : cases) {
    const Bytes data = lines_of(test.bytes_per_row, test.height, test.byte_at);
    const Bytes stream = compressed(data, test.bytes_per_row + 1);
    EXPECT_TRUE(inflates_to(stream, data)) << test.name;
    // Stored blocks cost 5 bytes a 64 KiB, the zlib header and trailer 6.
    EXPECT_LE(stream.size(), data.size() + 5 * (data.size() / 65535 + 1) + 6) << test.name;
  }
}

TEST(LineArtDeflate, RepeatedLinesCostNextToNothing) {
  const Bytes white = lines_of(80, 768, [](size_t, size_t) -> uint8_t { return 0xFF; });
  // A 258-byte match a line back is a byte at most: one bit of length, one of distance and
  // five extra, with a header of a few dozen bytes.
  EXPECT_LT(compressed(white, 81).size(), white.size() / 258 + 64);
  const Bytes art = lines_of(80, 768, line_art);
  EXPECT_LT(compressed(art, 81).size(), art.size() / 20);
}

TEST(LineArtDeflate, AppendsAfterWhatTheBufferHolds) {
  const Bytes data = lines_of(80, 16, line_art);
  Bytes out{1, 2, 3};
  convert::append_line_art_zlib(data, 81, out);
  ASSERT_GT(out.size(), 3u);
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 3), (Bytes{1, 2, 3}));
  EXPECT_TRUE(inflates_to(Bytes(out.begin() + 3, out.end()), data));
}

TEST(LineArtDeflate, TheSampleDrawingsComeBack) {
  for (const char* name : {"FULLPAGE.DGX", "LETTERS.DGX", "PLAN.DGX", "SMALL.DGX"}) {
    std::ifstream file(std::string(SAMPLES_DIR) + "/" + name, std::ios::binary);
    const Bytes drawing{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_GE(drawing.size(), convert::kDrawingHeaderBytes) << name;
    std::span<const uint8_t> header(drawing.data(), convert::kDrawingHeaderBytes);
    auto geometry = convert::drawing_page_geometry(header, convert::OutputType::black_and_white);
    ASSERT_TRUE(geometry.ok()) << name;
    Bytes page(geometry.value().page_bytes());
    convert::MemorySource body(std::span<const uint8_t>(drawing).subspan(convert::kDrawingHeaderBytes));
    ASSERT_TRUE(convert::decode_drawing_body(body, geometry.value(), page).ok()) << name;
    const size_t across = geometry.value().bytes_per_row;
    const Bytes data = lines_of(across, geometry.value().page_height,
                                [&](size_t x, size_t y) { return uint8_t(~page[y * across + x]); });
    EXPECT_TRUE(inflates_to(compressed(data, across + 1), data)) << name;
  }
}

// Complete (the Kraft sum is exactly 1) and no code longer than the limit.
void expect_complete_within(std::span<const uint8_t> lengths, int limit, const std::string& name) {
  uint64_t kraft = 0;
  for (uint8_t length : lengths) {
    EXPECT_LE(length, limit) << name;
    if (length != 0) kraft += uint64_t(1) << (limit - length);
  }
  EXPECT_EQ(kraft, uint64_t(1) << limit) << name;
}

TEST(LineArtDeflate, HuffmanCodesAreCompleteAndWithinTheirLimit) {
  // Counts that grow as Fibonacci's numbers make the deepest tree the counts allow.
  std::vector<uint32_t> fibonacci(30);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t i = 2; i < fibonacci.size(); ++i) fibonacci[i] = fibonacci[i - 1] + fibonacci[i - 2];
  std::vector<uint32_t> flat(286, 7), single(286, 0), none(19, 0), few(19, 0);
  single[256] = 1;
  few[3] = 1000, few[18] = 1, few[0] = 1;
  std::vector<uint32_t> skewed(286, 1);
  for (size_t i = 0; i < 24; ++i) skewed[i * 11] = 1u << i;
  struct Counts {
    std::string name;
    std::vector<uint32_t> counts;
    int limit;
  };
  for (const Counts& test :
       std::vector<Counts>{{"fibonacci to 15", fibonacci, 15},
                           {"fibonacci to 7", std::vector<uint32_t>(fibonacci.begin(), fibonacci.begin() + 19), 7},
                           {"flat", flat, 15},
                           {"one symbol", single, 15},
                           {"no symbol", none, 7},
                           {"three symbols", few, 7},
                           {"powers of two", skewed, 15}}) {
    std::vector<uint8_t> lengths(test.counts.size(), 0xAA);
    convert::huffman_code_lengths(test.counts, test.limit, lengths);
    expect_complete_within(lengths, test.limit, test.name);
    for (size_t symbol = 0; symbol < test.counts.size(); ++symbol) {
      EXPECT_TRUE(test.counts[symbol] == 0 || lengths[symbol] != 0) << test.name << " symbol " << symbol;
    }
  }
}

}  // namespace
