// Whole writes to a descriptor through write(2) and poll(2) alone, so the signal handlers
// that put the terminal back can use them as well as the code that draws.
#pragma once
#include <string_view>

namespace pc::host {

// Writes every byte: an interrupted write is taken up again and a descriptor another
// program left non-blocking is waited on. 0, or the errno of the failure (EIO when the
// descriptor takes nothing).
int write_fully(int fd, std::string_view bytes);

}  // namespace pc::host
