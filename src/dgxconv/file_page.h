// The page of any drawing, PCX or PNG file, its kind told from its content, as its conversion
// to a drawing with the default settings reads it: what `dgxconv show` draws.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/file_info.h"

namespace dgxconv {

struct FilePage {
  convert::Status problem;  // the first problem, with the code TRAXIM would show
  bool truncated = false;   // the warning 33: cut to 96 cell rows
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;
  // cells_across bytes a line, cell_rows x 8 lines, a set bit drawn; in the caller's work.
  std::span<const uint8_t> page;
  convert::FileKind kind = convert::FileKind::unknown;  // from the content, else as named: what messages name
  uint32_t width() const { return cells_across * 8; }
  uint32_t height() const { return cell_rows * 8; }
};

// A drawing as it is; a PCX image reversed (pixel value 0 drawn), TRAXIM's start setting;
// a PNG at threshold 128. A file of none of the kinds gets the message of the kind it is
// named as (named_as), as `dgxconv info` gives it. work is scratch reused from file to file.
FilePage read_file_page(convert::ByteSource& source, convert::FileKind named_as, std::vector<uint8_t>& work);

}  // namespace dgxconv
