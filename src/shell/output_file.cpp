#include "shell/output_file.h"

#include <cctype>
#include <cerrno>
#include <cstring>

#include "pc/dos/errors.h"
#include "pc/dos/runtime.h"
#include "shell/conversion_state.h"
#include "shell/globals.h"
#include "shell/messages.h"

namespace shell {

namespace {

// DOS's console device under any extension: a file "created" there would go to the terminal the
// program draws on, escape sequences and all.
bool names_console(const char* name) {
  const size_t length = std::strcspn(name, ".");
  return length == 3 && std::toupper(static_cast<unsigned char>(name[0])) == 'C' &&
         std::toupper(static_cast<unsigned char>(name[1])) == 'O' && std::toupper(static_cast<unsigned char>(name[2])) == 'N';
}

}  // namespace

bool output_create(pc::dos::Client& dos, int16_t cannot_open) {
  const pc::dos::Opened created =
      names_console(names.output_name) ? pc::dos::Opened{pc::dos::error::kAccessDenied, 0} : dos.create(names.output_name);
  if (created.error != 0) {
    show_message(cannot_open, names.output_name);
    dialogue.ask_again = 1;
    return false;
  }
  conversion.output_file = int16_t(created.handle);
  return true;
}

DosSink output_sink(pc::dos::Client& dos, pc::dos::FarPointer buffer) {
  return DosSink(dos, uint16_t(conversion.output_file), buffer, kFileBufferBytes);
}

int output_finish(pc::dos::Client& dos, convert::Status written) {
  const auto handle = uint16_t(conversion.output_file);
  conversion.output_file = kNoFile;
  if (!written.ok()) {
    dos.abandon(handle);
    return written.errno_value() != 0 ? written.errno_value() : EIO;
  }
  // The file takes its name only now; a failure here leaves the old file as it was.
  const uint16_t closed = dos.close(handle);
  return closed != 0 ? pc::dos::runtime::errno_from_dos_error(closed) : 0;
}

void output_failed(int error_number) {
  errno = error_number;
  show_message(0, names.output_name);
  dialogue.ask_again = 1;
}

}  // namespace shell
