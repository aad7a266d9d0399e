#include "shell/pcx_steps.h"

#include <algorithm>

#include "convert/drawing_format.h"
#include "convert/drawing_writer.h"
#include "convert/pcx_reader.h"
#include "pc/dos/files.h"
#include "pcxkit/pcxkit.h"
#include "shell/conversion_state.h"
#include "shell/dos_streams.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "shell/output_file.h"
#include "shell/preview_question.h"

namespace shell {

namespace {

namespace message = convert::message;
using convert::Status;

void keep_geometry(const convert::PcxGeometry& geometry) {
  conversion.bits_per_pixel = int32_t(geometry.bits_per_pixel);
  conversion.bytes_per_line = int32_t(geometry.bytes_per_line);
  conversion.bytes_per_row = int32_t(geometry.bytes_per_line / geometry.bits_per_pixel);
  conversion.page_width = int32_t(geometry.page_width);
  conversion.page_height = int32_t(geometry.page_height);
  conversion.cells_across = int32_t(geometry.cells_across);
  conversion.cell_rows = int32_t(geometry.cell_rows);
  conversion.page_bytes = geometry.page_bytes();
  conversion.page_narrowed = false;
}

convert::PcxGeometry kept_geometry() {
  convert::PcxGeometry geometry;
  geometry.bits_per_pixel = uint32_t(conversion.bits_per_pixel);
  geometry.bytes_per_line = uint32_t(conversion.bytes_per_line);
  geometry.page_width = uint32_t(conversion.page_width);
  geometry.page_height = uint32_t(conversion.page_height);
  geometry.cells_across = uint32_t(conversion.cells_across);
  geometry.cell_rows = uint32_t(conversion.cell_rows);
  return geometry;
}

// The drawing's header, built in record_buffer for the writer.
void build_drawing_header() {
  const auto header = convert::drawing_header_bytes(uint16_t(conversion.cells_across),
                                                    uint16_t(conversion.cells_across * conversion.cell_rows));
  std::copy(header.begin(), header.end(), file_buffer_bytes(conversion.record_buffer).begin());
}

// The message has been shown; nothing of the load is kept.
void failure_exit() {
  image_free();
  conversion.load_failed = 1;
  status_close();
  dialogue.ask_again = 1;
}

// The header read again (the file may have changed since the check) and checked in the order
// dgxconv reports, then the image buffer sized by the file's own bytes per line, fill included.
Status prepare_image() {
  convert::PcxHeader header;
  if (pcxkit::pcxkit_read_header(names.input_name, &header) != pcxkit::kOk) return Status::failure(message::kPcxHeader);
  conversion.pcx_header = header;
  const auto bytes = convert::pcx_header_bytes(header);
  const convert::Result<convert::PcxGeometry> geometry = convert::pcx_geometry(bytes);
  if (!geometry.ok()) return geometry.status();
  keep_geometry(geometry.value());
  if (geometry.value().truncated) show_message(message::kTruncatingLength, nullptr);
  build_drawing_header();
  return image_allocate(conversion.bytes_per_line * 8, conversion.page_height);
}

// The kit tells no reason when a header cannot be read: a file there that DOS will not open
// for reading is no format error.
Status unreadable_header(const char* name) {
  pc::dos::Client dos = dos_client();
  const pc::dos::Opened file = dos.open(name, pc::dos::kAccessRead);
  if (file.error == 0) dos.close(file.handle);
  return open_refusal(file.error, message::kPcxFormat);
}

// The kit leaves the loaded file's header at the head of the buffer: the one the geometry came
// from, unless the file was replaced after it was read.
bool loaded_as_checked() {
  const auto checked = convert::pcx_header_bytes(conversion.pcx_header);
  const std::span<const uint8_t> loaded = image_bytes(0, convert::kPcxHeaderBytes);
  return loaded.size() == checked.size() && std::equal(checked.begin(), checked.end(), loaded.begin());
}

}  // namespace

void pcx_check() {
  convert::PcxHeader header;
  if (pcxkit::pcxkit_read_header(names.input_name, &header) != pcxkit::kOk) {
    show_message(unreadable_header(names.input_name), names.input_name);
    dialogue.ask_again = 1;
  } else if (header.colour_planes != 1) {
    show_message(message::kNotBlackAndWhite, names.input_name);
    dialogue.ask_again = 1;
  }
}

void pcx_preview() {
  conversion.load_failed = 0;
  status_open("Loading PCX file...");
  if (const Status prepared = prepare_image(); !prepared.ok()) {
    show_message(prepared, nullptr);
    return failure_exit();
  }
  // The kit holds the load to its buffer: a file grown since its header was read is refused.
  // One replaced by another that fits loads, but the geometry is the old header's.
  if (pcxkit::pcxkit_load_file(names.input_name, conversion.image_buffer) != pcxkit::kOk || !loaded_as_checked()) {
    show_message(message::kPcxFormat, nullptr);
    return failure_exit();
  }
  status_close();
  preview_question("  to a DIAGRIX file?");
}

void pcx_to_drawing() {
  pc::dos::Client dos = dos_client();
  if (!output_create(dos, message::kCannotOpenDrawing)) return;
  status_open("Conversion in progress...");
  const convert::PcxGeometry geometry = kept_geometry();
  if (!conversion.page_narrowed) {
    convert::narrow_to_cells(image_bytes(convert::kPcxHeaderBytes, geometry.image_bytes()), geometry);
    conversion.page_narrowed = true;
  }
  std::span<uint8_t> page = image_bytes(convert::kPcxHeaderBytes, conversion.page_bytes);
  const bool reversed = settings.output_color == OutputColor::reversed;
  if (reversed) convert::reverse_page(page);
  DosSink sink = output_sink(dos, conversion.record_buffer);
  const Status written =
      convert::write_drawing(page, size_t(conversion.cells_across), size_t(conversion.cell_rows), sink);
  if (const Status made = output_finish(dos, written); !made.ok()) {
    if (reversed) convert::reverse_page(page);  // as loaded, for the next output name
    status_close();
    return output_failed(made);
  }
  status_close();
  image_free();
  show_message(message::kSuccess, nullptr);
}

}  // namespace shell
