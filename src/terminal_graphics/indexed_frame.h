// Pixels as colour numbers into a palette of the colours used: what the scaler makes and
// every pixel protocol encodes.
#pragma once
#include <cstdint>
#include <vector>

namespace pc::host {

// One colour number per pixel, counted from 0 in the order of `palette`, which holds the
// colours the frame uses and no others.
struct IndexedFrame {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;    // width x height, top line first
  std::vector<uint32_t> palette;  // 0xRRGGBB
};

}  // namespace pc::host
