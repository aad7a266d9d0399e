// The drawing file's 16-byte header, its page geometry, marker cells and the header check.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "convert/byte_order.h"
#include "convert/codec_result.h"
#include "convert/pcx_format.h"

namespace convert {

// TRAXIM's output types: "B & W (640x200)" at 1 bit per pixel, "Color (320x200)" at 2.
enum class OutputType { black_and_white, colour };

constexpr size_t kDrawingHeaderBytes = 16;
constexpr size_t kCellBytes = 8;
constexpr uint8_t kCellRecord = 0xFF;
constexpr uint8_t kBlankRunRecord = 0x00;
constexpr size_t kCellRecordBytes = 1 + kCellBytes;
constexpr size_t kBlankRunRecordBytes = 3;

struct DrawingField {
  uint8_t tag;
  BigEndian16 value;
};

// Five tagged fields, tags 1 to 5, and a closing byte. Only the first two values mean anything
// here; the other three and the closing byte are written as 0 and never read.
struct DrawingHeader {
  std::array<DrawingField, 5> fields;
  uint8_t closing;
  uint16_t cells_across() const { return fields[0].value.value(); }
  uint16_t total_cells() const { return fields[1].value.value(); }
};
static_assert(sizeof(DrawingHeader) == kDrawingHeaderBytes);

// A blank run's value counts its cells in quarters: the count fills the value's upper 14 bits,
// and the lowest two are no part of it, written as 0 and ignored when read (00 0F is 3 cells, as
// 00 0C is).
constexpr uint32_t kBlankRunQuartersPerCell = 4;
constexpr uint32_t kMaxBlankRunCells = 0xFFFF / kBlankRunQuartersPerCell;

struct BlankRunRecord {
  uint8_t kind = kBlankRunRecord;
  BigEndian16 quarter_cells;

  // cells: at most kMaxBlankRunCells.
  static constexpr BlankRunRecord of(uint32_t cells) {
    return {kBlankRunRecord, BigEndian16::of(uint16_t(cells * kBlankRunQuartersPerCell))};
  }
  constexpr uint32_t cells() const { return quarter_cells.value() / kBlankRunQuartersPerCell; }
};
static_assert(sizeof(BlankRunRecord) == kBlankRunRecordBytes);

// Limits TRAXIM's writer keeps.
constexpr int kMaxCellsAcross = 80;
constexpr int kMaxCellRows = 96;
// The largest free block of conventional memory when nothing is allocated.
constexpr uint64_t kConventionalMemoryBytes = 524288;

std::array<uint8_t, kDrawingHeaderBytes> drawing_header_bytes(uint16_t cells_across, uint16_t total_cells);
DrawingHeader drawing_header_from_bytes(std::span<const uint8_t, kDrawingHeaderBytes> bytes);

// drawing_check's results for the bytes the file gave: 0 good, 2 fewer than 16 bytes, 3 a wrong tag.
// (1, the file cannot be opened, is for the caller.)
int drawing_check_header(std::span<const uint8_t> first_bytes);
// The message the convert command shows for a drawing_check result: 1 -> 2, 2 -> 13, 3 -> 20.
int drawing_check_message(int check_result);

// A pattern DIAGRIX puts in cells that must not be drawn: an 'A' above a flat box.
bool is_marker_cell(std::span<const uint8_t, kCellBytes> cell);

struct PageGeometry {
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;
  uint32_t bits_per_pixel = 1;  // also the page bytes one 8-pixel cell line takes
  uint32_t bytes_per_row = 0;
  uint32_t page_width = 0;
  uint32_t page_height = 0;
  uint32_t page_bytes() const { return bytes_per_row * page_height; }
};

// The page a drawing header describes. 21 for a short header, no cells across, no whole cell row,
// or a page wider or higher than a PCX header can say (65536 pixels).
Result<PageGeometry> drawing_page_geometry(std::span<const uint8_t> header, OutputType type);
// Bytes of the image buffer the page needs, header included (what the memory test compares).
uint64_t drawing_buffer_bytes(const PageGeometry& geometry);

PcxHeader pcx_header_for_drawing(const PageGeometry& geometry, OutputType type);

}  // namespace convert
