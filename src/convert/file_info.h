// What a file is, told from its content: a drawing, a PCX or a PNG image, its geometry, the
// cells its conversion draws, and the first problem TRAXIM or dgxconv would report for it.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"

namespace convert {

enum class FileKind { unknown, drawing, pcx, png };

struct FileInfo {
  FileKind kind = FileKind::unknown;
  bool has_geometry = false;  // the fields below are set
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;  // every cell row of the file, those beyond 96 included
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits_per_pixel = 0;                    // a PCX's bits per pixel times its planes
  std::optional<uint16_t> horizontal_resolution;  // PCX only
  std::optional<uint16_t> vertical_resolution;
  // The cells the conversion with the default settings draws (a drawing's own, markers blank;
  // a PCX to a drawing reversed, TRAXIM's start setting; a PNG at threshold 128); once read whole.
  std::optional<uint32_t> drawn_cells;
  bool truncated = false;  // the warning 33: more than 96 cell rows
  Status problem;          // the first problem: a message code, and for PNG the library's reason
};

// Reads source and tells what it holds. A file whose content is none of the three kinds gets
// the message the check of the kind it is named as shows (named_as): 24 for PCX and PNG, 13 or
// 20 otherwise. work is scratch reused from file to file.
FileInfo inspect_file(ByteSource& source, FileKind named_as, std::vector<uint8_t>& work);

// The cells of a page (cells_across bytes a line, whole cell rows) with a pixel set.
uint32_t count_drawn_cells(std::span<const uint8_t> page, uint32_t cells_across);

}  // namespace convert
