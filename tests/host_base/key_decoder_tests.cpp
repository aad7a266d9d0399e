// The one decoder of terminal input, from strings: what tmux, screen and xterm send for each
// key, Alt as an ESC prefix, UTF-8, and the input that is no key at all.
#include "host_base/key_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

namespace pc::host {

// How a failed comparison shows a report.
void PrintTo(const MouseReport& report, std::ostream* out) {
  *out << "{button " << int(report.button) << (report.released ? " released" : "") << (report.moved ? " moved" : "")
       << (report.shift ? " shift" : "") << (report.alt ? " alt" : "") << (report.ctrl ? " ctrl" : "") << " at "
       << report.column << "," << report.row << "}";
}

}  // namespace pc::host

namespace {

using pc::host::KeyBytes;

std::string printable(std::string_view bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == 27) {
      out += "\\e";
    } else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += char(c);
    }
  }
  return out;
}

// Every key the bytes give, read in pieces of the given sizes (the rest in one last piece),
// each taken as far as it goes before the next arrives; the end is the end of input.
std::vector<uint16_t> keys_read_in_pieces(std::string_view bytes, std::vector<size_t> pieces) {
  KeyBytes input;
  std::vector<uint16_t> words;
  auto take_all = [&](bool complete) {
    while (auto word = input.take(complete)) words.push_back(*word);
  };
  for (size_t piece : pieces) {
    const size_t length = std::min(piece, bytes.size());
    input.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
    take_all(false);
  }
  input.append(bytes);
  take_all(true);
  EXPECT_TRUE(input.empty());
  return words;
}

struct BytesCase {
  std::string bytes;
  std::vector<uint16_t> words;
};

