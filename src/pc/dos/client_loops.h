// Loops over the client that more than one program runs: every file a pattern matches, and a
// copy from one handle to another through a buffer of the program's memory.
#pragma once
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/client.h"

namespace pc::dos {

// Every file the pattern matches (find first, then find next until 18), in the order DOS
// gives them, each named with the pattern's drive and folder: "SUB\*.SYM" gives
// "SUB\TV.SYM". Empty when nothing matches.
std::vector<std::string> matching_files(Client& dos, std::string_view pattern, uint16_t attributes = 0);

// What copy_handle gives when stop_asked said yes: no DOS error has this number.
constexpr uint16_t kCopyStopped = 0xFFFF;

// Reads the source and writes each piece to the destination through the buffer, until the
// source ends or limit bytes have been moved. 0, the first read or write error, or 39 for a
// write that took fewer bytes than it was given (a full disk). stop_asked, when given, is
// asked before every read and after it (a read may have waited for what asks to stop): yes
// ends the copy with kCopyStopped, the piece just read not written.
uint16_t copy_handle(Client& dos, uint16_t source, uint16_t destination, FarPointer buffer, uint16_t buffer_bytes,
                     uint64_t limit = std::numeric_limits<uint64_t>::max(),
                     const std::function<bool()>& stop_asked = {});

}  // namespace pc::dos
