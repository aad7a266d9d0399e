// The word-at-a-time codec paths against the obvious byte-by-byte loops, on random inputs that
// mix runs, bytes of 0xC0 and above, marker cells and blank stretches.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "codec_test_support.h"
#include "convert/drawing_reader.h"
#include "convert/drawing_writer.h"
#include "convert/pcx_block_decoder.h"
#include "convert/pcx_encoder.h"
#include "convert/pcx_line_encoder.h"
#include "convert/pcx_reader.h"

namespace {

using namespace codec_test;

// ---- the reference loops ----

Bytes reference_encode_line(const Bytes& line) {
  // Each turn of the loop writes one token and moves past the bytes it covers. Seventy bytes of
  // 0x41 give FF 41 C7 41: a run of 63, then one of 7. An empty line gives no bytes.
  Bytes out;
  for (size_t i = 0; i < line.size();) {
    // The count has only the low six bits of its byte, so a run stops at 63 and what is left
    // starts a new token.
    size_t run = 1;
    while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
    // A lone byte of 0xC0 or above would read back as a count, so it goes out as a run of 1: 0xC5
    // becomes C1 C5. No token takes more than twice the bytes it covers, which is why the tests
    // give encoders 2 x size of room.
    if (run > 1 || line[i] >= 0xC0) out.push_back(uint8_t(0xC0 | run));
    out.push_back(line[i]);
    i += run;
  }
  return out;
}

// The image a run-length stream fills; false when the stream ends first. used: the bytes up to
// the token that completes the image.
bool reference_decode(const Bytes& stream, Bytes& image, size_t* used = nullptr) {
  // filled counts image bytes written and i stream bytes taken. A run may cross from one image
  // line to the next, as lines play no part here.
  size_t filled = 0, i = 0;
  while (filled < image.size()) {
    if (i >= stream.size()) return false;
    uint8_t byte = stream[i++];
    if (byte < 0xC0) {
      image[filled++] = byte;
      continue;
    }
    // The stream ended between a count and its value, which counts as ending early even if the run
    // would have been one of 0.
    if (i >= stream.size()) return false;
    uint8_t value = stream[i++];
    // A run longer than the space left is cut at the image's end, and a run of 0 (C0 and a value)
    // writes nothing. In both cases the value byte has been taken, so i stands after the whole
    // token.
    for (size_t n = 0; n < size_t(byte & 0x3F) && filled < image.size(); ++n) image[filled++] = value;
  }
  // Set only on success; after an early end the caller's value stays as it was.
  if (used) *used = i;
  return true;
}

// Only the high halves of the first four bytes count, and in byte 6 only bits 7, 1 and 0: 0x8A
// passes, 0x83 does not. Changing any other bit leaves the cell a marker.
bool reference_marker(const uint8_t* cell) {
  return (cell[0] & 0xF0) == 0x40 && (cell[1] & 0xF0) == 0xA0 && (cell[2] & 0xF0) == 0xE0 && (cell[3] & 0xF0) == 0xA0 &&
         cell[4] == 0x00 && cell[5] == 0xFE && (cell[6] & 0x83) == 0x82 && cell[7] == 0xFE;
}

// The page a drawing body gives (cells_across x cell_rows, 1 or 2 bits), or 21 in code.
Bytes reference_read_drawing(const Bytes& body, size_t across, size_t rows, bool wide, int& code) {
  // A cell is one byte across in a 1-bit page and two in a 2-bit one. The page starts as zeros, so
  // cells that are skipped, dropped or never reached stay zero.
  size_t stride = across * (wide ? 2 : 1);
  Bytes page(stride * rows * 8, 0);
  size_t cell = 0;
  code = 0;
  for (size_t i = 0; i < body.size();) {
    if (body[i] == 0xFF) {
      // A cell record is 0xFF and eight line bytes. One cut short by the body's end just ends the
      // drawing: code stays 0 and the page so far is returned.
      if (body.size() - i < 9) break;
      const uint8_t* lines = body.data() + i + 1;
      // Marker cells and cells past the page's end are not drawn, but they are still counted
      // below, so the cells after a marker keep their places.
      if (cell < across * rows && !reference_marker(lines)) {
        // With 20 cells across, cell 23 is row 1, column 3, and its line k starts at byte (8 + k)
        // x stride + 3 of a 1-bit page.
        size_t row = cell / across, column = cell % across;
        for (size_t k = 0; k < 8; ++k) {
          uint8_t* at = page.data() + (row * 8 + k) * stride + column * (wide ? 2 : 1);
          if (wide) {
            // The widened pair is stored high byte first, so the left pixels come first in the
            // page whatever the machine's byte order.
            uint16_t w = convert::widen_bits(lines[k]);
            at[0] = uint8_t(w >> 8), at[1] = uint8_t(w);
          } else {
            at[0] = lines[k];
          }
        }
      }
      ++cell;
      i += 9;
    } else if (body[i] == 0x00) {
      if (body.size() - i < 3) break;
      // The two bytes hold the number of blank cells times four, high byte first, and the low two
      // bits are ignored: 00 00 0B skips 2 cells. The skip may run past the page; later cells are
      // then dropped.
      cell += size_t((body[i + 1] << 8) | body[i + 2]) >> 2;
      i += 3;
    } else {
      // Any other record byte fails the whole drawing, even when the page is already full, since
      // the loop reads to the body's end.
      code = 21;
      return {};
    }
  }
  return page;
}

Bytes reference_write_row(const uint8_t* row, size_t across) {
  Bytes out;
  size_t pending = 0;
  // Writes the blank cells met so far as one record, in the form the reader above takes: 3 cells
  // give 00 00 0C. The count fits 16 bits up to 16383 cells, far above the 80 used here.
  auto blank_run = [&] {
    uint16_t value = uint16_t(pending * 4);
    out.insert(out.end(), {0x00, uint8_t(value >> 8), uint8_t(value)});
    pending = 0;
  };
  for (size_t c = 0; c < across; ++c) {
    uint8_t cell[8];
    bool any = false;
    // The row is eight lines of across bytes, so a cell's bytes lie across apart. All eight are
    // copied even after one is found not zero, because the record needs the whole cell.
    for (size_t k = 0; k < 8; ++k) any |= (cell[k] = row[c + k * across]) != 0;
    if (!any) {
      ++pending;
      continue;
    }
    // The blanks lie to the left of this cell, so their record must come before it.
    if (pending > 0) blank_run();
    out.push_back(0xFF);
    out.insert(out.end(), cell, cell + 8);
  }
  // Blanks at the end of a row are written too: a wholly blank row of 80 cells is 00 01 40, not an
  // empty result.
  if (pending > 0) blank_run();
  return out;
}

// ---- random inputs ----

enum class Mix { random, high, runs, two_bit, sparse, dense_colour };
// A new Mix must be added here to be tested, and to mix_name in the same position as in the enum.
constexpr Mix kMixes[] = {Mix::random, Mix::high, Mix::runs, Mix::two_bit, Mix::sparse, Mix::dense_colour};

// Mix::runs leaves the switch and takes the last line: a third of its bytes are 0xC0 or above, the
// rest 0 to 3, so that separate draws often agree and their runs join.
uint8_t random_byte(std::mt19937& random, Mix mix) {
  switch (mix) {
    case Mix::random: return uint8_t(random());
    case Mix::high: return uint8_t(0xBE + random() % 4);  // around the escape threshold
    case Mix::two_bit: {
      static const uint8_t values[] = {0x00, 0x03, 0xC0, 0xFF, 0x33, 0xCC, 0x0C, 0x30};
      return values[random() % 8];
    }
    case Mix::sparse: return random() % 6 == 0 ? uint8_t(random()) : 0;
    case Mix::dense_colour: {  // 2-bit pixels of 00 or 11: half the bytes need an escape
      uint8_t pairs = uint8_t(random() % 16), byte = 0;
      for (int pair = 0; pair < 4; ++pair) byte |= uint8_t((pairs >> pair & 1) ? 3 << (2 * pair) : 0);
      return byte;
    }
    case Mix::runs: break;
  }
  return uint8_t(random() % 3 == 0 ? 0xC0 + random() % 64 : random() % 4);
}

// Returns exactly size bytes. The runs drawn are only a lower limit, since neighbouring draws of
// the same value make a longer one.
Bytes random_bytes(std::mt19937& random, size_t size, Mix mix) {
  Bytes bytes;
  while (bytes.size() < size) {
    uint8_t value = random_byte(random, mix);
    // Runs of every length around the 63 limit and the eight-byte words.
    size_t run = random() % 4 == 0 ? 1 + random() % 140 : 1 + random() % 3;
    // For these mixes the length drawn above is replaced: mostly singles, with a run of 2 to 11
    // one time in eight.
    if (mix == Mix::random || mix == Mix::high) run = random() % 8 == 0 ? 2 + random() % 10 : 1;
    if (mix == Mix::dense_colour) run = 1;  // runs come from equal neighbours
    // The last run is cut so that the line never passes the size asked for.
    bytes.insert(bytes.end(), std::min(run, size - bytes.size()), value);
  }
  return bytes;
}

// Indexed by the enum's value, so the order must be that of Mix.
const char* mix_name(Mix mix) {
  static const char* names[] = {"random", "high", "runs", "two-bit", "sparse", "dense-colour"};
  return names[int(mix)];
}

TEST(CodecReference, EncodedLinesMatchTheByteLoop) {
  std::mt19937 random(11);
  for (Mix mix : kMixes) {
    // Each length from 1 to 40 is tried, then steps of 7, so the later sizes fall at changing
    // distances from a word's end.
    for (size_t size = 1; size < 300; size += size < 40 ? 1 : 7) {
      for (int trial = 0; trial < 6; ++trial) {
        Bytes line = random_bytes(random, size, mix);
        // Room for the worst case, a line of lone bytes that all need an escape; the resize then
        // cuts it to the length the encoder returned.
        Bytes out(2 * size);
        out.resize(convert::encode_pcx_line(line, out.data()));
        ASSERT_EQ(hex(out, 4000), hex(reference_encode_line(line), 4000)) << mix_name(mix) << ": " << hex(line, 400);
      }
    }
  }
}

// Runs of the lengths the encoder tells apart (singles, pairs, the 63 limit, the 16-byte blocks)
// of bytes around the escape threshold; a value often repeats, so that runs meet.
Bytes structured_line(std::mt19937& random, size_t size) {
  // The repeated entries are weights: 4 draws in 14 are singles and 3 are pairs. When 63 and 2 of
  // the same value meet, the encoder has to split 65 bytes into 63 and 2.
  static const size_t lengths[] = {1, 1, 1, 1, 2, 2, 2, 3, 15, 16, 17, 62, 63, 64};
  static const uint8_t values[] = {0xBF, 0xC0, 0xC1, 0xFF, 0x00, 0x3F};
  Bytes line;
  while (line.size() < size) {
    size_t run = lengths[random() % std::size(lengths)];
    uint8_t value = random() % 4 == 0 ? uint8_t(random()) : values[random() % std::size(values)];
    line.insert(line.end(), std::min(run, size - line.size()), value);
  }
  return line;
}

// The line encoded on path into exactly its 2 x size bytes of room, with guard bytes after them
// that no store may reach.
void expect_line_encoding(const convert::PcxLinePath& path, const Bytes& line, const std::string& what) {
  constexpr size_t kGuard = 32;
  // The room and the guard are one buffer, so a store a little past the room lands in the guard
  // and is seen by the last check instead of damaging other memory.
  Bytes out(2 * line.size() + kGuard, 0x5A);
  size_t length = path.encode(line, out.data());
  Bytes expected = reference_encode_line(line);
  std::string input =
      std::string(path.name) + " path, " + what + ", " + std::to_string(line.size()) + " bytes: " + hex(line, 400);
  // Must come before the next check, which copies length bytes out of the buffer and would read
  // past it if the length were too large.
  ASSERT_LE(length, 2 * line.size()) << input;
  ASSERT_EQ(hex(Bytes(out.begin(), out.begin() + long(length)), 20000), hex(expected, 20000)) << input;
  ASSERT_EQ(Bytes(out.end() - kGuard, out.end()), Bytes(kGuard, 0x5A)) << "stored past the room, " << input;
}

TEST(CodecReference, EveryLinePathEncodesLikeTheByteLoop) {
  // With no paths the loops below would run no checks and the test would pass.
  ASSERT_FALSE(convert::pcx_line_paths().empty());
  std::vector<size_t> sizes;
  for (size_t size = 1; size <= 40; ++size) sizes.push_back(size);
  // Sizes just below, at and above multiples of 16, where an encoder working in blocks goes over
  // to its handling of the tail.
  for (size_t size : {47, 48, 49, 79, 80, 81, 160, 161, 255, 640}) sizes.push_back(size);
  for (const convert::PcxLinePath& path : convert::pcx_line_paths()) {
    // Seeded anew for each path, so that all of them get the same lines and a failure on one can
    // be compared with the others.
    std::mt19937 random(18);
    for (size_t size : sizes) {
      for (int trial = 0; trial < 8; ++trial) {
        for (Mix mix : kMixes) expect_line_encoding(path, random_bytes(random, size, mix), mix_name(mix));
        expect_line_encoding(path, structured_line(random, size), "structured");
        // A failed ASSERT in the helper returns from the helper only; this stops the test itself
        // at the first bad line.
        if (HasFatalFailure()) return;
      }
    }
  }
}

TEST(CodecReference, EveryLinePathEncodesARunAtEveryPlace) {
  // Singles that never equal their neighbours (below and above 0xC0), one run among them: the run
  // starts at every place of a 16-byte block and ends before, at or after the block's end.
  for (const convert::PcxLinePath& path : convert::pcx_line_paths()) {
    for (size_t run : {2, 3, 4, 17, 63, 64}) {
      for (uint8_t value : {0x41, 0xC0, 0xFF}) {
        for (size_t place = 0; place < 48; ++place) {
          // A tail of 0 makes the run end the line, where the encoder must not look at a byte
          // after it.
          for (size_t tail : {0, 1, 2, 15, 16, 17, 40}) {
            Bytes line(place + run + tail);
            // Even places hold 0x10 to 0x14 and odd ones 0xC3 to 0xC9, so neighbours always
            // differ. None of the run values is among them, so the run keeps exactly its length.
            for (size_t i = 0; i < line.size(); ++i) line[i] = uint8_t(i % 2 ? 0xC3 + i % 7 : 0x10 + i % 5);
            std::fill_n(line.begin() + long(place), run, value);
            expect_line_encoding(path, line, "a run of " + std::to_string(run));
            if (HasFatalFailure()) return;
          }
        }
      }
    }
  }
}

TEST(CodecReference, EveryLinePathEncodesLongLinesLikeTheByteLoop) {
  std::mt19937 random(19);
  for (const convert::PcxLinePath& path : convert::pcx_line_paths()) {
    for (size_t size : {3937, 4000, 8001}) {
      for (Mix mix : kMixes) expect_line_encoding(path, random_bytes(random, size, mix), mix_name(mix));
      expect_line_encoding(path, structured_line(random, size), "structured");
      if (HasFatalFailure()) return;
    }
  }
  // Lines over 3936 bytes reach the buffer through a scratch line, on the fastest path.
  for (Mix mix : {Mix::random, Mix::dense_colour, Mix::runs}) {
    size_t bytes_per_row = 3937 + random() % 3000;
    Bytes page = random_bytes(random, 3 * bytes_per_row, mix);
    // The expected file is the header and then each line encoded by itself: equal bytes on both
    // sides of a line's end must not be joined into one run.
    Bytes expected = header_bytes(pcx_header(8, 3, 1, int(bytes_per_row)));
    for (size_t y = 0; y < 3; ++y) {
      Bytes encoded = reference_encode_line(
          Bytes(page.begin() + long(y * bytes_per_row), page.begin() + long((y + 1) * bytes_per_row)));
      expected.insert(expected.end(), encoded.begin(), encoded.end());
    }
    convert::VectorSink sink;
    ASSERT_TRUE(convert::encode_pcx(pcx_header(8, 3, 1, int(bytes_per_row)), page, bytes_per_row, sink).ok());
    ASSERT_EQ(hex(sink.bytes, 40000), hex(expected, 40000))
        << mix_name(mix) << ", " << bytes_per_row << " bytes a line";
  }
}

struct Decoded {
  Bytes image;
  bool complete = false;
  size_t used = 0;  // up to the token that completes the image
};

// The stream fed to a decoder on path: first bytes, then pieces of chunk bytes.
Decoded decode_in_pieces(const Bytes& stream, size_t image_size, const convert::PcxBlockPath& path, size_t first,
                         size_t chunk) {
  // The image must have its full size before the decoder is given it. Bytes the decoder fails to
  // write keep 0xAA and so differ from nearly any expected image.
  Decoded decoded{Bytes(image_size, 0xAA)};
  convert::PcxBodyDecoder decoder(decoded.image, path);
  // An empty first piece is fed too: it must change nothing.
  for (size_t at = 0, piece = first; (at < stream.size() || piece == 0) && !decoder.complete(); piece = chunk) {
    // The last piece is cut to what is left of the stream, so a chunk larger than the stream feeds
    // it whole.
    piece = std::min(piece, stream.size() - at);
    // feed returns how many bytes of the piece it took. This matters for the piece that completes
    // the image, where the bytes after the last token are left over.
    decoded.used = at + decoder.feed(std::span(stream).subspan(at, piece));
    // Moves on by the whole piece, so a decoder that is not complete must have taken all of it and
    // must itself keep a count whose value byte comes in the next piece.
    at += piece;
  }
  decoded.complete = decoder.complete();
  return decoded;
}

Decoded reference_decoded(const Bytes& stream, size_t image_size) {
  Decoded decoded{Bytes(image_size, 0xAA)};
  decoded.complete = reference_decode(stream, decoded.image, &decoded.used);
  return decoded;
}

void expect_same_decoding(const Decoded& got, const Decoded& expected, const std::string& what) {
  ASSERT_EQ(got.complete, expected.complete) << what;
  if (!expected.complete) return;  // an image left unfinished holds whatever the stores left
  // Bytes after the token that completes the image are left unread.
  ASSERT_EQ(got.used, expected.used) << what;
  ASSERT_EQ(got.image, expected.image) << what;
}

// A token of each kind a block decode tells apart, the runs of 2 and the escapes most often.
void push_token(std::mt19937& random, Bytes& stream) {
  uint8_t value = uint8_t(random());
  switch (random() % 8) {
    case 0: stream.push_back(uint8_t(random() % 0xC0)); return;
    case 1:
    case 2: stream.insert(stream.end(), {0xC1, value}); return;
    case 3:
    case 4: stream.insert(stream.end(), {0xC2, value}); return;
    case 5: stream.insert(stream.end(), {0xC0, value}); return;  // a run of 0
    case 6: stream.insert(stream.end(), {uint8_t(0xC3 + random() % 6), value}); return;
    default: stream.insert(stream.end(), {uint8_t(0xC0 + random() % 64), value}); return;
  }
}

// Ends on a whole token, so the result may be one byte longer than size.
Bytes random_tokens(std::mt19937& random, size_t size) {
  Bytes stream;
  while (stream.size() < size) push_token(random, stream);
  return stream;
}

std::string path_case(const convert::PcxBlockPath& path, const std::string& what) {
  return std::string(path.name) + " path, " + what;
}

TEST(CodecReference, EveryBlockPathDecodesBlocksLikeTheTokenLoop) {
  ASSERT_FALSE(convert::pcx_block_paths().empty());
  for (const convert::PcxBlockPath& path : convert::pcx_block_paths()) {
    std::mt19937 random(16);
    for (int trial = 0; trial < 4000; ++trial) {
      // Literals up to a chosen place, so that every kind of token lands on every place, the last
      // one (whose value byte is past the block) included; then random tokens.
      Bytes in;
      // The place changes every eight trials and goes round after 64, so each place gets at least
      // 56 trials with different tokens.
      size_t place = size_t(trial / 8) % 64;
      while (in.size() < place) in.push_back(uint8_t(random() % 0xC0));
      while (in.size() < convert::kPcxBlockInput) push_token(random, in);
      // The last token may stick out by one byte; the block function is given exactly its input
      // size.
      in.resize(convert::kPcxBlockInput);
      size_t used = 0;
      Bytes expected;
      // A block takes tokens until 64 input bytes are used. A count on the last of them takes its
      // value from the byte after, so used ends at 64 or 65.
      while (used < 64) {
        uint8_t byte = in[used++];
        if (byte < 0xC0)
          expected.push_back(byte);
        else
          expected.insert(expected.end(), byte & 0x3F, in[used++]);
      }
      // Only the bytes reported as written are compared, so a path may leave scrap after them
      // within this room.
      Bytes out(convert::kPcxBlockOutput, 0x5A);
      convert::PcxBlockProgress progress = path.block(in.data(), out.data());
      std::string what = path_case(path, "block " + hex(in, 200));
      ASSERT_EQ(progress.used, used) << what;
      ASSERT_EQ(progress.written, expected.size()) << what;
      ASSERT_EQ(Bytes(out.begin(), out.begin() + long(expected.size())), expected) << what;
    }
  }
}

TEST(CodecReference, EveryBlockPathDecodesStreamsLikeTheByteLoop) {
  for (const convert::PcxBlockPath& path : convert::pcx_block_paths()) {
    std::mt19937 random(12);
    for (Mix mix : kMixes) {
      for (int trial = 0; trial < 50; ++trial) {
        // Streams made by the line encoder, with runs across lines, runs of 0 and stray tokens.
        Bytes stream;
        size_t image_size = 1 + random() % 9000;
        // An escaped single takes two stream bytes for one image byte, so even a stream this long
        // may end before the image is full. Both outcomes are compared.
        while (stream.size() < image_size + 200) {
          Bytes part = reference_encode_line(random_bytes(random, 1 + random() % 200, mix));
          stream.insert(stream.end(), part.begin(), part.end());
          if (random() % 8 == 0) push_token(random, stream);
        }
        if (trial % 5 == 0) stream.resize(random() % stream.size());  // ends early, maybe mid-token
        Decoded expected = reference_decoded(stream, image_size);
        // first may be 0, which gives the empty first piece. The last of the four ways below feeds
        // 1 to 7 bytes at a time, so that many tokens are split.
        size_t first = random() % 300, chunk = 1 + random() % 300;
        for (auto [start, rest] : {std::pair{size_t(8000), size_t(8000)},
                                   {first, size_t(8000)},
                                   {chunk, chunk},
                                   {first, 1 + random() % 7}}) {
          std::string what = path_case(path, std::string(mix_name(mix)) + " trial " + std::to_string(trial) + " fed " +
                                                 std::to_string(start) + " then " + std::to_string(rest));
          expect_same_decoding(decode_in_pieces(stream, image_size, path, start, rest), expected, what);
        }
      }
    }
  }
}

TEST(CodecReference, EveryBlockPathDecodesAStreamSplitAnywhere) {
  std::mt19937 random(17);
  // A dense page's stream and one of every token, each past the end of the image too.
  Bytes dense;
  while (dense.size() < 7000) {
    Bytes part = reference_encode_line(random_bytes(random, 160, Mix::dense_colour));
    dense.insert(dense.end(), part.begin(), part.end());
  }
  Bytes hostile = random_tokens(random, 7000);
  for (const Bytes& stream : {dense, hostile}) {
    size_t image_size = 0;
    // Adds up what the whole stream decodes to: a literal gives 1 and moves one byte, a count
    // gives its low six bits and moves two. 05 C3 41 gives 1 + 3 = 4.
    for (size_t i = 0; i < stream.size();) image_size += stream[i] < 0xC0 ? (++i, 1) : (i += 2, stream[i - 2] & 0x3F);
    image_size -= image_size / 8;  // completes before the stream ends
    Decoded expected = reference_decoded(stream, image_size);
    ASSERT_TRUE(expected.complete);
    for (const convert::PcxBlockPath& path : convert::pcx_block_paths()) {
      // Every split up to 300 is tried, then random steps of 1 to 40 keep the number of decodes
      // down.
      for (size_t split = 0; split < stream.size(); split += split < 300 ? 1 : 1 + random() % 40) {
        std::string what = path_case(path, "split at " + std::to_string(split));
        expect_same_decoding(decode_in_pieces(stream, image_size, path, split, stream.size()), expected, what);
      }
    }
  }
}

TEST(CodecReference, NarrowedLinesMatchTheBitLoop) {
  std::mt19937 random(13);
  for (Mix mix : kMixes) {
    for (size_t pixels : {8, 16, 24, 32, 40, 56, 64, 72, 120, 128, 136, 256, 320, 328, 632, 640}) {
      // Four pixels to a byte, and up to two bytes of padding. The padding is random too, so a
      // narrowing that lets it into the page is caught.
      size_t bytes_per_line = pixels / 4 + random() % 3;
      convert::PcxGeometry geometry =
          convert::pcx_geometry(header_bytes(pcx_header(int(pixels), 16, 2, int(bytes_per_line)))).value();
      Bytes image = random_bytes(random, bytes_per_line * 16, mix);
      Bytes expected;
      for (size_t y = 0; y < 16; ++y) {
        // Eight pixels are two bytes in the image and one in the page; the loop stops before the
        // padding.
        for (size_t j = 0; j < pixels / 8; ++j) {
          const uint8_t* at = image.data() + y * bytes_per_line + 2 * j;
          expected.push_back(convert::narrow_bits(uint16_t((at[0] << 8) | at[1])));
        }
      }
      auto page = convert::narrow_to_cells(image, geometry);
      ASSERT_EQ(Bytes(page.begin(), page.end()), expected) << mix_name(mix) << " " << pixels << " pixels";
    }
  }
}

// A cell of the given style, as its 8 line bytes.
Bytes random_cell(std::mt19937& random, Mix mix) {
  Bytes cell(8);
  // One cell in eight is a marker and one in eight is blank. The marker's free bits are random, so
  // a check that looks at too many bits fails.
  int style = int(random() % 8);
  if (style == 0)
    cell = {uint8_t(0x40 | random() % 16),
            uint8_t(0xA0 | random() % 16),
            uint8_t(0xE0 | random() % 16),
            uint8_t(0xA0 | random() % 16),
            0x00,
            0xFE,
            uint8_t(0x82 | (random() % 32) << 2),
            0xFE};
  else if (style == 1)
    cell.assign(8, 0);
  else
    for (uint8_t& b : cell) b = random_byte(random, mix);
  if (style == 2) cell[random() % 8] ^= 0x01;  // nearly a marker, or nearly blank
  return cell;
}

TEST(CodecReference, ReadDrawingsMatchTheRecordLoop) {
  std::mt19937 random(14);
  for (Mix mix : kMixes) {
    for (int trial = 0; trial < 40; ++trial) {
      size_t across = 1 + random() % (trial % 2 ? 80 : 20), rows = 1 + random() % 12;
      Bytes body;
      // Often more records than the page has cells, so that drawings also run past its end.
      size_t records = random() % (across * rows * 2 + 30);
      double blanks = double(random() % 100) / 100;
      for (size_t r = 0; r < records; ++r) {
        if (double(random() % 100) / 100 < blanks) {
          // One blank record in four has any 16-bit value, up to 16383 cells; the others skip at
          // most 2 x across + 1. The low two bits are random because the reader must ignore them.
          uint16_t value = uint16_t(random() % 4 == 0 ? random() : (random() % (2 * across + 2)) << 2 | random() % 4);
          body.insert(body.end(), {0x00, uint8_t(value >> 8), uint8_t(value)});
        } else {
          Bytes cell = random_cell(random, mix);
          body.push_back(0xFF);
          body.insert(body.end(), cell.begin(), cell.end());
        }
      }
      // Cuts the body anywhere, also inside a record; the line below may turn a record byte into
      // one that gives 21.
      if (trial % 4 == 1 && !body.empty()) body.resize(random() % body.size());
      if (trial % 7 == 3 && !body.empty()) body[random() % body.size()] = uint8_t(random());
      Bytes file = concat({drawing_header(uint16_t(across), uint16_t(across * rows)), body});
      for (bool wide : {false, true}) {
        int expected_code = 0;
        Bytes expected = reference_read_drawing(body, across, rows, wide, expected_code);
        auto geometry = convert::drawing_page_geometry(
            file, wide ? convert::OutputType::colour : convert::OutputType::black_and_white);
        ASSERT_TRUE(geometry.ok());
        for (const convert::DrawingCellPath& path : convert::drawing_cell_paths()) {
          for (size_t first_read : {size_t(8000), size_t(1) + random() % 100}) {
            ScriptedSource source(Bytes(body), {first_read, 1 + random() % 50});
            // Filled with 0x5A, not zeros, so the decoder has to clear the blank, marker and
            // missing cells itself.
            Bytes page(geometry.value().page_bytes(), 0x5A);
            convert::Status status = convert::decode_drawing_body(source, geometry.value(), page, path);
            std::string what = std::string(path.name) + " path, " + mix_name(mix) + " trial " + std::to_string(trial) +
                               " wide " + std::to_string(wide);
            ASSERT_EQ(status.code(), expected_code) << what;
            // After an error the reference has no page to compare, and what the decoder stored
            // before it does not matter.
            if (expected_code == 0) {
              ASSERT_EQ(page, expected) << what;
            }
          }
        }
      }
    }
  }
}

TEST(CodecReference, WrittenRowsMatchTheCellLoop) {
  std::mt19937 random(15);
  for (Mix mix : kMixes) {
    for (size_t across = 1; across <= 80; across += across < 20 ? 1 : 3) {
      Bytes row(8 * across);
      for (size_t c = 0; c < across; ++c) {
        Bytes cell = random_cell(random, mix);
        for (size_t k = 0; k < 8; ++k) row[c + k * across] = cell[k];
      }
      for (const convert::DrawingRowPath& path : convert::drawing_row_paths()) {
        // The most a row can take: every cell drawn, at 9 bytes each. A blank record is 3 bytes
        // for one cell or more.
        Bytes out(9 * across);
        out.resize(path.encode_row(row.data(), across, out.data()));
        ASSERT_EQ(hex(out, 2000), hex(reference_write_row(row.data(), across), 2000))
            << path.name << " path, " << mix_name(mix) << " " << across;
      }
    }
  }
}

}  // namespace
