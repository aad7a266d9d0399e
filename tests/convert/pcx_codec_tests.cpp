// The PCX side of the codec: encoding pages, reading PCX images, writing drawings, round trips.
#include <gtest/gtest.h>

#include <random>

#include "codec_test_support.h"
#include "convert/conversion.h"
#include "convert/drawing_reader.h"
#include "convert/drawing_writer.h"
#include "convert/pcx_encoder.h"
#include "convert/pcx_line_encoder.h"
#include "convert/pcx_reader.h"

namespace {

using namespace codec_test;
using convert::ConversionSettings;
using convert::OutputType;

// A byte can cost at most two in the output (a lone value of 0xC0 or more becomes a count byte and
// the value), so twice the line is enough room. The encoder returns the length it used and the
// buffer is cut to that.
Bytes encode_line(const Bytes& line) {
  Bytes out(2 * line.size());
  out.resize(convert::encode_pcx_line(line, out.data()));
  return out;
}

TEST(PcxEncoder, RunRules) {
  struct Case {
    const char* name;
    Bytes line;
    const char* encoded;
  };
  // A count byte is 0xC0 plus a length of up to 63. 80 equal bytes therefore split into 63 (0xC0 +
  // 63 = FF) and 17 (0xC0 + 17 = D1). A lone byte from 0xC0 up would read back as a count, so it
  // goes out as C1 and the value, while 0xBF still stands plain. In the last case the 64th E0 is
  // left over alone and needs its own C1.
  const Case cases[] = {
      {"80 blank bytes: 63 then 17", Bytes(80, 0x00), "FF 00 D1 00"},
      {"80 full bytes", Bytes(80, 0xFF), "FF FF D1 FF"},
      {"single 0xC5 escaped", {0x12, 0xC5, 0x13}, "12 C1 C5 13"},
      {"single 0xC0 escaped", {0xC0}, "C1 C0"},
      {"single 0xBF plain", {0x11, 0xBF, 0x12}, "11 BF 12"},
      {"a pair is a run", {0x12, 0x12}, "C2 12"},
      {"pair at the line end", {0x01, 0x34, 0x34}, "01 C2 34"},
      {"126 bytes: two runs of 63", Bytes(126, 0x55), "FF 55 FF 55"},
      {"64 bytes: 63 and a single", Bytes(64, 0xE0), "FF E0 C1 E0"},
  };
  for (const Case& c : cases) EXPECT_EQ(hex(encode_line(c.line)), c.encoded) << c.name;
}

TEST(PcxEncoder, RunsNeverCrossLineEnds) {
  // The four 07s lie together in memory, two at the end of one line and two at the start of the
  // next. An encoder that ran over the page as one stream would write C4 07 instead of C2 07
  // twice.
  Bytes page = {0x01, 0x07, 0x07, 0x07, 0x07, 0x02};  // two lines of 3: 01 07 07 | 07 07 02
  convert::VectorSink sink;
  ASSERT_TRUE(convert::encode_pcx(pcx_header(24, 2, 1, 3), page, 3, sink).ok());
  // The first 128 bytes are the PCX header, so the comparison starts at the encoded lines.
  EXPECT_EQ(hex(Bytes(sink.bytes.begin() + 128, sink.bytes.end())), "01 C2 07 C2 07 02");
}

// Builds the expected file by encoding line after line, and beside it a model of when the encoder
// empties its buffer. The sink's bytes and the sizes of its writes are then held against the two.
TEST(PcxEncoder, SeveralChunksEqualOneEncoding) {
  std::mt19937 random(7);
  for (size_t bytes_per_row : {size_t(1), size_t(80), size_t(160), size_t(5000)}) {
    Bytes page(bytes_per_row * 800);
    // About three quarters of the bytes are zero, so lines mix long runs with single values and
    // their encoded lengths differ from line to line.
    for (uint8_t& b : page) b = random() % 4 == 0 ? uint8_t(random()) : 0;
    Bytes expected = header_bytes(pcx_header(8, 800, 1, int(bytes_per_row)));
    // A line at a time, the buffer is written out before a line once it may not hold it.
    std::vector<size_t> expected_writes;
    // The header counts towards the first write, because it shares the buffer with the first
    // lines.
    size_t fill = expected.size();
    for (size_t y = 0; y < 800; ++y) {
      Bytes line(page.begin() + long(y * bytes_per_row), page.begin() + long((y + 1) * bytes_per_row));
      Bytes encoded = encode_line(line);
      expected.insert(expected.end(), encoded.begin(), encoded.end());
      // Before a line goes in, the room left must cover its worst case of two bytes for one. At 80
      // bytes a row that means a write as soon as fewer than 160 bytes are free, even if the line
      // would have encoded to less. The second condition leaves out rows whose worst case exceeds
      // the whole buffer, which this model does not describe.
      if (convert::kPcxBufferBytes - fill < 2 * bytes_per_row && 2 * bytes_per_row <= convert::kPcxBufferBytes) {
        expected_writes.push_back(fill);
        fill = 0;
      }
      fill += encoded.size();
    }
    // Whatever is still in the buffer after the last line goes out as the final write.
    expected_writes.push_back(fill);
    convert::VectorSink sink;
    ASSERT_TRUE(convert::encode_pcx(pcx_header(8, 800, 1, int(bytes_per_row)), page, bytes_per_row, sink).ok());
    EXPECT_EQ(sink.bytes, expected) << bytes_per_row;
    // With 1 byte a row the 800 lines encode to at most 1600 bytes after the header, so several
    // writes are not demanded there.
    if (bytes_per_row >= 80) {
      EXPECT_GT(sink.write_sizes.size(), 1u) << bytes_per_row;
    }
    // The exact sizes are compared just where the model above applies. For wider rows the content
    // and the upper limit on a write still have to hold.
    if (2 * bytes_per_row <= convert::kPcxBufferBytes) {
      EXPECT_EQ(sink.write_sizes, expected_writes) << bytes_per_row;
    }
    for (size_t size : sink.write_sizes) EXPECT_LE(size, convert::kPcxBufferBytes) << bytes_per_row;
  }
}

// Lines encoded together are each line encoded alone, on every path: runs stop at every line end
// (a value that goes on across it, long runs, lines shorter and longer than the 64-byte windows),
// and no store reaches past the room of the lines.
TEST(PcxEncoder, EveryPathEncodesLinesTogetherAsOneAtATime) {
  std::mt19937 random(23);
  // The first path in the list is the reference: its encode handles one line per call, and what it
  // gives for the separate lines, joined, is what encode_lines of each path must produce.
  const convert::PcxLinePath& one_at_a_time = convert::pcx_line_paths().front();
  for (const convert::PcxLinePath& path : convert::pcx_line_paths()) {
    // The lengths sit on both sides of the limits that matter: 63 is the longest run, and 64 and
    // 128 are where one and two 64-byte windows end.
    for (size_t line_bytes : {1, 2, 3, 17, 63, 64, 65, 80, 127, 128, 129, 160, 300}) {
      for (int style = 0; style < 4; ++style) {
        size_t count = 1 + random() % 12;
        // Style 0 leaves the whole block at 0xFF, so the same value goes on across all line ends.
        // With lines of 1 byte the result must be C1 FF once per line, not one long run.
        Bytes lines(line_bytes * count, 0xFF);
        for (uint8_t& b : lines) {
          if (style == 1 && random() % 16 == 0) b = uint8_t(random());       // sparse
          // A third of the bytes are 0xC0, the smallest value that needs a count byte even when it
          // stands alone, so escapes and short runs come close together.
          if (style == 2) b = uint8_t(random() % 3 == 0 ? 0xC0 : random());  // dense, some pairs
          if (style == 3 && random() % 40 == 0) b = uint8_t(random() % 2);   // long runs
        }
        Bytes expected;
        for (size_t y = 0; y < count; ++y) {
          Bytes encoded(2 * line_bytes);
          encoded.resize(one_at_a_time.encode(std::span(lines).subspan(y * line_bytes, line_bytes), encoded.data()));
          expected.insert(expected.end(), encoded.begin(), encoded.end());
        }
        constexpr size_t kGuard = 64;
        // The room is exactly the worst case of two bytes for one, followed by guard bytes of
        // 0x5A. A vector store that runs over the end changes the guard even when the returned
        // length is right.
        Bytes out(2 * lines.size() + kGuard, 0x5A);
        size_t length = path.encode_lines(lines.data(), line_bytes, count, out.data());
        std::string what = std::string(path.name) + ", " + std::to_string(count) + " lines of " +
                           std::to_string(line_bytes) + ", style " + std::to_string(style);
        ASSERT_EQ(hex(Bytes(out.begin(), out.begin() + long(length)), 8000), hex(expected, 8000)) << what;
        ASSERT_EQ(Bytes(out.end() - kGuard, out.end()), Bytes(kGuard, 0x5A)) << "stored past the room, " << what;
      }
    }
  }
}

TEST(PcxEncoder, WriteFailureIsReported) {
  // The sink's error number has to reach the caller together with the code, so both parts of the
  // status are checked.
  FailingSink sink;
  convert::Status status = convert::encode_pcx(pcx_header(8, 8, 1, 1), Bytes(8, 0), 1, sink);
  EXPECT_EQ(status.code(), convert::message::kSystemError);
  EXPECT_EQ(status.errno_value(), 28);
}

// One header and what pcx_geometry makes of it. Code 0 means accepted. For a refused header the
// sizes in cells are not compared, so those cases carry zeros there.
struct PcxCase {
  const char* name;
  int width, height, bits, bytes_per_line, planes;
  int code;
  uint32_t across, rows;
  bool truncated;
};

TEST(PcxReader, HeaderChecks) {
  // Sizes are counted in whole cells of 8 pixels, and the remainder is dropped: 647 / 8 gives 80
  // cells, while 648 / 8 gives 81, one more than a page may have. Dropping a remainder does not
  // count as truncation: 775 lines make 96 rows with 7 lines left over and no flag, but 800 lines
  // would make 100 rows, so 96 are kept and the flag is set.
  const PcxCase cases[] = {
      {"640x200 1 bit", 640, 200, 1, 80, 1, 0, 80, 25, false},
      {"320x200 2 bits", 320, 200, 2, 80, 1, 0, 40, 25, false},
      {"647 wide passes", 647, 200, 1, 81, 1, 0, 80, 25, false},
      {"648 wide is too wide", 648, 200, 1, 81, 1, 32, 0, 0, false},
      {"775 high: 96 rows", 640, 775, 1, 80, 1, 0, 80, 96, false},
      {"800 high: truncated", 640, 800, 1, 80, 1, 0, 80, 96, true},
      {"height not a multiple of 8", 64, 21, 1, 8, 1, 0, 8, 2, false},
      {"four planes", 640, 350, 1, 80, 4, 26, 0, 0, false},
      {"4 bits per pixel", 64, 64, 4, 32, 1, 26, 0, 0, false},
      {"8 bits per pixel", 64, 64, 8, 64, 1, 26, 0, 0, false},
      {"7 pixels wide", 7, 64, 1, 2, 1, 27, 0, 0, false},
      {"7 pixels high", 64, 7, 1, 8, 1, 27, 0, 0, false},
      {"bytes per line too small", 640, 200, 1, 79, 1, 27, 0, 0, false},
      {"2-bit bytes per line too small", 320, 200, 2, 79, 1, 27, 0, 0, false},
      {"bytes per line 0", 640, 200, 1, 0, 1, 27, 0, 0, false},
      {"generous bytes per line", 640, 200, 1, 200, 1, 0, 80, 25, false},
  };
  for (const PcxCase& c : cases) {
    auto geometry =
        convert::pcx_geometry(header_bytes(pcx_header(c.width, c.height, c.bits, c.bytes_per_line, c.planes)));
    EXPECT_EQ(geometry.code(), c.code) << c.name;
    // A refused header has no geometry, so value() must not be reached for it.
    if (!geometry.ok()) continue;
    EXPECT_EQ(geometry.value().cells_across, c.across) << c.name;
    EXPECT_EQ(geometry.value().cell_rows, c.rows) << c.name;
    EXPECT_EQ(geometry.value().truncated, c.truncated) << c.name;
  }
}

TEST(PcxReader, WindowAndFileChecks) {
  Bytes header = header_bytes(pcx_header(640, 200, 1, 80));
  // Patches a copy of one valid header, so a case differs from an accepted file just in the bytes
  // it names.
  auto with = [&](size_t offset, std::initializer_list<uint8_t> bytes) {
    Bytes changed = header;
    std::copy(bytes.begin(), bytes.end(), changed.begin() + long(offset));
    return changed;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    int code;
  };
  // Window edges are 16-bit little-endian numbers: 80 02 is 0x0280 = 640, to the right of column
  // 639 where a 640-wide window starting at 0 ends. A right edge of 65535 needs far more than 80
  // bytes per line and must give 27 for that, not the 32 of a page that is too wide.
  const Case cases[] = {
      {"not PCX", with(0, {11}), 24},
      {"short header", Bytes(header.begin(), header.begin() + 127), 24},
      {"right < left", with(4, {0x80, 0x02}), 27},
      {"bottom < top", with(6, {0xC8, 0x00}), 27},
      {"window 65535 wide with small lines", with(8, {0xFF, 0xFF}), 27},
      {"version not checked", with(1, {0x63}), 0},
      {"planes checked before the window", with(64, {0, 3}), 26},
  };
  for (const Case& c : cases) EXPECT_EQ(convert::pcx_geometry(c.bytes).code(), c.code) << c.name;
}

struct Decoded {
  int code;
  Bytes image;
};

Decoded decode(const Bytes& body, size_t image_bytes, std::vector<size_t> reads = {}) {
  // The image starts out as 0xAA, a value that no case expects, so a byte the decoder skipped
  // shows up in the comparison.
  Decoded decoded{0, Bytes(image_bytes, 0xAA)};
  ScriptedSource source(body, std::move(reads));
  decoded.code = convert::decode_pcx_body(source, decoded.image).code();
  return decoded;
}

TEST(PcxReader, PixelDataStream) {
  struct Case {
    const char* name;
    Bytes body;
    size_t image_bytes;
    int code;
    const char* image;
  };
  // Reading is looser than writing: a run may go on across a line end, though our encoder stops it
  // there. C3 07 09 gives three 07s and a 09. FF 07 asks for 63 bytes and is cut at the 4 of the
  // image. C0 99 has a count of 0, so its value byte is consumed and nothing is stored.
  const Case cases[] = {
      {"plain bytes", {0x01, 0x02, 0x03, 0x04}, 4, 0, "01 02 03 04"},
      {"a run across the line end", {0xC3, 0x07, 0x09}, 4, 0, "07 07 07 09"},
      {"a run past the image is cut", {0xFF, 0x07}, 4, 0, "07 07 07 07"},
      {"a palette after the image is ignored", concat({{0xC4, 0x05, 0x0C}, Bytes(768, 0xFF)}), 4, 0, "05 05 05 05"},
      {"a run of 0 writes nothing", {0xC0, 0x99, 0xC4, 0x01}, 4, 0, "01 01 01 01"},
      {"data ends early", {0x01, 0x02}, 4, 24, nullptr},
      {"count byte without value", {0x01, 0x02, 0x03, 0xC1}, 4, 24, nullptr},
      {"no data", {}, 4, 24, nullptr},
  };
  for (const Case& c : cases) {
    Decoded decoded = decode(c.body, c.image_bytes);
    EXPECT_EQ(decoded.code, c.code) << c.name;
    // A null image marks the cases that end in an error; what the buffer holds then is not part of
    // the check.
    if (c.image) {
      EXPECT_EQ(hex(decoded.image), c.image) << c.name;
    }
  }
  // A count byte and its value in different reads.
  Decoded split = decode({0x01, 0xC3, 0x06}, 4, {2});
  EXPECT_EQ(split.code, 0);
  EXPECT_EQ(hex(split.image), "01 06 06 06");
}

TEST(PcxReader, NarrowBits) {
  struct Case {
    uint16_t wide;
    uint8_t narrow;
  };
  // The 16 bits are eight 2-bit pixels, leftmost in the high bits, and a pixel narrows to 1 when
  // it is not 0. 0x0102 holds the pairs 00 00 00 01 00 00 00 10, which give 0001 0001 = 0x11.
  const Case cases[] = {{0x4000, 0x80}, {0x8000, 0x80}, {0xC000, 0x80}, {0x0003, 0x01},
                        {0x0000, 0x00}, {0x5555, 0xFF}, {0x0102, 0x11}};
  for (const Case& c : cases) EXPECT_EQ(convert::narrow_bits(c.wide), c.narrow) << std::hex << c.wide;
}

TEST(PcxReader, NarrowingDropsFillBytes) {
  // 17 pixels at 1 bit, 4 bytes per line (as an even-padding writer stores it): 2 cells across.
  convert::PcxGeometry one_bit = convert::pcx_geometry(header_bytes(pcx_header(17, 8, 1, 4))).value();
  Bytes image;
  // The first two bytes of a line are its two whole cells. 0x80 is the 17th pixel, which fills no
  // cell, and 0xEE is padding; neither may turn up in the 16 bytes of the page.
  for (uint8_t y = 0; y < 8; ++y) image.insert(image.end(), {y, uint8_t(0x10 + y), 0x80, 0xEE});
  auto page = convert::narrow_to_cells(image, one_bit);
  ASSERT_EQ(page.size(), 16u);
  EXPECT_EQ(hex(Bytes(page.begin(), page.end())), "00 10 01 11 02 12 03 13 04 14 05 15 06 16 07 17");
  // 9 pixels at 2 bits, 3 bytes per line: the odd byte of each line is a fill byte.
  convert::PcxGeometry two_bits = convert::pcx_geometry(header_bytes(pcx_header(9, 8, 2, 3))).value();
  Bytes wide;
  // 0x40 0x03 sets the first and the last of eight 2-bit pixels, which narrows to 1000 0001 =
  // 0x81. If the 0xFF were taken in, later lines would shift.
  for (int y = 0; y < 8; ++y) wide.insert(wide.end(), {0x40, 0x03, 0xFF});
  auto narrow = convert::narrow_to_cells(wide, two_bits);
  EXPECT_EQ(hex(Bytes(narrow.begin(), narrow.end())), "81 81 81 81 81 81 81 81");
}

// Every narrowing form against the bit loop, on lines of every width up to a full page's (the
// vector forms' ends and masked tails), apart and in place as narrow_to_cells runs it.
TEST(PcxReader, EveryNarrowPathNarrowsLikeTheBitLoop) {
  std::mt19937 random(29);
  static const uint8_t two_bit[] = {0x00, 0x03, 0x0C, 0x30, 0xC0, 0xFF, 0x41, 0x82};
  for (const convert::PcxNarrowPath& path : convert::pcx_narrow_paths()) {
    for (size_t across = 1; across <= 80; ++across) {
      Bytes line(2 * across);
      // Half of the bytes are random and half come from the short table, mainly single pixels of
      // value 3 or mixed pairs, so both bits of a pair are tried in different positions.
      for (uint8_t& b : line) b = random() % 2 ? uint8_t(random()) : two_bit[random() % 8];
      Bytes expected(across);
      for (size_t j = 0; j < across; ++j)
        expected[j] = convert::narrow_bits(uint16_t(line[2 * j] << 8 | line[2 * j + 1]));
      std::string what = std::string(path.name) + ", " + std::to_string(across) + " bytes: " + hex(line, 400);
      Bytes apart(across + 16, 0x5A);
      path.narrow_line(line.data(), apart.data(), across);
      ASSERT_EQ(hex(Bytes(apart.begin(), apart.begin() + long(across)), 400), hex(expected, 400)) << what;
      ASSERT_EQ(Bytes(apart.begin() + long(across), apart.end()), Bytes(16, 0x5A)) << "stored past the line, " << what;
      // Output byte j comes from input bytes 2j and 2j + 1, so going forward never overwrites
      // input still to be read, provided a form loads a block before it stores the narrowed one.
      Bytes in_place = line;
      path.narrow_line(in_place.data(), in_place.data(), across);
      ASSERT_EQ(hex(Bytes(in_place.begin(), in_place.begin() + long(across)), 400), hex(expected, 400))
          << "in place, " << what;
      // The second half of the line must still hold its original bytes: a form may store no more
      // than the narrowed bytes, even where they share memory with the input.
      ASSERT_EQ(Bytes(in_place.begin() + long(across), in_place.end()), Bytes(line.begin() + long(across), line.end()))
          << "in place, stored past the line, " << what;
    }
  }
}

Bytes write(const Bytes& page, size_t across, size_t rows) {
  convert::VectorSink sink;
  // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns void.
  EXPECT_TRUE(convert::write_drawing(page, across, rows, sink).ok());
  return sink.bytes;
}

TEST(DrawingWriter, Records) {
  // A page is stored by pixel lines, so line k of cell c is byte c + k * across. A drawn cell
  // becomes FF and its eight line bytes, 9 bytes in all. Blank cells become 00 and a 16-bit
  // number, high byte first, that is four times the cell count: 00 04 for one blank cell, 00 0C
  // for the three below.
  Bytes page = {0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1};  // 2 across: blank, then 0x01s
  EXPECT_EQ(hex(write(page, 2, 1)),
            "01 00 02 02 00 02 03 00 00 04 00 00 05 00 00 00 00 00 04 FF 01 01 01 01 01 01 01 01");
  Bytes trailing(32, 0);  // 4 across, a drawn cell then three blank
  for (int k = 0; k < 8; ++k) trailing[size_t(k * 4)] = 0x80;
  Bytes file = write(trailing, 4, 1);
  EXPECT_EQ(hex(Bytes(file.begin() + 16, file.end())), "FF 80 80 80 80 80 80 80 80 00 00 0C");
}

TEST(DrawingWriter, BlankAndFullPages) {
  Bytes blank = write(Bytes(16000, 0), 80, 25);
  // The header holds the width in cells, 0x0050 = 80, and the number of cells, 0x07D0 = 2000 = 80
  // * 25.
  EXPECT_EQ(hex(Bytes(blank.begin(), blank.begin() + 16)), "01 00 50 02 07 D0 03 00 00 04 00 00 05 00 00 00");
  Bytes expected_body;
  // A blank run ends with its row: 80 cells give 4 * 80 = 0x0140, written 25 times and not merged
  // into one longer run.
  for (int row = 0; row < 25; ++row) expected_body.insert(expected_body.end(), {0x00, 0x01, 0x40});
  EXPECT_EQ(Bytes(blank.begin() + 16, blank.end()), expected_body);
  Bytes full = write(Bytes(16000, 0xFF), 80, 25);
  EXPECT_EQ(full.size(), 16u + 2000u * 9u);
  for (size_t i = 16; i < full.size(); ++i) ASSERT_EQ(full[i], 0xFF) << i;
}

// Encodes the lines separately, as a PCX file requires of our writer. The image size should be a
// multiple of bytes_per_line, since a partial last line is left out.
Bytes pcx_file(int width, int height, int bits, int bytes_per_line, const Bytes& image) {
  Bytes file = header_bytes(pcx_header(width, height, bits, bytes_per_line));
  for (size_t y = 0; y < image.size() / size_t(bytes_per_line); ++y) {
    Bytes line(image.begin() + long(y * size_t(bytes_per_line)),
               image.begin() + long((y + 1) * size_t(bytes_per_line)));
    Bytes encoded = encode_line(line);
    file.insert(file.end(), encoded.begin(), encoded.end());
  }
  return file;
}

convert::ConversionReport to_drawing(const Bytes& pcx, bool reversed, Bytes& out) {
  convert::MemorySource source(pcx);
  convert::VectorSink sink;
  std::vector<uint8_t> work;
  ConversionSettings settings;
  settings.reversed = reversed;
  convert::ConversionReport report = convert::pcx_to_drawing(source, sink, settings, work);
  // The output is handed over even when the conversion failed; callers look at the status in the
  // report first.
  out = sink.bytes;
  return report;
}

// Every form of a cell row's records writes what the first form writes: groups of eight cells all
// drawn, all blank, or mixed, and a tail short of eight, on rows of every width, within the row's
// room of 9 bytes a cell.
TEST(DrawingWriter, EveryRowPathWritesTheRecordsOfTheFirst) {
  std::mt19937 random(31);
  const convert::DrawingRowPath& first = convert::drawing_row_paths().front();
  for (const convert::DrawingRowPath& path : convert::drawing_row_paths()) {
    for (size_t across = 1; across <= 80; ++across) {
      for (int trial = 0; trial < 6; ++trial) {
        Bytes row(8 * across, 0);
        for (size_t group = 0; group < across; group += 8) {
          int style = int(random() % 4);  // blank, drawn, mixed, one line byte in one cell
          for (size_t c = group; c < std::min(group + 8, across); ++c) {
            bool drawn = style == 1 || (style == 2 && random() % 2);
            // A third of a drawn cell's line bytes are zero, so a cell with some empty lines must
            // still be recorded as drawn.
            for (size_t k = 0; k < 8; ++k) row[c + k * across] = drawn ? uint8_t(random() % 3 ? random() : 0) : 0;
          }
          // One byte in one of the eight lines is enough to make a cell drawn, so a blank test
          // that misses a line fails here. The modulo by the cells left keeps the byte inside a
          // tail shorter than eight.
          if (style == 3) row[group + random() % std::min<size_t>(8, across - group) + random() % 8 * across] = 0x10;
        }
        Bytes expected(9 * across);
        expected.resize(first.encode_row(row.data(), across, expected.data()));
        Bytes out(9 * across + 16, 0x5A);
        size_t length = path.encode_row(row.data(), across, out.data());
        std::string what =
            std::string(path.name) + ", " + std::to_string(across) + " across, trial " + std::to_string(trial);
        ASSERT_EQ(hex(Bytes(out.begin(), out.begin() + long(length)), 2000), hex(expected, 2000)) << what;
        ASSERT_EQ(Bytes(out.end() - 16, out.end()), Bytes(16, 0x5A)) << "stored past the room, " << what;
      }
    }
  }
}

TEST(PcxToDrawing, WholeConversions) {
  Bytes out;
  ASSERT_TRUE(to_drawing(pcx_file(640, 200, 1, 80, Bytes(16000, 0)), true, out).status.ok());
  EXPECT_EQ(out.size(), 16u + 2000u * 9u);  // reversed: every cell drawn
  // 64 pixels at 2 bits take 16 bytes a line. 0x55 is four pixels of value 1, so each cell narrows
  // to eight FF bytes after its FF marker.
  ASSERT_TRUE(to_drawing(pcx_file(64, 16, 2, 16, Bytes(256, 0x55)), false, out).status.ok());
  EXPECT_EQ(hex(Bytes(out.begin() + 16, out.begin() + 25)), "FF FF FF FF FF FF FF FF FF");
  // 800 lines: the warning, and exactly 96 cell rows of blank runs.
  convert::ConversionReport tall = to_drawing(pcx_file(64, 800, 1, 8, Bytes(6400, 0)), false, out);
  EXPECT_TRUE(tall.status.ok());
  EXPECT_TRUE(tall.truncated);
  EXPECT_EQ(out.size(), 16u + 96u * 3u);
  EXPECT_EQ(hex(Bytes(out.begin(), out.begin() + 6)), "01 00 08 02 03 00");
  // A tiny file announcing a huge image is refused before anything is allocated.
  EXPECT_EQ(to_drawing(header_bytes(pcx_header(640, 65535, 1, 80)), false, out).status.code(), 8);
  // A header for a page of ordinary size is accepted, and the conversion then fails with 24
  // because no pixel data follows.
  EXPECT_EQ(to_drawing(header_bytes(pcx_header(640, 200, 1, 80)), false, out).status.code(), 24);
}

// Drawings our writer makes come back cell for cell through black-and-white PCX.
TEST(RoundTrip, DrawingToPcxToDrawing) {
  std::mt19937 random(3);
  // The largest page of 80 by 96 cells, the smallest, and one whose 13 cells a row leave a tail
  // after a group of eight.
  for (auto [across, rows] : {std::pair{80, 96}, std::pair{1, 1}, std::pair{13, 7}}) {
    Bytes page(size_t(across * rows * 8), 0);
    for (size_t i = 0; i < page.size(); ++i) page[i] = (random() % 3 == 0) ? uint8_t(random()) : 0;
    // Marker cells read back blank, so the page holds none.
    Bytes drawing = write(page, size_t(across), size_t(rows));
    convert::MemorySource source(drawing);
    convert::VectorSink pcx;
    std::vector<uint8_t> work;
    ConversionSettings normal;
    normal.reversed = false;
    ASSERT_TRUE(convert::drawing_to_pcx(source, pcx, normal, work).status.ok());
    Bytes back;
    ASSERT_TRUE(to_drawing(pcx.bytes, false, back).status.ok());
    // The whole file is compared, header included, so the size in cells has to survive the trip as
    // well as the cells.
    EXPECT_EQ(back, drawing) << across << " x " << rows;
  }
}

TEST(DrawingToPcx, ReversedBlankPage) {
  struct Case {
    bool reversed;
    const char* body;
  };
  for (const Case& c : {Case{true, "FF FF D1 FF"}, Case{false, "FF 00 D1 00"}}) {
    // One row of 80 cells, blank from end to end: 4 * 80 = 0x0140.
    Bytes drawing = concat({drawing_header(80, 80), blank_run(0x0140)});
    convert::MemorySource source(drawing);
    convert::VectorSink pcx;
    std::vector<uint8_t> work;
    ConversionSettings settings;
    settings.reversed = c.reversed;
    ASSERT_TRUE(convert::drawing_to_pcx(source, pcx, settings, work).status.ok());
    // The row has 8 pixel lines of 80 equal bytes, and each encodes to a run of 63 and one of 17,
    // 4 bytes together.
    ASSERT_EQ(pcx.bytes.size(), 128u + 8u * 4u);
    EXPECT_EQ(hex(Bytes(pcx.bytes.begin() + 128, pcx.bytes.begin() + 132)), c.body) << c.reversed;
  }
}

}  // namespace