const BytesCase kCases[] = {
    // Keys as tmux, screen and xterm send them, normal and application cursor modes.
    {"\033OA", {0x4800}},
    {"\033OB", {0x5000}},
    {"\033OD", {0x4B00}},
    {"\033OC", {0x4D00}},
    {"\033[A", {0x4800}},
    {"\033[B", {0x5000}},
    {"\033[D", {0x4B00}},
    {"\033[C", {0x4D00}},
    {"\033[1~", {0x4700}},
    {"\033[4~", {0x4F00}},
    {"\033OH", {0x4700}},
    {"\033[F", {0x4F00}},
    {"\033[7~", {0x4700}},
    {"\033[8~", {0x4F00}},
    {"\033[5~", {0x4900}},
    {"\033[6~", {0x5100}},
    {"\033[2~", {0x5200}},
    {"\033[3~", {0x5300}},
    {"\033OP", {0x3B00}},
    {"\033OS", {0x3E00}},
    {"\033[11~", {0x3B00}},
    {"\033[15~", {0x3F00}},
    {"\033[17~", {0x4000}},
    {"\033[21~", {0x4400}},
    {"\033[23~", {0x8500}},
    {"\033[24~", {0x8600}},
    {"\033[Z", {0x0F00}},
    {"\033[[A", {0x3B00}},
    {"\033[[E", {0x3F00}},
    // Ctrl, Alt and Shift forms (xterm's modifier parameter; Ctrl wins over Alt over Shift).
    {"\033[1;5D", {0x7300}},
    {"\033[1;5C", {0x7400}},
    {"\033[1;5H", {0x7700}},
    {"\033[1;5F", {0x7500}},
    {"\033[5;5~", {0x8400}},
    {"\033[6;5~", {0x7600}},
    {"\033[1;5A", {0x8D00}},
    {"\033[1;5B", {0x9100}},
    {"\033[2;5~", {0x9200}},
    {"\033[3;5~", {0x9300}},
    {"\033[1;3A", {0x9800}},
    {"\033[1;3D", {0x9B00}},
    {"\033[3;3~", {0xA300}},
    {"\033[5;3~", {0x9900}},
    {"\033[1;2B", {0x5000}},
    {"\033[1;2P", {0x5400}},
    {"\033[15;2~", {0x5800}},
    {"\033[24;2~", {0x8800}},
    {"\033[1;5P", {0x5E00}},
    {"\033[21;5~", {0x6700}},
    {"\033[1;3Q", {0x6900}},
    {"\033[24;3~", {0x8C00}},
    {"\033[1;7D", {0x7300}},
    {"\033[1;6C", {0x7400}},
    {"\033O5D", {0x7300}},
    {"\033O2P", {0x5400}},
    // The application keypad.
    {"\033Ok", {0x4E2B}},
    {"\033Om", {0x4A2D}},
    {"\033OM", {0x1C0D}},
    {"\033Op", {0x5230}},
    {"\033Oy", {0x4939}},
    {"\033Oj", {0x372A}},
    {"\033Oo", {0x352F}},
    {"\033On", {0x532E}},
    // ESC, Alt as an ESC prefix, and Alt with a key the PC has no Alt word for.
    {"\033", {0x011B}},
    {"\033\033", {0x011B, 0x011B}},
    {"\033\033[A", {0x011B, 0x4800}},
    {"\033d", {0x2000}},
    {"\033D", {0x2000}},
    {"\0331", {0x7800}},
    {"\0330", {0x8100}},
    {"\033O", {0x1800}},
    {"\033[", {}},
    {"\033.", {}},
    {"\033\r", {}},
    {"\033\xC3\xA9", {}},
    {"\033\xFF"
     "a",
     {0x011B, 0x1E61}},
    // Control characters as the Ctrl keys of a US keyboard; DEL is Backspace.
    {"\003", {0x2E03}},
    {"\177", {0x0E08}},
    {"\010", {0x0E08}},
    {"\r", {0x1C0D}},
    {"\t", {0x0F09}},
    {std::string(1, '\0'), {0x0300}},
    {"\x01\x1A", {0x1E01, 0x2C1A}},
    {"\x1C", {0x2B1C}},
    // Printable characters with the scan codes of a US keyboard.
    {"aZ7. +-", {0x1E61, 0x2C5A, 0x0837, 0x342E, 0x3920, 0x0D2B, 0x0C2D}},
    {"a\033[Ab", {0x1E61, 0x4800, 0x3062}},
    // UTF-8 above ASCII: the code-page-437 byte with scan code 0, or nothing.
    {"\xC3\xA9", {0x0082}},
    {"\xE2\x95\x94", {0x00C9}},
    {"\xE2\x98\xBA", {0x0001}},
    {"\xE2\x82\xAC", {}},
    // Invalid UTF-8 is dropped up to the first byte that can start a character.
    {"\xFF"
     "a",
     {0x1E61}},
    {"\x80"
     "a",
     {0x1E61}},
    {"\xC3"
     "a",
     {0x1E61}},
    {"\xE2\x95"
     "a",
     {0x1E61}},
    {"\xC3", {}},
    {"\xC0\xAF", {}},
    {"\xE0\x80\xAF", {}},
    {"\xED\xA0\x80", {}},
    {"\xF4\x90\x80\x80", {}},
    {"\xC3\033[A", {0x4800}},
    // Sequences no PC key gives are swallowed whole; one cut short is dropped up to the cut.
    {"\033[200~x", {0x2D78}},
    {"\033[<0;10;5M", {}},
    {"\033[?1;2c", {}},
    {"\033[99~", {}},
    {"\033[99;9X a", {0x3920, 0x1E61}},
    {"\033[27;5;13~", {}},
    {"\033[M", {}},
    {"\033[1;5", {}},
    {"\033[1;5\rx", {0x1C0D, 0x2D78}},
    {"\033[1\033[A", {0x4800}},
    {"\033O\r", {0x1C0D}},
    {"\033[[", {}},
    {"\033[[\r", {0x1C0D}},
    {"\033[10001;5A", {}},
    {"\033[1;99999999999999999999A", {}},
};

TEST(KeyDecoder, TerminalBytesBecomeBiosWords) {
  for (const BytesCase& c : kCases) {
    EXPECT_EQ(keys_read_in_pieces(c.bytes, {}), c.words) << "bytes " << printable(c.bytes);
  }
}

// A terminal or a pipe hands the bytes over in reads of any size: a key cut by a read waits
// for its rest, and nothing decided before the rest came differs from what it decides after.
TEST(KeyDecoder, KeysSplitAcrossReadsStayWhole) {
  for (const BytesCase& c : kCases) {
    EXPECT_EQ(keys_read_in_pieces(c.bytes, std::vector<size_t>(c.bytes.size(), 1)), c.words)
        << "bytes " << printable(c.bytes) << " one at a time";
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      EXPECT_EQ(keys_read_in_pieces(c.bytes, {cut}), c.words) << "bytes " << printable(c.bytes) << " cut after " << cut;
    }
  }
}

