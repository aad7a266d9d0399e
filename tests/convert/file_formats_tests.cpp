// The table of file formats: a file told by its content or its name, a page read whatever the
// format, and every format reading back what it writes.
#include "convert/file_formats.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "codec_test_support.h"
#include "convert/conversion.h"
#include "convert/png_file.h"

namespace {

namespace fs = std::filesystem;
using codec_test::Bytes;

Bytes file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<fs::path> every_fixture() {
  std::vector<fs::path> files;
  for (const fs::path& folder :
       {fs::path(TEST_DATA_DIR) / "good", fs::path(TEST_DATA_DIR) / "bad", fs::path(SAMPLES_DIR)}) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  return files;
}

void expect_same_read(const convert::PageRead& told, const convert::PageRead& known, const std::string& label) {
  EXPECT_EQ(told.status.code(), known.status.code()) << label;
  EXPECT_STREQ(told.status.detail(), known.status.detail()) << label;
  EXPECT_EQ(told.truncated, known.truncated) << label;
  EXPECT_EQ(told.header.has_geometry, known.header.has_geometry) << label;
  EXPECT_EQ(told.header.width, known.header.width) << label;
  EXPECT_EQ(told.header.height, known.header.height) << label;
  EXPECT_EQ(told.header.bits_per_pixel, known.header.bits_per_pixel) << label;
  EXPECT_EQ(told.header.horizontal_resolution, known.header.horizontal_resolution) << label;
  EXPECT_EQ(told.page.cells_across, known.page.cells_across) << label;
  EXPECT_EQ(told.page.cell_rows, known.page.cell_rows) << label;
  EXPECT_TRUE(std::ranges::equal(told.page.bytes, known.page.bytes)) << label;
}

// The bytes read to tell the format reach its reader again, whatever the reads' sizes and the
// name: what info and show find is what the conversion of that format reads.
TEST(FileFormats, AFileToldByItsContentReadsAsItsFormatReadsIt) {
  std::vector<const convert::FileFormat*> names = {nullptr};
  for (const convert::FileFormat* format : convert::file_formats()) names.push_back(format);
  std::vector<uint8_t> told_work, known_work;
  for (const fs::path& path : every_fixture()) {
    const Bytes bytes = file_bytes(path);
    for (const convert::FileFormat* named_as : names) {
      const std::string label = path.filename().string() + " named as " + (named_as ? named_as->kind : "nothing");
      convert::MemorySource told_source(bytes, 7);
      const convert::PageRead told = convert::read_any_page(told_source, named_as, {}, told_work);
      if (told.format == nullptr) {
        EXPECT_FALSE(told.status.ok()) << label;
        continue;
      }
      convert::MemorySource known_source(bytes);
      expect_same_read(told, convert::read_page(known_source, *told.format, {}, known_work), label);
    }
  }
}

TEST(FileFormats, ANamesLastExtensionTellsItsFormatInAnyCase) {
  const std::pair<const char*, const convert::FileFormat*> cases[] = {
      {"plan.dgx", &convert::kDrawingFile},
      {"SCAN.PcX", &convert::kPcxFile},
      {"a.b.png", &convert::kPngFile},
      {".png", &convert::kPngFile},
      {"plan.dgx.txt", nullptr},
      {"plan", nullptr},
      {"scans.png/plan", nullptr},
      {"dir/Plan.DGX", &convert::kDrawingFile},
      {"plan.pcxx", nullptr},
  };
  for (const auto& [name, format] : cases) EXPECT_EQ(convert::format_named(name), format) << name;
}

// A page of two cell rows of three cells, no cell a marker.
Bytes test_page() {
  Bytes page(3 * 2 * 8);
  uint32_t state = 12345;
  for (uint8_t& byte : page) {
    state = state * 1103515245u + 12345u;
    byte = uint8_t(state >> 16);
  }
  return page;
}

// A format added to the table is held to this at once.
TEST(FileFormats, EveryFormatReadsBackThePageItWrites) {
  for (const convert::FileFormat* format : convert::file_formats()) {
    Bytes written = test_page();  // a writer may change the page it is given
    const convert::Page page{3, 2, 1, written};
    convert::VectorSink sink;
    ASSERT_TRUE(format->write(page, {}, sink).ok()) << format->kind;
    convert::MemorySource source(sink.bytes);
    std::vector<uint8_t> work;
    const convert::PageRead read = convert::read_any_page(source, nullptr, {}, work);
    EXPECT_EQ(read.format, format) << format->kind;
    ASSERT_TRUE(read.status.ok()) << format->kind << ": " << read.status.code();
    EXPECT_EQ(read.page.cells_across, 3u) << format->kind;
    EXPECT_EQ(read.page.cell_rows, 2u) << format->kind;
    EXPECT_EQ(Bytes(read.page.bytes.begin(), read.page.bytes.end()), test_page()) << format->kind;
  }
}

// TRAXIM's colour type widens a drawing to 2 bits for a PCX only: any other output is the page
// of black and white.
TEST(Conversions, OnlyAFormatThatWritesColourGetsTheTwoBitPage) {
  const Bytes drawing = file_bytes(fs::path(TEST_DATA_DIR) / "good" / "two-by-two.dgx");
  convert::ConversionSettings colour;
  colour.output_type = convert::OutputType::colour;
  for (const convert::FileFormat* to : convert::file_formats()) {
    std::vector<uint8_t> work;
    convert::MemorySource black_and_white_source(drawing), colour_source(drawing);
    convert::VectorSink black_and_white_file, colour_file;
    ASSERT_TRUE(
        convert::convert_file(black_and_white_source, black_and_white_file, convert::kDrawingFile, *to, {}, work)
            .status.ok());
    ASSERT_TRUE(
        convert::convert_file(colour_source, colour_file, convert::kDrawingFile, *to, colour, work).status.ok());
    EXPECT_EQ(colour_file.bytes != black_and_white_file.bytes, to->writes_colour) << to->kind;
  }
}

}  // namespace
