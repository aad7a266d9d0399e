#include "shell/output_file.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <string>

#include "pc/dos/errors.h"
#include "pc/dos/host_names.h"
#include "pc/dos/runtime.h"
#include "shell/conversion_state.h"
#include "shell/globals.h"
#include "shell/messages.h"

namespace shell {

namespace {

// A name DOS takes for a device (CON.PCX, NUL) opens no file: what is made of the image would
// go to the terminal the program draws on, escape sequences and all, or nowhere.
bool is_device(pc::dos::Client& dos, uint16_t handle) {
  const pc::dos::DeviceInformation information = dos.device_information(handle);
  return information.error != 0 || information.device();
}

// The input would be replaced by what is made of it: the page is in memory, the file lost.
bool names_input(pc::dos::Client& dos) {
  const char* input = names.input_path[0] != '\0' ? names.input_path : names.input_name;
  const pc::dos::Sameness sameness = dos.same_file(input, names.output_name);
  return sameness.error == 0 && sameness.same;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

// The name from the root of its drive ("C:\WORK\PLAN.DGX" for PLAN.DGX in C:\WORK); the name
// as it is when DOS cannot tell the drive's directory.
std::string path_from_root(pc::dos::Client& dos, const char* name) {
  char letter = char('A' + dos.current_drive());
  uint8_t drive = 0;  // the current one
  const char* rest = name;
  if (rest[0] != '\0' && rest[1] == ':') {
    letter = char(std::toupper(static_cast<unsigned char>(rest[0])));
    drive = uint8_t(letter - 'A' + 1);
    rest += 2;
  }
  if (is_separator(rest[0])) return std::string{letter, ':'} + rest;
  std::string directory;
  if (dos.current_directory(drive, directory) != 0) return name;
  return std::string{letter, ':', '\\'} + directory + (directory.empty() ? "" : "\\") + rest;
}

// Why DOS would not create the output, for the line below message 22 or 23: the run-time's text
// for DOS's error, or what that error stands for where DOS's one number covers several causes.
const char* creation_refusal(pc::dos::Client& dos, uint16_t error) {
  const char* name = names.output_name;
  for (const char* c = name; *c != '\0'; ++c) {
    if (is_separator(*c) || *c == ':') name = c + 1;
  }
  // A name DOS cannot hold (a host name with a blank, say) may open a host file but makes none.
  if (error == pc::dos::error::kPathNotFound && !pc::dos::is_short_name(name)) return "not a DOS file name";
  if (error == pc::dos::error::kAccessDenied) {
    const uint16_t kinds = pc::dos::kAttributeHidden | pc::dos::kAttributeSystem | pc::dos::kAttributeDirectory;
    const pc::dos::Found found = dos.find_first(names.output_name, kinds);
    if (found.error == 0 && (found.attributes & pc::dos::kAttributeDirectory)) return "Is a directory";
    if (found.error == 0 && (found.attributes & pc::dos::kAttributeReadOnly)) return "read-only file";
    // Pipes, sockets and host devices are listed as system entries; DOS replaces none of them.
    if (found.error == 0 && (found.attributes & pc::dos::kAttributeSystem)) return "not a regular file";
  }
  return pc::dos::runtime::error_text(dos_failure(error).errno_value());
}

// The output created, or why it may not be.
convert::Status create_output(pc::dos::Client& dos, int cannot_open) {
  if (names_input(dos)) return convert::Status::failure(convert::message::kAccessDenied);
  const pc::dos::Opened created = dos.create(names.output_name);
  if (created.error != 0) return convert::Status::failure_because(cannot_open, creation_refusal(dos, created.error));
  if (is_device(dos, created.handle)) {
    dos.abandon(created.handle);
    return convert::Status::failure_because(cannot_open, "a DOS device, not a file");
  }
  conversion.output_file = int16_t(created.handle);
  return convert::Status::ok_status();
}

}  // namespace

void note_input_path(pc::dos::Client& dos) {
  const std::string path = path_from_root(dos, names.input_name);
  const bool fits = path.size() < sizeof names.input_path;
  std::snprintf(names.input_path, sizeof names.input_path, "%s", fits ? path.c_str() : names.input_name);
}

bool output_create(pc::dos::Client& dos, int cannot_open) {
  const convert::Status created = create_output(dos, cannot_open);
  if (created.ok()) return true;
  show_message(created, names.output_name);
  dialogue.ask_again = 1;
  return false;
}

DosSink output_sink(pc::dos::Client& dos, pc::dos::FarPointer buffer) {
  return DosSink(dos, uint16_t(conversion.output_file), buffer, kFileBufferBytes);
}

convert::Status output_finish(pc::dos::Client& dos, convert::Status written) {
  const auto handle = uint16_t(conversion.output_file);
  conversion.output_file = kNoFile;
  if (!written.ok()) {
    dos.abandon(handle);
    return written.is_system_error() && written.errno_value() == 0 ? convert::Status::system_error(EIO) : written;
  }
  // The file takes its name only now; a failure here leaves the old file as it was.
  const uint16_t closed = dos.close(handle);
  return closed != 0 ? dos_failure(closed) : convert::Status::ok_status();
}

void output_failed(convert::Status why) {
  show_message(why, names.output_name);
  dialogue.ask_again = 1;
}

}  // namespace shell
