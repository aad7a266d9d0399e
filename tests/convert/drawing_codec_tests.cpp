// The drawing side of the codec: header, check, geometry, records decoded into a page.
#include <gtest/gtest.h>

#include <random>

#include "codec_test_support.h"
#include "convert/drawing_reader.h"
#include "convert/messages.h"

namespace {

using namespace codec_test;
using convert::OutputType;
using convert::PageGeometry;

// What one load gave: when the header is refused, code holds the geometry's error and page stays
// empty.
struct Loaded {
  int code = 0;
  PageGeometry geometry;
  Bytes page;
};

// Takes a whole file, header and body, the way the codec does: the geometry comes from the header,
// then the body from byte 16 on is decoded into a page of that size. The early return on a refused
// header also keeps begin() + 16 from running past a file shorter than its header. The reads list
// sets where the body is cut between reads.
Loaded load(const Bytes& file, OutputType type = OutputType::black_and_white, std::vector<size_t> reads = {}) {
  Loaded loaded;
  auto geometry = convert::drawing_page_geometry(file, type);
  if (!geometry.ok()) {
    loaded.code = geometry.code();
    return loaded;
  }
  loaded.geometry = geometry.value();
  // The 0xAA fill makes a blank cell the decoder fails to clear show up as a difference, where a
  // zeroed page would hide it.
  loaded.page.assign(loaded.geometry.page_bytes(), 0xAA);  // not cleared, as an allocation leaves it
  ScriptedSource body(Bytes(file.begin() + 16, file.end()), std::move(reads));
  loaded.code = convert::decode_drawing_body(body, loaded.geometry, loaded.page).code();
  return loaded;
}

TEST(DrawingHeader, FullPageHeaderBytes) {
  // Five fields of a tag and a two-byte value, high byte first, then a closing byte: 80 is 00 50
  // and 7680 is 1E 00. The tags 1 to 5 therefore sit at offsets 0, 3, 6, 9 and 12.
  EXPECT_EQ(hex(drawing_header(80, 7680)), "01 00 50 02 1E 00 03 00 00 04 00 00 05 00 00 00");
}

// The check looks at length and tags: too few bytes give 2, a wrong tag gives 3, while the value
// of field 3 and the closing byte may be anything.
TEST(DrawingCheck, ResultsForHeaderBytes) {
  struct Case {
    const char* name;
    Bytes bytes;
    int result;
  };
  Bytes good = drawing_header(2, 4);
  // Each call copies the good header, so a case differs from it in one byte and its result can
  // only come from that byte.
  auto changed = [&](size_t offset, uint8_t value) {
    Bytes bytes = good;
    bytes[offset] = value;
    return bytes;
  };
  const Case cases[] = {
      {"exactly the header", good, 0},
      {"closing byte changed", changed(15, 0x77), 0},
      {"field 3 value changed", changed(7, 0x12), 0},
      {"15 bytes", Bytes(good.begin(), good.end() - 1), 2},
      {"empty", {}, 2},
      {"tag 1 wrong", changed(0, 0x02), 3},
      {"tag 2 wrong", changed(3, 0x00), 3},
      {"tag 3 wrong", changed(6, 0x04), 3},
      {"tag 4 wrong", changed(9, 0xFF), 3},
      {"tag 5 wrong", changed(12, 0x06), 3},
  };
  for (const Case& c : cases) EXPECT_EQ(convert::drawing_check_header(c.bytes), c.result) << c.name;
  // The check's results are not message numbers themselves. A short header, result 2, maps to 13,
  // and a wrong tag, result 3, maps to 20.
  EXPECT_EQ(convert::drawing_check_message(1), 2);
  EXPECT_EQ(convert::drawing_check_message(2), 13);
  EXPECT_EQ(convert::drawing_check_message(3), 20);
}

// Cell rows are total / across rounded down, so 10 cells at 3 across make 3 rows and the tenth
// cell has no place. Cells are 8 pixels each way: 8192 of them reach 65536 pixels, and one more in
// either direction is refused with 21.
TEST(DrawingGeometry, RefusesPagesNoPcxCanHold) {
  struct Case {
    uint16_t across, total;
    int code;
    uint32_t rows;
  };
  const Case cases[] = {
      {80, 7680, 0, 96},  {3, 10, 0, 3},        // the rest of total / across are cells beyond the page
      {0, 7680, 21, 0},                         // no cells across
      {80, 79, 21, 0},                          // not one whole cell row
      {8192, 8192, 0, 1}, {8193, 8193, 21, 0},  // 65536 pixels wide is the most a PCX header says
      {1, 8192, 0, 8192}, {1, 8193, 21, 0},
  };
  for (const Case& c : cases) {
    auto geometry = convert::drawing_page_geometry(drawing_header(c.across, c.total), OutputType::black_and_white);
    EXPECT_EQ(geometry.code(), c.code) << c.across << " x " << c.total;
    // A refused geometry has no value to read, so the rows are compared only on success.
    if (geometry.ok()) {
      EXPECT_EQ(geometry.value().cell_rows, c.rows) << c.across << " x " << c.total;
    }
  }
}

TEST(DrawingGeometry, PcxHeaderForBothOutputTypes) {
  auto bw = convert::drawing_page_geometry(drawing_header(80, 2000), OutputType::black_and_white).value();
  // 2000 cells at 80 across are 25 rows, a picture of 640 by 200 pixels. The header stores the
  // last pixel's position, low byte first: 639 is 7F 02 and 199 is C7 00, followed by 640 and 200
  // as the resolution.
  EXPECT_EQ(hex(header_bytes(convert::pcx_header_for_drawing(bw, OutputType::black_and_white)), 16),
            "0A 03 01 01 00 00 00 00 7F 02 C7 00 80 02 C8 00 ...");
  auto colour = convert::drawing_page_geometry(drawing_header(40, 1000), OutputType::colour).value();
  Bytes header = header_bytes(convert::pcx_header_for_drawing(colour, OutputType::colour));
  EXPECT_EQ(hex(header, 16), "0A 03 01 02 00 00 00 00 3F 01 C7 00 40 01 C8 00 ...");
  // One plane, then the bytes in a line: 40 cells of 8 pixels at 2 bits are 80 bytes, 50 00. The
  // buffer holds the 128-byte header and 200 such lines.
  EXPECT_EQ(hex(Bytes(header.begin() + 64, header.begin() + 70)), "00 01 50 00 00 00");
  EXPECT_EQ(convert::drawing_buffer_bytes(colour), 128u + 80u * 200u);
}

// Draws the two cells on the diagonal: cell 0, a run of 0x0008 that skips cells 1 and 2, then cell
// 3. Their set bits lie in the first and last lines at opposite corners, so a swapped row, column
// or bit order changes the page.
Bytes two_by_two() {
  return concat({drawing_header(2, 4), cell_record({0x80, 0, 0, 0, 0, 0, 0, 0x01}), blank_run(0x0008),
                 cell_record({0x01, 0, 0, 0, 0, 0, 0, 0x80})});
}

TEST(DrawingReader, TwoByTwoInBlackAndWhite) {
  Loaded loaded = load(two_by_two());
  ASSERT_EQ(loaded.code, 0);
  EXPECT_EQ(loaded.geometry.bytes_per_row, 2u);
  EXPECT_EQ(loaded.geometry.page_width, 16u);
  Bytes expected(32, 0);
  expected[0] = expected[31] = 0x80;
  expected[14] = expected[17] = 0x01;
  EXPECT_EQ(hex(loaded.page, 32), hex(expected, 32));
}

TEST(DrawingReader, TwoByTwoInColour) {
  Loaded loaded = load(two_by_two(), OutputType::colour);
  ASSERT_EQ(loaded.code, 0);
  EXPECT_EQ(loaded.geometry.bytes_per_row, 4u);
  // Each pixel takes two bits, so a cell's line is two bytes, the left pixels first, and a page
  // line is four.
  Bytes expected(64, 0);
  expected[0] = 0xC0;                                // cell 0, line 0: 0x80
  expected[28] = 0x00, expected[29] = 0x03;          // cell 0, line 7: 0x01
  expected[32 + 2] = 0x00, expected[32 + 3] = 0x03;  // cell 3, line 0: 0x01
  expected[32 + 28 + 2] = 0xC0;                      // cell 3, line 7: 0x80
  EXPECT_EQ(hex(loaded.page, 64), hex(expected, 64));
}

// Each bit is doubled in place: 0xA5 is 10100101, which becomes 11001100 00110011, or 0xCC33.
TEST(DrawingReader, WidenBits) {
  EXPECT_EQ(convert::widen_bits(0x00), 0x0000);
  EXPECT_EQ(convert::widen_bits(0x80), 0xC000);
  EXPECT_EQ(convert::widen_bits(0x01), 0x0003);
  EXPECT_EQ(convert::widen_bits(0xA5), 0xCC33);
}

// Where a cell drawn after a blank run lands: the run's length is the cell's position.
TEST(DrawingReader, BlankRunLengths) {
  struct Case {
    uint16_t value;
    uint32_t cells;
  };
  // The cell count is the value shifted right by two, its low two bits ignored: 0x000F gives 3 as
  // 0x000C does, and 0x0003 gives 0. The longest run, 16383, still leaves the cell after it on the
  // page, as the last of 16384.
  const Case cases[] = {{0x000C, 3}, {0x000F, 3}, {0x0003, 0}, {0x0000, 0}, {0x0140, 80}, {0xFFFC, 16383}};
  for (const Case& c : cases) {
    // 128 cells across: the longer runs cross row ends.
    Loaded loaded =
        load(concat({drawing_header(128, 16384), blank_run(c.value), cell_record({1, 1, 1, 1, 1, 1, 1, 1})}));
    ASSERT_EQ(loaded.code, 0) << c.value;
    size_t first_set = size_t(std::find(loaded.page.begin(), loaded.page.end(), 1) - loaded.page.begin());
    // A row of cells is 8 lines of 128 bytes. After 16383 cells the next one is in row 127, column
    // 127, so its first byte is at 127 * 1024 + 127 = 130175. If no cell was drawn, find gives the
    // page's size and the comparison fails.
    EXPECT_EQ(first_set, size_t(c.cells / 128) * 8 * 128 + c.cells % 128) << "run value " << c.value;
  }
}

TEST(DrawingReader, MarkerCellsReadAsBlank) {
  struct Case {
    Bytes cell;
    bool blank;
  };
  // The low four bits of the first four bytes are free, as are bits 2 to 6 of the seventh. A
  // change to the fifth byte, or to bit 0 of the seventh, makes it an ordinary cell that is drawn.
  const Case cases[] = {
      {{0x40, 0xA0, 0xE0, 0xA0, 0x00, 0xFE, 0x82, 0xFE}, true},
      {{0x4F, 0xA5, 0xEA, 0xA0, 0x00, 0xFE, 0xFE, 0xFE}, true},  // the don't-care bits
      {{0x40, 0xA0, 0xE0, 0xA0, 0x01, 0xFE, 0x82, 0xFE}, false},
      {{0x40, 0xA0, 0xE0, 0xA0, 0x00, 0xFE, 0x83, 0xFE}, false},
  };
  for (const Case& c : cases) {
    Bytes file = drawing_header(1, 1);
    file.push_back(0xFF);
    file.insert(file.end(), c.cell.begin(), c.cell.end());
    Loaded loaded = load(file);
    ASSERT_EQ(loaded.code, 0);
    bool blank = std::all_of(loaded.page.begin(), loaded.page.end(), [](uint8_t b) { return b == 0; });
    EXPECT_EQ(blank, c.blank) << hex(c.cell);
  }
}

TEST(DrawingReader, CellRecordSplitAcrossReadsAtEveryOffset) {
  Bytes file = concat({drawing_header(2, 2), blank_run(4), cell_record({1, 2, 3, 4, 5, 6, 7, 8})});
  Bytes whole = load(file).page;
  // The body is 3 bytes of blank run and 9 of cell record, so splits 1 to 11 cut it at every inner
  // byte, within either record and between them.
  for (size_t split = 1; split < 12; ++split) {
    Loaded loaded = load(file, OutputType::black_and_white, {split});
    ASSERT_EQ(loaded.code, 0) << split;
    EXPECT_EQ(loaded.page, whole) << "first read of " << split << " bytes";
  }
  // Full reads of 7991 bytes: zero-length runs move the cell record across a read's end. Records
  // are 3 or 9 bytes long, so the ends of the first three reads (7991, 15982, 23973: one of each
  // remainder by 3) between them cut the record after every one of its first 8 bytes.
  for (size_t read_end : {size_t(7991), size_t(15982), size_t(23973)}) {
    for (size_t in_first = 1; in_first < convert::kCellRecordBytes; ++in_first) {
      // The cell record must start in_first bytes before the read ends. What precedes it is made
      // of 3-byte runs, so only starts divisible by 3 can be built: a read end of 7991 serves 2, 5
      // and 8, 15982 serves 1, 4 and 7, and 23973 serves 3 and 6.
      size_t start = read_end - in_first;
      if (start % 3 != 0) continue;
      Bytes body;
      // One run fewer than start / 3, because blank_run(4) fills the last three bytes before the
      // cell. Zero-length runs move no cell, so the page must equal the short file's.
      for (size_t i = 0; i < start / 3 - 1; ++i) body.insert(body.end(), {0x00, 0x00, 0x00});
      Loaded loaded = load(concat({drawing_header(2, 2), body, blank_run(4), cell_record({1, 2, 3, 4, 5, 6, 7, 8})}));
      ASSERT_EQ(loaded.code, 0) << in_first;
      EXPECT_EQ(loaded.page, whole) << in_first << " bytes of the cell record before byte " << read_end;
    }
  }
}

TEST(DrawingReader, BodiesThatDoNotFitTheHeader) {
  struct Case {
    const char* name;
    Bytes body;
    int code;
    Bytes page;
  };
  Bytes ones = cell_record({1, 1, 1, 1, 1, 1, 1, 1});
  // The page is a single cell of 8 bytes. Surplus cells and a record cut off by the end are no
  // error, but a byte that starts no record is, even when the page is already full or nothing
  // follows it.
  const Case cases[] = {
      {"header only: a cleared page", {}, 0, Bytes(8, 0)},
      {"cells beyond the page are dropped", concat({ones, ones, ones}), 0, Bytes(8, 1)},
      {"a run past the page, then a cell", concat({blank_run(0x0100), ones}), 0, Bytes(8, 0)},
      {"cut-off last record is ignored", concat({Bytes{0xFF, 1, 1, 1}}), 0, Bytes(8, 0)},
      {"cut-off blank run is ignored", concat({ones, Bytes{0x00, 0x01}}), 0, Bytes(8, 1)},
      {"a byte that starts no record", concat({Bytes{0x41}, ones}), 21, {}},
      {"bad byte after the page is full", concat({ones, ones, Bytes{0x41}}), 21, {}},
      {"bad byte as the last byte", concat({ones, Bytes{0x02}}), 21, {}},
  };
  for (const Case& c : cases) {
    Loaded loaded = load(concat({drawing_header(1, 1), c.body}));
    EXPECT_EQ(loaded.code, c.code) << c.name;
    if (c.code == 0) {
      EXPECT_EQ(loaded.page, c.page) << c.name;
    }
  }
}

// Every form of the eight-cell step draws the page the first form draws: stretches of cell records
// of every length (marker cells among them with their don't-care bits, cells one bit from a
// marker, blank cells) between blank runs, on rows of widths around the groups of eight, in both
// pixel depths, read in pieces that cut records and groups.
TEST(DrawingReader, EveryCellPathDrawsThePageOfTheFirst) {
  // The fixed seed repeats the same bodies on every run, so a failing trial can be reproduced.
  std::mt19937 random(37);
  auto random_cell = [&] {
    Bytes cell(8);
    switch (random() % 5) {
      case 0:
        cell = {uint8_t(0x40 | random() % 16),
                uint8_t(0xA0 | random() % 16),
                uint8_t(0xE0 | random() % 16),
                uint8_t(0xA0 | random() % 16),
                0x00,
                0xFE,
                uint8_t(0x82 | (random() % 32) << 2),
                0xFE};
        // Half the markers get one bit flipped. If it is a don't-care bit the cell remains a
        // marker, otherwise it must be drawn.
        if (random() % 2) cell[random() % 8] ^= uint8_t(1 << (random() % 8));  // perhaps no marker
        break;
      case 1: break;  // blank
      default:
        for (uint8_t& b : cell) b = uint8_t(random());
    }
    return cell;
  };
  const convert::DrawingCellPath& first = convert::drawing_cell_paths().front();
  for (OutputType type : {OutputType::black_and_white, OutputType::colour}) {
    for (uint16_t across : {1, 7, 8, 9, 16, 23, 40, 79, 80}) {
      for (int trial = 0; trial < 8; ++trial) {
        uint16_t rows = uint16_t(1 + random() % 6);
        Bytes body;
        // Each pass adds at least the 3 bytes of a blank run, so the loop ends even when the
        // stretch of cells is empty.
        while (body.size() < size_t(across) * rows * 10) {
          // A stretch may be up to 2 * across + 8 cells long, enough to cross row ends and still
          // leave remainders beside the groups of eight.
          for (size_t n = random() % (2 * across + 9); n > 0; --n) body = concat({body, Bytes{0xFF}, random_cell()});
          body = concat({body, blank_run(uint16_t((random() % (across + 2)) << 2))});
        }
        Bytes file = concat({drawing_header(across, uint16_t(across * rows)), body});
        PageGeometry geometry = convert::drawing_page_geometry(file, type).value();
        std::vector<size_t> reads = {1 + random() % 100, 1 + random() % 100, 1 + random() % 100};
        Bytes expected(geometry.page_bytes(), 0xAA);
        ScriptedSource whole(body, {});
        ASSERT_TRUE(convert::decode_drawing_body(whole, geometry, expected, first).ok());
        // The first form is run again here too, now in pieces, so a fault in joining reads shows
        // apart from one in another form's drawing.
        for (const convert::DrawingCellPath& path : convert::drawing_cell_paths()) {
          Bytes page(geometry.page_bytes(), 0xAA);
          ScriptedSource pieces(body, reads);
          ASSERT_TRUE(convert::decode_drawing_body(pieces, geometry, page, path).ok());
          ASSERT_EQ(page, expected) << path.name << ", " << across << " across, " << rows << " rows, "
                                    << (type == OutputType::colour ? "colour" : "black and white") << ", trial "
                                    << trial;
        }
      }
    }
  }
}

// Code 21 is what the reader gives for refused geometry and for bytes that start no record.
// Success, 0, and a number with no message, such as 40, both give an empty text.
TEST(Messages, TextsByCode) {
  EXPECT_EQ(convert::message_text(21), "21 - Format error in DIAGRIX file");
  EXPECT_EQ(convert::message_text(33), "33 - Truncating length for DIAGRIX");
  EXPECT_EQ(convert::message_text(2), "2 - File not found");
  EXPECT_EQ(convert::message_text(0), "");
  EXPECT_EQ(convert::message_text(40), "");
}

}  // namespace
