// The output file of a conversion, as both writers make it: created through DOS under a
// temporary name, written by the codec, and put in place only when every byte reached it.
// When it cannot be made the user is told why and asked for another output name; the input
// stays loaded for it.
#pragma once
#include <cstdint>

#include "convert/codec_result.h"
#include "pc/dos/client.h"
#include "shell/dos_streams.h"

namespace shell {

// Notes input_name as names.input_path, from the root of its drive, while the current
// directory is the one it was typed in.
void note_input_path(pc::dos::Client& dos);

// Creates output_name into conversion.output_file. When it names the input's file (links
// followed; input_path, or input_name without one): "5 - Access denied" with the output name,
// ask_again set, false: the input stays as it was. When DOS refuses (a folder, a read-only file
// or folder, a missing path, a name DOS cannot hold, a device): message `cannot_open` with the
// reason as its extra line (the output summary names the file), ask_again set, false.
bool output_create(pc::dos::Client& dos, int cannot_open);

// A sink over the output file through one of the conversion's file buffers.
DosSink output_sink(pc::dos::Client& dos, pc::dos::FarPointer buffer);

// Ends the output after the codec wrote it: closed, so it replaces its target, when `written`
// is good; given up otherwise. ok when the file is in place; else what kept it from being made:
// the write's failure (a system error without an errno counts as EIO), or the close's.
convert::Status output_finish(pc::dos::Client& dos, convert::Status written);

// Tells the user why the output was not made (the system's text, or the writer's message, with
// the output name) and asks for the output name again.
void output_failed(convert::Status why);

}  // namespace shell
