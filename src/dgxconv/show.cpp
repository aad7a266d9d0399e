/*
 * Draws each file's page on the terminal, one file after another. A file is opened, read into a
 * page of packed bits, spread out to one byte a pixel, and handed to the terminal with its name
 * below. A file that cannot be opened or read only marks the run as failed, while an error in
 * writing to the terminal ends it.
 */
#include "dgxconv/show.h"

#include <unistd.h>

#include <cstring>

#include "convert/file_formats.h"
#include "convert/messages.h"
#include "dgxconv/batch.h"
#include "dgxconv/host_files.h"
#include "dgxconv/show_program.h"
#include "terminal_graphics/inline_terminal.h"

namespace dgxconv {

namespace {

constexpr int kUsageError = 2;
constexpr uint32_t kPageColour = 0xFFFFFF;
constexpr uint32_t kDrawnColour = 0x000000;

}  // namespace

pc::GraphicsScreen page_screen(const convert::Page& page) {
  pc::GraphicsScreen screen;
  screen.width = int(page.width());
  screen.height = int(page.height());
  screen.palette[0] = kPageColour;
  screen.palette[1] = kDrawnColour;
  screen.pixels.assign(size_t(screen.width) * size_t(screen.height), 0);
  const size_t row_bytes = page.cells_across;
  // Rows not wholly in the bytes stay colour 0: with 10 bytes a row and 25 bytes, rows 0 and 1 are
  // copied, row 2 would need 30.
  for (size_t y = 0; y < page.height() && (y + 1) * row_bytes <= page.bytes.size(); ++y) {
    const uint8_t* line = page.bytes.data() + y * row_bytes;
    uint8_t* out = screen.pixels.data() + y * size_t(screen.width);
    // The highest bit is the leftmost pixel: x = 10 takes bit 5 of byte 1.
    for (size_t x = 0; x < size_t(screen.width); ++x) out[x] = (line[x / 8] >> (7 - x % 8)) & 1;
  }
  screen.touch();
  return screen;
}

int run_show(const std::vector<std::string>& files, std::FILE* errors) {
  if (!isatty(STDOUT_FILENO)) {
    std::fputs(kShowNeedsATerminal, errors);
    return kUsageError;
  }
  pc::host::InlineTerminal terminal(STDOUT_FILENO);
  Workspace work;
  bool any_failed = false;
  for (const std::string& name : files) {
    const convert::FileFormat* named = convert::format_named(name);
    InputFile source(work.input);
    if (int error = source.open(name)) {
      std::fputs(message_line(name, open_failure(error, named), named).c_str(), errors);
      any_failed = true;
      continue;
    }
    // A drawing as it is; a PCX image reversed (pixel value 0 drawn), TRAXIM's start setting;
    // a PNG at threshold 128: what its conversion to a drawing reads.
    const convert::PageRead read = convert::read_any_page(source, named, convert::ConversionSettings{}, work.page);
    const convert::FileFormat* format = format_in_messages(read.format, name);
    // Truncation alone is a warning: the exit status is unchanged, and the page is still drawn if
    // the status is ok.
    if (read.truncated) {
      std::fputs(message_line(name, convert::Status::failure(convert::message::kTruncatingLength), format).c_str(),
                 errors);
    }
    if (!read.status.ok()) {
      std::fputs(message_line(name, read.status, format).c_str(), errors);
      any_failed = true;
      continue;
    }
    // Later files would go to the same output, so an error here returns without trying them.
    int error = terminal.show(page_screen(read.page));
    if (error == 0) error = terminal.write_text(printable_name(name) + "\n");
    if (error != 0) {
      std::fprintf(errors, "dgxconv: standard output: %s\n", std::strerror(error));
      return 1;
    }
  }
  return any_failed ? 1 : 0;
}

}  // namespace dgxconv
