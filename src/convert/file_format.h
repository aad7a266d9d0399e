// A file format as the converters know it, in one entry: how a file's start tells it, how its
// page is read, how a page is written. The drawing and PCX entries are the codec's own; the PNG
// entry and the table of all of them (file_formats.h) are in convert_png, so TRAXIM links no PNG.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/codec_result.h"
#include "convert/drawing_format.h"

namespace convert {

// Which pixels of a PNG are drawn. Luminance is ITU-R BT.601's 0.299 R + 0.587 G + 0.114 B on the stored
// (gamma-encoded) values, as Pillow's, ImageMagick's and netpbm's grey conversions take it, so a
// file thresholded by them gives the same cells. A pixel of alpha a is first laid over the page:
// white, or black when negative. A fully transparent pixel is never drawn.
struct PngThreshold {
  uint32_t threshold = 128;  // 0 to 255: drawn where darker (or, negative, not darker)
  bool negative = false;     // light drawing on a dark image
};

constexpr uint32_t kDefaultPngThreshold = 128;

// How pages are read and written. The defaults are TRAXIM's start settings: `info` and `show`
// read every file with them.
struct ConversionSettings {
  OutputType output_type = OutputType::black_and_white;  // of a PCX written: the bits a drawing is read at
  bool reversed = true;  // "Black & White Reversed": a PCX page, read or written, black and white exchanged
  PngThreshold png;      // a PNG page read by this rule, and written white on black when negative
  uint64_t available_memory = kConventionalMemoryBytes;
};

// A page of whole cells: cells_across x bits_per_pixel bytes a line, cell_rows x 8 lines, a set
// bit drawn.
struct Page {
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;
  uint32_t bits_per_pixel = 1;  // 2 only for a drawing read for a colour PCX
  std::span<uint8_t> bytes;
  uint32_t bytes_per_row() const { return cells_across * bits_per_pixel; }
  uint32_t width() const { return cells_across * 8; }
  uint32_t height() const { return cell_rows * 8; }
};

// What a file's header says, also where a check then refuses it: what `dgxconv info` prints.
struct HeaderFacts {
  bool has_geometry = false;  // the four fields below are set
  uint32_t cells_across = 0;
  uint32_t cell_rows = 0;  // every cell row of the file, those beyond 96 included
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t bits_per_pixel = 0;                    // a PCX's bits per pixel times its planes; 0 unknown
  std::optional<uint16_t> horizontal_resolution;  // PCX only
  std::optional<uint16_t> vertical_resolution;
};

struct FileFormat;

// A file's page as its format's reader made it.
struct PageRead {
  const FileFormat* format = nullptr;  // what the file was read as; nullptr when its content is none
  Status status;                       // the first problem, with the code TRAXIM shows for it
  bool truncated = false;              // the warning 33 was due, whatever came after
  HeaderFacts header;
  Page page;  // when status is ok; its bytes are in the caller's work
};

// One entry of the table. A reader checks in TRAXIM's order and tests the memory its page needs
// against settings.available_memory (8) before it takes any of work for the page.
struct FileFormat {
  const char* kind;           // its name in `dgxconv info`: "drawing", "PCX", "PNG"
  const char* extension;      // given to outputs (".DGX"), and what a name is told by, in any case
  const char* message_image;  // the image TRAXIM's texts name in messages about such a file: "PCX", "PNG"
  int cannot_open;            // the message for such a file that will not open: 22 or 23
  bool writes_colour;         // its writer takes the 2-bit page of TRAXIM's colour type
  // ok when the file's first bytes (up to kSniffBytes) are this format's; else what a file named
  // as this format but of no known content is told.
  Status (*sniff)(std::span<const uint8_t> start);
  // The whole file from its first byte into a page in work.
  PageRead (*read)(ByteSource& source, const ConversionSettings& settings, std::vector<uint8_t>& work);
  // The whole file; it may change the page's bytes (a PCX reversed in place). kSystemError with
  // the errno for a failed write.
  Status (*write)(const Page& page, const ConversionSettings& settings, ByteSink& sink);
};

extern const FileFormat kDrawingFile;  // drawing_file.cpp
extern const FileFormat kPcxFile;      // pcx_file.cpp

// The file as format, from its first byte. work holds the page; reusing it saves an allocation.
PageRead read_page(ByteSource& source, const FileFormat& format, const ConversionSettings& settings,
                   std::vector<uint8_t>& work);

// The first bytes of work, which grows to hold them: a reader's page after its memory test.
std::span<uint8_t> page_space(std::vector<uint8_t>& work, size_t bytes);

}  // namespace convert