using pc::host::MouseButton;
using pc::host::MouseReport;

struct Pointer {
  MouseButton button;
  int column, row;
  bool released = false;
  bool moved = false;
  bool shift = false, alt = false, ctrl = false;
  operator MouseReport() const { return {button, released, moved, shift, alt, ctrl, column, row}; }
};

struct MouseCase {
  std::string bytes;
  std::vector<MouseReport> reports;
  std::vector<uint16_t> words;  // keys among them
};

const MouseButton kLeft = MouseButton::left;
const MouseButton kRight = MouseButton::right;

const MouseCase kMouseCases[] = {
    // SGR (1006): decimal places from 1, M presses and m releases.
    {"\033[<0;10;2M", {Pointer{kLeft, 9, 1}}, {}},
    {"\033[<0;10;2m", {Pointer{kLeft, 9, 1, true}}, {}},
    {"\033[<2;1;1M\033[<2;1;1m", {Pointer{kRight, 0, 0}, Pointer{kRight, 0, 0, true}}, {}},
    {"\033[<1;80;25M", {Pointer{MouseButton::middle, 79, 24}}, {}},
    {"\033[<64;5;6M", {Pointer{MouseButton::wheel_up, 4, 5}}, {}},
    {"\033[<65;5;6M", {Pointer{MouseButton::wheel_down, 4, 5}}, {}},
    {"\033[<66;5;6M\033[<67;5;6M",
     {Pointer{MouseButton::wheel_left, 4, 5}, Pointer{MouseButton::wheel_right, 4, 5}},
     {}},
    {"\033[<69;5;6M", {Pointer{MouseButton::wheel_down, 4, 5, false, false, true}}, {}},
    {"\033[<28;3;4M", {Pointer{kLeft, 2, 3, false, false, true, true, true}}, {}},
    {"\033[<32;7;8M", {Pointer{kLeft, 6, 7, false, true}}, {}},
    {"\033[<35;7;8M", {Pointer{MouseButton::unnamed, 6, 7, false, true}}, {}},
    // Places past column 223, which the older encoding cannot tell.
    {"\033[<0;224;1M", {Pointer{kLeft, 223, 0}}, {}},
    {"\033[<0;300;200m", {Pointer{kLeft, 299, 199, true}}, {}},
    {"\033[<0;9999;9999M", {Pointer{kLeft, 9998, 9998}}, {}},
    // The older encoding: ESC [ M and three bytes of 32 + button, 33 + column, 33 + row.
    {"\033[M *\"", {Pointer{kLeft, 9, 1}}, {}},
    {"\033[M#*\"", {Pointer{MouseButton::unnamed, 9, 1, true}}, {}},
    {"\033[M\"!!", {Pointer{kRight, 0, 0}}, {}},
    {"\033[Ma%&", {Pointer{MouseButton::wheel_down, 4, 5}}, {}},
    {"\033[M4!!", {Pointer{kLeft, 0, 0, false, false, true, false, true}}, {}},
    {"\033[M \xFF\xFF", {Pointer{kLeft, 222, 222}}, {}},
    // Reports among keys keep the keys whole.
    {"a\033[<0;10;2Mb", {Pointer{kLeft, 9, 1}}, {0x1E61, 0x3062}},
    {"\033[<0;10;2M\033[A", {Pointer{kLeft, 9, 1}}, {0x4800}},
    {"\033[M *\"\r", {Pointer{kLeft, 9, 1}}, {0x1C0D}},
    // Broken or foreign reports are dropped whole and give no key.
    {"\033[<0;10M", {}, {}},
    {"\033[<0;10;2;3M", {}, {}},
    {"\033[<0;0;2M", {}, {}},
    {"\033[<0;10;0M", {}, {}},
    {"\033[<;10;2M", {}, {}},
    {"\033[<0;;2M", {}, {}},
    {"\033[<0;10;2X", {}, {}},
    {"\033[<0;10;2~", {}, {}},
    {"\033[<0;10:2M", {}, {}},
    {"\033[<0;10;12345M", {}, {}},
    {"\033[<128;10;2M", {}, {}},
    {"\033[<256;10;2M", {}, {}},
    {"\033[<64;10;2m", {}, {}},
    {"\033[<96;10;2M", {}, {}},
    {"\033[<3;10;2M", {}, {}},
    {"\033[<3;10;2m", {}, {}},
    {"\033[<<0;10;2M", {}, {}},
    {"\033[<0;10;2", {}, {}},
    {"\033[<0;10;2\033[A", {}, {0x4800}},
    {"\033[<0;1\rx", {}, {0x1C0D, 0x2D78}},
    {"\033[M", {}, {}},
    {"\033[M ", {}, {}},
    {"\033[M *", {}, {}},
    {std::string("\033[M \0*", 6), {}, {}},
    {std::string("\033[M *\0", 6), {}, {}},
    {"\033[M\x1F*\"", {}, {}},
    {"\033[M  *", {}, {}},
    {"\033[M\xA0*\"a", {}, {0x1E61}},
};

