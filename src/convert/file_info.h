// What a file is, told from its content: its format, what its header says, the cells its
// conversion draws, and the first problem TRAXIM or dgxconv would report for it.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/file_format.h"

namespace convert {

struct FileInfo {
  const FileFormat* format = nullptr;  // from the content; nullptr when it is none of them
  HeaderFacts header;
  // The cells the conversion with the default settings draws (a drawing's own, markers blank;
  // a PCX to a drawing reversed, TRAXIM's start setting; a PNG at threshold 128); once read whole.
  std::optional<uint32_t> drawn_cells;
  bool truncated = false;  // the warning 33: more than 96 cell rows
  Status problem;          // the first problem: a message code, and for PNG the library's reason
};

// Reads source and tells what it holds. A file whose content is none of the formats gets the
// message the sniff of the format it is named as gives (named_as): 24 for PCX and PNG, 13 or 20
// for a drawing or no format. work is scratch reused from file to file.
FileInfo inspect_file(ByteSource& source, const FileFormat* named_as, std::vector<uint8_t>& work);

// The cells of a page (cells_across bytes a line, whole cell rows) with a pixel set.
uint32_t count_drawn_cells(std::span<const uint8_t> page, uint32_t cells_across);

}  // namespace convert
