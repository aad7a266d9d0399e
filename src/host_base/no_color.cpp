/*
 * Reads the environment afresh on each call, so nothing is cached.
 */
#include "host_base/no_color.h"

#include <cstdlib>

namespace pc {

bool no_color_requested() {
  const char* no_color = std::getenv("NO_COLOR");
  return no_color != nullptr && no_color[0] != '\0';
}

}  // namespace pc
