// What the toolkit keeps for one machine, hung on the machine as DOS keeps its state: the
// sizes of the buffers it handed out, the display mode set last and the scrolling view.
#pragma once
#include <cstdint>
#include <map>

#include "pc/machine.h"

namespace pcxkit {

// The image's pixel shown at the window's top-left corner, and the steps of the arrow keys.
struct ViewState {
  int column = 0;
  int line = 0;
  int column_step = 32;
  int line_step = 128;
  bool operator==(const ViewState&) const = default;
};

struct KitState final : pc::Attachment {
  std::map<uint16_t, uint32_t> buffer_bytes;  // by segment, header included
  int display_mode = -1;                      // none set yet
  ViewState view;                             // where the last view stood when it ended
};

inline KitState& kit_state(pc::Machine& machine) { return machine.attachment<KitState>(); }

}  // namespace pcxkit
