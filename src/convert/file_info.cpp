/*
 * Reads a page by its content with default settings, keeps the header facts and status even when
 * the read fails, and counts drawn cells on success.
 */
#include "convert/file_info.h"

#include "convert/file_formats.h"

namespace convert {

uint32_t count_drawn_cells(std::span<const uint8_t> page, uint32_t cells_across) {
  // A row_bytes of 0 would keep the loop below from ending.
  if (cells_across == 0) return 0;
  size_t row_bytes = size_t(cells_across) * 8;
  uint32_t drawn = 0;
  for (size_t row = 0; row + row_bytes <= page.size(); row += row_bytes) {
    for (size_t column = 0; column < cells_across; ++column) {
      uint8_t any = 0;
      // With 80 cells across, column 3 of the first row takes bytes 3, 83 and so on to 563.
      for (size_t line = 0; line < 8; ++line) any |= page[row + line * cells_across + column];
      drawn += any != 0;
    }
  }
  return drawn;
}

FileInfo inspect_file(ByteSource& source, const FileFormat* named_as, std::vector<uint8_t>& work) {
  const PageRead read = read_any_page(source, named_as, ConversionSettings{}, work);
  FileInfo info{read.format, read.header, std::nullopt, read.truncated, read.status};
  if (read.status.ok()) info.drawn_cells = count_drawn_cells(read.page.bytes, read.page.cells_across);
  return info;
}

}  // namespace convert
