// Small helpers the screen files share: BIOS calls by function number and video memory.
#pragma once
#include <cstdint>

#include "pc/bios_data_area.h"
#include "pc/machine.h"
#include "textui/int_call.h"

namespace textui::detail {

// One int 0x10 call; returns the registers the BIOS left.
inline RegBlock video_call(int ah, int al = 0, int bh = 0, int bl = 0, int ch = 0, int cl = 0, int dh = 0, int dl = 0) {
  RegBlock in{};
  in.ah = uint16_t(ah & 0xFF);
  in.al = uint16_t(al & 0xFF);
  in.bh = uint16_t(bh & 0xFF);
  in.bl = uint16_t(bl & 0xFF);
  in.ch = uint16_t(ch & 0xFF);
  in.cl = uint16_t(cl & 0xFF);
  in.dh = uint16_t(dh & 0xFF);
  in.dl = uint16_t(dl & 0xFF);
  RegBlock out{};
  int_call(0x10, in, out);
  return out;
}

inline uint8_t bda_byte(uint16_t offset) { return pc::current().read_byte(pc::bda::kSegment, offset); }
inline uint16_t bda_word(uint16_t offset) { return pc::current().read_word(pc::bda::kSegment, offset); }

// The page the library's output goes to.
inline int output_page() { return bda_byte(pc::bda::kActivePage); }

// Text video memory as the equipment word places it.
inline uint16_t video_segment() {
  return (bda_word(pc::bda::kEquipmentWord) & 0x30) == 0x30 ? pc::memory_map::kMonoSegment
                                                            : pc::memory_map::kColourSegment;
}

// Waits for the start of a horizontal retrace, as every CGA memory access must.
void wait_horizontal_retrace();

}  // namespace textui::detail