// The reports and keys the bytes give, read in pieces of the given sizes.
MouseCase read_in_pieces(std::string_view bytes, std::vector<size_t> pieces) {
  KeyBytes input;
  MouseCase read;
  read.bytes = bytes;
  auto take_all = [&](bool complete) {
    while (auto word = input.take(complete)) read.words.push_back(*word);
    while (auto report = input.take_mouse()) read.reports.push_back(*report);
  };
  for (size_t piece : pieces) {
    const size_t length = std::min(piece, bytes.size());
    input.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
    take_all(false);
  }
  input.append(bytes);
  take_all(true);
  EXPECT_TRUE(input.empty());
  return read;
}

TEST(KeyDecoder, MouseReportsGiveTheirButtonsPlacesAndModifiersAndNoKeys) {
  for (const MouseCase& c : kMouseCases) {
    const MouseCase whole = read_in_pieces(c.bytes, {});
    EXPECT_EQ(whole.reports, c.reports) << "bytes " << printable(c.bytes);
    EXPECT_EQ(whole.words, c.words) << "bytes " << printable(c.bytes);
    for (size_t cut = 1; cut < c.bytes.size(); ++cut) {
      const MouseCase split = read_in_pieces(c.bytes, {cut});
      EXPECT_EQ(split.reports, c.reports) << "bytes " << printable(c.bytes) << " cut after " << cut;
      EXPECT_EQ(split.words, c.words) << "bytes " << printable(c.bytes) << " cut after " << cut;
    }
  }
}

TEST(KeyDecoder, UnfinishedReportsWaitForMoreBytes) {
  for (std::string bytes : {"\033[<", "\033[<0;10;2", "\033[M", "\033[M *"}) {
    EXPECT_EQ(pc::host::decode_key(bytes, false).length, 0u) << printable(bytes);
  }
}

// A reader that never asks for reports keeps only the latest, however many came.
TEST(KeyDecoder, ReportsNobodyTakesDoNotPileUp) {
  KeyBytes input;
  for (int i = 1; i <= 200; ++i) input.append("\033[<0;" + std::to_string(i) + ";1M");
  input.append("x");
  EXPECT_EQ(input.take(true), 0x2D78);
  EXPECT_EQ(input.mouse_reports(), KeyBytes::kMostMouseReports);
  EXPECT_EQ(input.take_mouse()->column, 200 - int(KeyBytes::kMostMouseReports));
}

TEST(KeyDecoder, UnfinishedKeysWaitForMoreBytes) {
  for (std::string bytes :
       {"\033", "\033[", "\033[5", "\033[1;5", "\033O", "\033O5", "\033[[", "\xC3", "\xE2\x95", "\033\xC3"}) {
    EXPECT_EQ(pc::host::decode_key(bytes, false).length, 0u) << printable(bytes);
  }
}

// Input that never ends a sequence does not pile up: past the longest key's length it is
// dropped, and reading goes on.
TEST(KeyDecoder, AnEndlessSequenceNeverHoldsInputBack) {
  KeyBytes input;
  input.append("\033[");
  const std::string digits(256, '1');
  for (int read = 0; read < 400; ++read) {
    input.append(digits);
    while (input.take(false)) {
    }
    ASSERT_LE(input.size(), 64u) << "after read " << read;
  }
}

}  // namespace
