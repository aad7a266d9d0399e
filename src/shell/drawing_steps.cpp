/*
 * Takes a drawing through three steps that share the conversion record: drawing_check reads just
 * the header, drawing_preview decodes the whole file into the image buffer, and drawing_to_pcx
 * encodes that buffer. The writer takes its header, page size and row length from what the preview
 * left behind, so it needs a preview that succeeded and kept its buffer. Failures travel as a
 * Status up to the step, and a failed load is undone in one place.
 */
#include "shell/drawing_steps.h"

#include <array>
#include <cstring>

#include "convert/conversion.h"
#include "convert/drawing_format.h"
#include "convert/drawing_reader.h"
#include "convert/pcx_encoder.h"
#include "pc/dos/files.h"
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

// The geometry object lives only during the load; drawing_to_pcx later takes its row length from
// the copy made here, and load_drawing sizes the buffer from it.
void keep_geometry(const convert::PageGeometry& geometry) {
  conversion.bits_per_pixel = int32_t(geometry.bits_per_pixel);
  conversion.bytes_per_row = int32_t(geometry.bytes_per_row);
  conversion.page_width = int32_t(geometry.page_width);
  conversion.page_height = int32_t(geometry.page_height);
  conversion.cells_across = int32_t(geometry.cells_across);
  conversion.cell_rows = int32_t(geometry.cell_rows);
}

// The header built for the page goes first into pcx_buffer and from there into the head of the
// image buffer.
void place_pcx_header(const convert::PcxHeader& header) {
  conversion.pcx_header = header;
  auto head = file_buffer_bytes(conversion.pcx_buffer).first<convert::kPcxHeaderBytes>();
  pcxkit::pcxkit_put_header(head, header);
  conversion.pcx_fill = int16_t(convert::kPcxHeaderBytes);
  std::memcpy(image_bytes(0, convert::kPcxHeaderBytes).data(), head.data(), head.size());
}

// The header, the image buffer and the records: ok or what stopped the load. The check ran on
// the file before; should it have changed since, the load tells so itself.
Status load_drawing(DosSource& source) {
  std::array<uint8_t, convert::kDrawingHeaderBytes> header;
  // Reading the header also moves the source on to the body, which decode_drawing_body continues
  // from at the end.
  const size_t header_length = convert::read_fully(source, header);
  if (header_length < header.size()) return Status::failure(message::kDrawingFormat);
  if (const int check = convert::drawing_check_header(header)) {
    return Status::failure(convert::drawing_check_message(check));
  }
  const auto type = settings.output_type == OutputType::black_and_white_640 ? convert::OutputType::black_and_white
                                                                            : convert::OutputType::colour;
  const convert::Result<convert::PageGeometry> geometry = convert::drawing_page_geometry(header, type);
  if (!geometry.ok()) return geometry.status();
  keep_geometry(geometry.value());
  // The width is passed in bits: 320 pixels at 2 bits each would give 640. This reads the fields
  // keep_geometry has just set, and it comes before place_pcx_header, which already writes into
  // the buffer.
  const Status allocated = image_allocate(conversion.page_width * conversion.bits_per_pixel, conversion.page_height);
  if (!allocated.ok()) return allocated;
  place_pcx_header(convert::pcx_header_for_drawing(geometry.value(), type));
  conversion.page_bytes = geometry.value().page_bytes();
  // The page begins right behind the header bytes, so decoding leaves the header in front of it
  // intact. drawing_to_pcx takes the same span again from page_bytes.
  std::span<uint8_t> page = image_bytes(convert::kPcxHeaderBytes, conversion.page_bytes);
  return convert::decode_drawing_body(source, geometry.value(), page);
}

// Resetting the handle to kNoFile makes a second call harmless; failure_exit relies on this when
// the open itself failed and there is nothing to close.
void close_input(pc::dos::Client& dos) {
  if (conversion.input_file == kNoFile) return;
  dos.close(uint16_t(conversion.input_file));
  conversion.input_file = kNoFile;
}

// The message has been shown; nothing of the load is kept.
void failure_exit(pc::dos::Client& dos) {
  status_close();
  close_input(dos);
  image_free();
  conversion.load_failed = 1;
  dialogue.ask_again = 1;
}

}  // namespace

Status drawing_check() {
  pc::dos::Client dos = dos_client();
  const pc::dos::Opened file = dos.open(names.input_name, pc::dos::kAccessRead);
  if (file.error != 0) return open_refusal(file.error, message::kFileNotFound);
  DosSource source(dos, file.handle, conversion.record_buffer, kFileBufferBytes);
  std::array<uint8_t, convert::kDrawingHeaderBytes> header;
  const size_t length = convert::read_fully(source, header);
  // Closed before the header is judged, so no outcome leaves the handle open; the preview opens
  // the file anew.
  dos.close(file.handle);
  // Only the bytes really read are passed on, so a file of 10 bytes is judged as 10 and not as a
  // full header padded with leftover array contents.
  const int check = convert::drawing_check_header(std::span<const uint8_t>(header.data(), length));
  return check == 0 ? Status::ok_status() : Status::failure(convert::drawing_check_message(check));
}

void drawing_preview() {
  conversion.load_failed = 0;
  pc::dos::Client dos = dos_client();
  const pc::dos::Opened file = dos.open(names.input_name, pc::dos::kAccessRead);
  if (file.error != 0) {
    show_message(message::kCannotOpenDrawing, nullptr);
    return failure_exit(dos);
  }
  // Recorded before anything can fail, because failure_exit finds the handle to close here.
  conversion.input_file = int16_t(file.handle);
  status_open("Loading DIAGRIX file...");
  DosSource source(dos, file.handle, conversion.record_buffer, kFileBufferBytes);
  const Status loaded = load_drawing(source);
  // Tested ahead of the load's own result: a failed read can also cut the header short, which
  // load_drawing would report as a wrong format.
  if (!source.status().ok()) {
    // A read that failed is no end of the file: the page would be short and called a success.
    show_message(source.status(), names.input_name);
    return failure_exit(dos);
  }
  if (!loaded.ok()) {
    show_message(loaded, nullptr);
    return failure_exit(dos);
  }
  close_input(dos);
  status_close();
  preview_question("  to a PCX file?");
}

void drawing_to_pcx() {
  pc::dos::Client dos = dos_client();
  if (!output_create(dos, message::kCannotOpenPcx)) return;
  status_open("Conversion in progress...");
  std::span<uint8_t> page = image_bytes(convert::kPcxHeaderBytes, conversion.page_bytes);
  const bool reversed = settings.output_color == OutputColor::reversed;
  // The reversal happens in the image buffer itself, not in a copy, which is why the failure path
  // below has to undo it.
  if (reversed) convert::reverse_page(page);
  DosSink sink = output_sink(dos, conversion.pcx_buffer);
  const Status written = convert::encode_pcx(conversion.pcx_header, page, size_t(conversion.bytes_per_row), sink);
  // The encoder's status goes through output_finish whether it is good or bad, so the output is
  // finished on both paths and one result decides.
  if (const Status made = output_finish(dos, written); !made.ok()) {
    if (reversed) convert::reverse_page(page);  // as loaded, for the next output name
    status_close();
    return output_failed(made);
  }
  // Closed first because the message box opens on the same rows and columns.
  status_close();
  show_message(message::kSuccess, nullptr);
  image_free();
}

}  // namespace shell
