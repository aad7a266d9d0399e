// A 1-bit PCX page as the benches draw it: one pixel value (0 or 1) a byte, row after row.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Page {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // PCX pixel values, 0 or 1
};

// The page of a PCX file of 1 bit a pixel; an empty one when it cannot be read or has more bits.
Page load_page(const std::string& path);

}  // namespace bench
