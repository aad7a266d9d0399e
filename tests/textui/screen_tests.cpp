/*
 * Checks the text-screen library against a simulated PC: a call goes in through the library, and
 * the result is read back from the machine's video memory, BIOS data area, cursor, ports or
 * recorded tones. Nearly every test builds its own TestMachine before the first library call, and
 * table-driven tests mostly build one for each case, so no case sees what another left on the
 * screen. Settings that choose an adapter are made before the call under test, because the library
 * reads them from the machine. The drive tests go one layer further down and watch the DOS
 * interrupt itself.
 */
#include "textui/screen.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "pc/bios_data_area.h"
#include "pc/dos/services.h"
#include "test_machine.h"
#include "textui/int_call.h"
#include "video_snapshot.h"

namespace {

using testing_support::TestMachine;
using namespace textui;

// A segment of zero in the block means "leave the CPU's own": ds is never set in the block and
// comes back as 0x1234, while the non-zero es replaces 0x2345 by 0x5555.
TEST(IntCall, CopiesRegistersAndKeepsSegmentsOfZero) {
  TestMachine pc;
  pc.machine.cpu().ds = 0x1234;
  pc.machine.cpu().es = 0x2345;
  RegBlock block{};
  block.ah = 0x0F;  // get video mode
  block.es = 0x5555;
  EXPECT_EQ(int_call(0x10, block, block), 0);  // the out-block may be the in-block
  EXPECT_EQ(block.al, 3);
  EXPECT_EQ(block.ah, 80);
  EXPECT_EQ(block.ds, 0x1234);
  EXPECT_EQ(block.es, 0x5555);
}

// The handler fails with bx as its error code. With bl = 5 the caller gets 5; with bl = 0 the code
// would look like success, so 99 stands in for it.
TEST(IntCall, CarryGivesTheErrorCodeOr99) {
  TestMachine pc;
  pc.machine.install(0x60, [](pc::Machine&, pc::Cpu& cpu) {
    cpu.carry = true;
    cpu.ax = cpu.bx;
  });
  RegBlock in{};
  RegBlock out{};
  in.bl = 5;
  EXPECT_EQ(int_call(0x60, in, out), 5);
  in.bl = 0;
  EXPECT_EQ(int_call(0x60, in, out), 99);
}

// Interrupt 0 is a way to read the registers without running a handler: out.si is the CPU's
// 0x4242, not the 7 of the in-block.
TEST(IntCall, InterruptZeroOnlyStores) {
  TestMachine pc;
  bool raised = false;
  static bool* flag = &raised;
  pc.machine.install(0, [](pc::Machine&, pc::Cpu&) { *flag = true; });
  pc.machine.cpu().si = 0x4242;
  RegBlock in{};
  in.si = 7;
  RegBlock out{};
  EXPECT_EQ(int_call(0, in, out), 0);
  EXPECT_FALSE(raised);
  EXPECT_EQ(out.si, 0x4242);
}

TEST(DataScratch, NestsAndGivesRoomBack) {
  TestMachine pc;
  uint16_t first_offset = 0;
  {
    // Room is handed out in a stack: the inner block starts right behind the 16 bytes of the outer
    // one, and leaving the scope frees both, so the next block starts at first_offset again.
    DataScratch outer(16);
    ASSERT_TRUE(outer.ok());
    first_offset = outer.offset();
    DataScratch inner(8);
    EXPECT_EQ(inner.offset(), first_offset + 16);
    // A request that does not fit yields an object that is not ok(), so callers must ask before
    // they use the room.
    EXPECT_FALSE(DataScratch(0x2000).ok());
  }
  DataScratch again(4);
  EXPECT_EQ(again.offset(), first_offset);
  // The terminating zero needs room too: "abc" fills the four bytes exactly and "abcd" would take
  // five. The refused text leaves the zero in byte 3 as it was.
  EXPECT_TRUE(again.put_string("abc"));
  EXPECT_FALSE(again.put_string("abcd"));
  EXPECT_EQ(again.bytes()[3], 0);
}

// The return value is the number of cells written, and the cursor moves on by just that many. A
// limit beyond the text stops at its end, as with 5 of 9, and a negative limit counts as 0.
TEST(Cells, PutStringMaxCountsWhatItWrote) {
  struct Case {
    const char* text;
    int max;
    int written;
    const char* screen;
  };
  const Case cases[] = {{"HELLO", 9, 5, "HELLO   "},
                        {"HELLO", 3, 3, "HEL     "},
                        {"HELLO", 0, 0, "        "},
                        {"HELLO", -4, 0, "        "}};
  for (const Case& c : cases) {
    TestMachine pc;
    cursor_set(2, 10);
    EXPECT_EQ(put_string_max(c.text, kNormalFg, kNormalBg, c.max), c.written) << c.text << " max " << c.max;
    EXPECT_EQ(pc.text(2, 10, 8), c.screen) << c.text << " max " << c.max;
    EXPECT_EQ(pc.cursor().column, 10 + c.written);
  }
}

TEST(Cells, AttributeRule) {
  EXPECT_EQ(attribute_of(kLightGrey, kBlack), 0x07);
  EXPECT_EQ(attribute_of(kWhite, kBlue), 0x1F);
  // Red is 4, blue as background gives 1 << 4 = 0x10 and blinking sets bit 7: 0x80 + 0x10 + 0x04 =
  // 0x94.
  EXPECT_EQ(attribute_of(kRed + kBlink, kBlue), 0x94);
  EXPECT_EQ(attribute_of(kLightGrey, 9), 0x17);  // the background is masked to three bits
}

TEST(Cells, PutCellsKeepsTheCursorAndUsesTheOutputPage) {
  TestMachine pc;
  ASSERT_EQ(page_select(1), 0);
  cursor_set(0, 0);
  put_cells(3, 'x', kYellow, kBlue);
  // Page 1 starts 4096 bytes into colour text memory. A cell is a character byte followed by its
  // attribute, so byte 5 is the colour of the third and last 'x'.
  auto page1 = pc.machine.far_span(0xB800, 4096, 6);
  EXPECT_EQ(page1[0], 'x');
  EXPECT_EQ(page1[5], 0x1E);
  EXPECT_EQ(pc.text(0, 0, 3), "   ");  // the shown page 0 is untouched
  int row = -1, column = -1;
  cursor_get(row, column);
  EXPECT_EQ(column, 0);
}

TEST(Cells, CookedPrintExpandsTabsAndFeedsLines) {
  TestMachine pc;
  cursor_set(3, 2);
  print_formatted(1, kNormalFg, kNormalBg, "%d\tX\nY", 42);
  // The print starts in column 2, so "42" ends in column 3 and the tab carries X to column 8. The
  // line feed also returns to column 0, which is why Y does not land under the 4.
  EXPECT_EQ(pc.text(3, 0, 10), "  42    X ");
  EXPECT_EQ(pc.text(4, 0, 2), "Y ");
  cursor_set(6, 0);
  print_formatted(0, kNormalFg, kNormalBg, "%s-%03d", "raw", 7);
  EXPECT_EQ(pc.text(6, 0, 8), "raw-007 ");
}

// The two directions are not mirror images: forward wraps from column 79 to the next row and fails
// only in the last cell, while back fails in column 0 of a row instead of climbing to the one
// above. A failed move leaves the cursor where it was.
TEST(Cursor, ForwardAndBackAtTheirLimits) {
  struct Case {
    int row, column;
    bool forward;
    int result, new_row, new_column;
  };
  const Case cases[] = {
      {10, 5, true, 0, 10, 6},  {10, 79, true, 0, 11, 0},  {24, 79, true, -1, 24, 79},
      {10, 5, false, 0, 10, 4}, {10, 0, false, -1, 10, 0},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    cursor_set(c.row, c.column);
    EXPECT_EQ(c.forward ? cursor_forward() : cursor_back(), c.result) << c.row << "," << c.column << " " << c.forward;
    int row = 0, column = 0;
    cursor_get(row, column);
    EXPECT_EQ(row, c.new_row) << c.row << "," << c.column;
    EXPECT_EQ(column, c.new_column) << c.row << "," << c.column;
  }
}

// The adapter decides the scan lines of both shapes, so hiding has to use 13 on mono and 8 on
// colour, and showing must bring back 11-12 or 6-7.
TEST(Cursor, ShapesFollowTheAdapter) {
  for (bool mono : {false, true}) {
    auto config = TestMachine::default_config();
    config.monochrome = mono;
    TestMachine pc(config);
    EXPECT_EQ(is_mono(), mono ? 1 : 0);
    EXPECT_EQ(is_colour(), mono ? 0 : 1);
    cursor_hide();
    EXPECT_FALSE(pc.cursor().visible) << mono;
    EXPECT_EQ(pc.cursor().first_line, mono ? 13 : 8);
    cursor_show();
    EXPECT_TRUE(pc.cursor().visible) << mono;
    EXPECT_EQ(pc.cursor().first_line, mono ? 11 : 6);
    EXPECT_EQ(pc.cursor().last_line, mono ? 12 : 7);
  }
}

TEST(Cursor, ShapeRejectsLinesOutsideTheCell) {
  TestMachine pc;
  EXPECT_EQ(cursor_shape(0, 14, 0), -1);
  EXPECT_EQ(cursor_shape(0, 0, -1), -1);
  EXPECT_TRUE(pc.cursor().visible);
  // A non-zero first argument hides the cursor whatever the lines are; the two refused calls
  // before it must not have changed the shape.
  EXPECT_EQ(cursor_shape(1, 0, 0), 0);
  EXPECT_FALSE(pc.cursor().visible);
}

TEST(Equipment, SplitsTheWord) {
  TestMachine pc;
  // Read from the top: bits 15-14 are 11, three printers; bit 12 is 0, no game port; bits 11-9 are
  // 101, five serial ports; bits 7-6 are 11, which is one less than the four diskette drives; bits
  // 5-4 are 10, the video field.
  pc.machine.set_bda_word(pc::bda::kEquipmentWord, 0b1100'1010'1110'0001);
  int printers = 0, game = 0, serial = 0, diskettes = 0, video = -1, memory = 0;
  equipment(printers, game, serial, diskettes, video, memory);
  EXPECT_EQ(printers, 3);
  EXPECT_EQ(game, 0);
  EXPECT_EQ(serial, 5);
  EXPECT_EQ(diskettes, 4);
  EXPECT_EQ(video, 1);  // field 2: 80x25 colour
  EXPECT_EQ(memory, 640);
  // Bit 0 says whether there are diskette drives at all. It is clear here, so the count is 0,
  // although a drive field of 00 would otherwise mean one.
  pc.machine.set_bda_word(pc::bda::kEquipmentWord, 0x0010);
  equipment(printers, game, serial, diskettes, video, memory);
  EXPECT_EQ(video, 2);
  EXPECT_EQ(diskettes, 0);
  pc.machine.set_bda_word(pc::bda::kEquipmentWord, 0x0000);
  EXPECT_EQ(is_colour(), 1);  // an adapter with its own BIOS counts as colour
}

TEST(Regions, ScrollRejectsBadRectangles) {
  struct Case {
    int lines, top, left, bottom, right;
    int result;
  };
  // Two limits are easy to miss. A right edge of 80 is accepted here, though region_colour refuses
  // it, and the line count may equal the height but not exceed it: rows 5-6 take 2 lines and
  // refuse 3.
  const Case cases[] = {
      {0, 0, 0, 24, 80, 0}, {0, 0, 81, 24, 80, -1}, {0, 0, 0, 24, 81, -1}, {3, 5, 0, 6, 10, -1}, {-1, 0, 0, 5, 5, -1},
      {0, -1, 0, 5, 5, -1}, {0, 0, 0, 25, 5, -1},   {0, 6, 0, 5, 5, -1},   {0, 0, -1, 5, 5, -1}, {0, 0, 6, 5, 5, -1},
      {2, 5, 0, 5, 10, -1}, {1, 5, 0, 5, 10, 0},    {2, 5, 0, 6, 10, 0},
  };
  for (const Case& c : cases) {
    TestMachine pc;
    textui_testing::fill_pattern(pc.machine);
    const auto before = textui_testing::video_pages(pc.machine);
    EXPECT_EQ(region_scroll(c.lines, kNormalFg, kNormalBg, c.top, c.left, c.bottom, c.right, 0), c.result)
        << c.lines << " lines " << c.top << "," << c.left << "-" << c.bottom << "," << c.right;
    // Only refused rectangles are compared, since an accepted one is meant to change the page.
    if (c.result == -1) {
      EXPECT_EQ(textui_testing::video_pages(pc.machine), before) << c.top << "," << c.left;
    }
  }
}

TEST(Regions, ScrollOfZeroLinesBlanksInTheColours) {
  TestMachine pc;
  textui_testing::fill_pattern(pc.machine);
  EXPECT_EQ(region_scroll(0, kRed + kBlink, 9, 3, 4, 5, 6, 0), 0);
  // The pattern's letters show the edges: L in column 3 and P in column 7 survive, so exactly
  // columns 4 to 6 were blanked.
  EXPECT_EQ(pc.text(4, 3, 5), "L   P");
  EXPECT_EQ(pc.attribute(4, 4), 0x94 | 0x80);  // background 9 not masked: (9 << 4) + 4, blinking
  EXPECT_EQ(pc.text(2, 4, 1), "I");
}

TEST(Regions, ColourChecksAndKeepsCharacters) {
  struct Case {
    int top, left, bottom, right;
    int result;
  };
  const Case cases[] = {{0, 0, 24, 79, 0}, {0, 80, 0, 80, -1}, {-1, 0, 0, 0, -1}, {25, 0, 25, 0, -1},
                        {5, 0, 4, 0, -1},  {0, 5, 0, 4, -1},   {0, 0, 0, 80, -1}};
  for (const Case& c : cases) {
    TestMachine pc;
    EXPECT_EQ(region_colour(c.top, c.left, c.bottom, c.right, kNormalFg, kNormalBg), c.result)
        << c.top << "," << c.left << "-" << c.bottom << "," << c.right;
  }
  // Only the two cells named change colour, and the H under the first shows that the character
  // bytes are stepped over.
  TestMachine pc;
  textui_testing::fill_pattern(pc.machine);
  EXPECT_EQ(region_colour(2, 3, 2, 4, kRed + kBlink, kBlue), 0);
  EXPECT_EQ(pc.attribute(2, 3), 0x94);
  EXPECT_EQ(pc.attribute(2, 4), 0x94);
  EXPECT_NE(pc.attribute(2, 5), 0x94);
  EXPECT_EQ(pc.text(2, 3, 1), "H");
}

TEST(Regions, SaveAndRestoreWideAndNarrowAlike) {
  // A region of full width and one of 41 columns are both tried, because rows that follow each
  // other without a gap in memory may be copied differently from rows with a remainder to skip.
  for (int right : {kLastColumn, 40}) {
    TestMachine pc;
    textui_testing::fill_pattern(pc.machine);
    const auto before = textui_testing::video_pages(pc.machine);
    // The caller owns the buffer and must size it as columns times rows times the bytes of a cell:
    // 80 x 3 x 2 = 480 for the full width, 41 x 3 x 2 = 246 for the narrow one.
    std::vector<uint8_t> buffer(size_t(right + 1) * 3 * kCellBytes);
    ASSERT_EQ(region_save(5, 0, 7, right, buffer.data()), 0);
    EXPECT_EQ(buffer[0], pc.machine.far_span(0xB800, 5 * kScreenColumns * kCellBytes, 1)[0]);
    region_scroll(0, kNormalFg, kNormalBg, 5, 0, 7, right, 0);
    ASSERT_EQ(region_restore(5, 0, 7, right, buffer.data()), 0);
    EXPECT_EQ(textui_testing::video_pages(pc.machine), before) << "right " << right;
  }
}

TEST(Regions, RefusedInGraphicsModes) {
  TestMachine pc;
  // Mode 4 is a graphics mode, where video memory holds pixels and not cells. The mode is taken
  // from the BIOS data area, so setting the byte is enough.
  pc.machine.set_bda_byte(pc::bda::kVideoMode, 4);
  uint8_t buffer[8] = {};
  EXPECT_EQ(region_save(0, 0, 0, 3, buffer), -1);
  EXPECT_EQ(region_restore(0, 0, 0, 3, buffer), -1);
}

TEST(Regions, WholeScreenSaveOnEveryAdapterPath) {
  // Mono copies at once, a CGA waits on the retrace bits, an EGA copies at once.
  for (int adapter = 0; adapter < 3; ++adapter) {
    auto config = TestMachine::default_config();
    config.monochrome = adapter == 0;
    TestMachine pc(config);
    if (adapter == 2) pc.machine.set_bda_byte(pc::bda::kEgaInfo, 0x60);
    textui_testing::fill_pattern(pc.machine);
    std::vector<uint8_t> saved(kScreenCells * kCellBytes);
    screen_save(kScreenCells, 0, saved.data());
    clear_screen();
    screen_restore(kScreenCells, 0, saved.data());
    // The segment is asked of the machine because mono text memory lies elsewhere than colour
    // memory.
    auto page = pc.machine.far_span(pc.machine.text_segment(), 0, kScreenCells * kCellBytes);
    EXPECT_TRUE(std::equal(page.begin(), page.end(), saved.begin())) << "adapter " << adapter;
    EXPECT_EQ(saved[0], 'A');
  }
}

TEST(Frames, StylesAndCursor) {
  struct Case {
    int style;
    const char* top;
    const char* middle;
    const char* bottom;
  };
  // A style that is not one of the frame constants is itself the character to draw with: 42 is
  // '*'. Style 0 reads back as blanks, yet the border cells still take the new colours.
  const Case cases[] = {{kFrameSingle, "┌──┐", "│  │", "└──┘"},
                        {kFrameDouble, "╔══╗", "║  ║", "╚══╝"},
                        {42, "****", "*  *", "****"},
                        {0, "    ", "    ", "    "}};
  for (const Case& c : cases) {
    TestMachine pc;
    cursor_set(20, 20);
    EXPECT_EQ(win_frame(2, 3, 4, 6, kYellow, kBlue, c.style), 0);
    EXPECT_EQ(pc.text(2, 3, 4), c.top) << c.style;
    EXPECT_EQ(pc.text(3, 3, 4), c.middle) << c.style;
    EXPECT_EQ(pc.text(4, 3, 4), c.bottom) << c.style;
    EXPECT_EQ(pc.attribute(2, 3), 0x1E) << c.style;
    EXPECT_EQ(pc.attribute(3, 4), 0x07) << "inside untouched, style " << c.style;
    EXPECT_EQ(pc.cursor().row, 20);
    EXPECT_EQ(pc.cursor().column, 20);
  }
}

TEST(Pages, SelectMovesOutputOnly) {
  TestMachine pc;
  EXPECT_EQ(page_select(8), -1);
  EXPECT_EQ(page_select(4), -1);  // 80-column text has pages 0 to 3
  EXPECT_EQ(page_select(-1), -1);
  ASSERT_EQ(page_select(3), 0);
  // The BIOS data area is told of page 3 and its start, 3 x 4096 = 12288, so that output goes
  // there, while the display start stays 0 and the viewer keeps seeing page 0.
  EXPECT_EQ(pc.machine.bda_byte(pc::bda::kActivePage), 3);
  EXPECT_EQ(pc.machine.bda_word(pc::bda::kPageStart), 3 * 4096);
  EXPECT_EQ(pc.machine.display_start(), 0u);
  pc.machine.set_bda_byte(pc::bda::kVideoMode, 1);
  EXPECT_EQ(page_select(7), 0);  // 40 columns allow eight pages
  // Mode 7 is mono text, where even page 0 is refused.
  pc.machine.set_bda_byte(pc::bda::kVideoMode, 7);
  EXPECT_EQ(page_select(0), -1);
}

TEST(Pages, CopyAndClearBuildAScreenOffPage) {
  TestMachine pc;
  textui_testing::fill_pattern(pc.machine);
  ASSERT_EQ(page_select(1), 0);
  // This x is there to be wiped: row 3 must be blank after the copy, which proves that
  // clear_screen worked on page 1 and not on the page shown.
  print_at(3, 4, kNormalFg, kNormalBg, "x");
  clear_screen();
  EXPECT_EQ(pc.text(0, 0, 3), "ABC");  // page 0 still shows the pattern
  print_at(1, 2, kWhite, kBlack, "built");
  EXPECT_EQ(page_copy(1, 0), 0);
  page_select(0);
  EXPECT_EQ(pc.text(1, 0, 8), "  built ");
  EXPECT_EQ(pc.text(3, 0, 6), "      ");
  EXPECT_EQ(pc.attribute(kLastRow, kLastColumn), 0x07);
  // Source and target are both checked against the pages the mode has, 0 to 3 here.
  EXPECT_EQ(page_copy(1, 8), -1);
  EXPECT_EQ(page_copy(4, 0), -1);
}

TEST(Pages, CopyIsInColourMemoryWhateverTheEquipmentWordSays) {
  TestMachine pc;
  pc.machine.far_span(0xB800, 4096, 1)[0] = 'Q';
  // Both video bits set mean a mono adapter, which would send a copy that trusted them to the
  // wrong segment.
  pc.machine.set_bda_word(pc::bda::kEquipmentWord, uint16_t(pc.machine.bda_word(pc::bda::kEquipmentWord) | 0x30));
  ASSERT_EQ(page_copy(1, 0), 0);
  EXPECT_EQ(pc.machine.far_span(0xB800, 0, 1)[0], 'Q');
}

TEST(Pages, ClearScreenHomesTheCursor) {
  TestMachine pc;
  textui_testing::fill_pattern(pc.machine);
  cursor_set(12, 40);
  EXPECT_EQ(clear_screen(), 0);
  for (int row : {0, kLastRow}) EXPECT_EQ(pc.line(row), std::string(kScreenColumns, ' '));
  EXPECT_EQ(pc.attribute(kLastRow, kLastColumn), 0x07);
  EXPECT_EQ(pc.cursor().row, 0);
  EXPECT_EQ(pc.cursor().column, 0);
}

// The four DOS wrappers, in a folder of our own below the test's start folder.
TEST(Drives, CurrentDriveAndDirectory) {
  namespace fs = std::filesystem;
  // The process number keeps runs apart, and the remainder keeps the name within the eight
  // characters of a DOS name: 1234567 gives "dr34567".
  const fs::path base = fs::temp_directory_path() / ("dr" + std::to_string(::getpid() % 100000));
  fs::create_directories(base / "sub");
  {
    // The machine lives in this inner block so that it is gone before its start folder is removed.
    auto config = TestMachine::default_config();
    config.host_start_dir = base.string();
    TestMachine pc(config);
    int drive = -1;
    EXPECT_EQ(drive_get(drive), 0);
    EXPECT_EQ(drive, 2);  // C:
    int count = 0;
    EXPECT_EQ(drive_select(drive, count), 0);
    EXPECT_GE(count, 3);

    char start[64];
    ASSERT_EQ(dir_get(0, start), 0);
    ASSERT_NE(start[0], '\\') << "no drive letter and no leading backslash";
    EXPECT_EQ(dir_change("SUB"), 0);
    char sub[64];
    // Drive numbers differ between the calls: here 0 is the current drive and 3 is C:, whereas
    // drive_get counts from A: as 0 and gives 2 for C:.
    ASSERT_EQ(dir_get(3, sub), 0);
    EXPECT_EQ(std::string(sub), std::string(start) + "\\SUB");
    // 3 is the DOS error "path not found"; the overlong path below must give the same code.
    EXPECT_EQ(dir_change("NOSUCH"), 3);
    EXPECT_EQ(dir_change("\\"), 0);
    char root[64] = "x";
    ASSERT_EQ(dir_get(0, root), 0);
    EXPECT_STREQ(root, "") << "the root is an empty text";
    EXPECT_EQ(dir_change(std::string(300, 'A').c_str()), 3) << "a path longer than DOS allows";
  }
  std::error_code ignored;
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // fail the test.
  fs::remove_all(base, ignored);
}

// The DOS functions the wrappers raised, in order: each still one int 0x21 call.
std::vector<uint8_t> dos_functions_raised;
// The recorder steps aside for each call: it puts the real DOS handler in its place, raises the
// interrupt again and then reinstalls itself. Without the first step it would call itself for
// ever, and without the last only the first call would be recorded. As a plain function it can
// keep its list only outside itself, so each test clears the list first.
void recording_dos(pc::Machine& machine, pc::Cpu& cpu) {
  dos_functions_raised.push_back(cpu.ah());
  pc::dos::install(machine);
  machine.raise(0x21, cpu);
  machine.install(0x21, recording_dos);
}

TEST(Drives, EachWrapperIsOneDosCall) {
  TestMachine pc;
  dos_functions_raised.clear();
  pc.machine.install(0x21, recording_dos);
  int drive = -1;
  int count = 0;
  char directory[64];
  EXPECT_EQ(drive_get(drive), 0);
  EXPECT_EQ(drive_select(drive, count), 0);
  EXPECT_EQ(dir_get(0, directory), 0);
  EXPECT_EQ(dir_change("\\"), 0);
  // In order: get the current drive, select a drive, get the directory, change the directory.
  EXPECT_EQ(dos_functions_raised, (std::vector<uint8_t>{0x19, 0x0E, 0x47, 0x3B}));
}

// The path and the directory go through the scratch room; with none left nothing reaches DOS.
TEST(Drives, WithoutScratchRoomTheCallsFailAsDosWould) {
  TestMachine pc;
  dos_functions_raised.clear();
  pc.machine.install(0x21, recording_dos);
  // Takes the whole scratch area and holds it to the end of the test, so the wrappers find no
  // room. They answer with DOS's own codes, 8 for not enough memory and 3 for path not found, and
  // leave the caller's buffer alone.
  DataScratch all(DataScratch::kEndOffset - DataScratch::kFirstOffset);
  ASSERT_TRUE(all.ok());
  char directory[64] = "kept";
  EXPECT_EQ(dir_get(0, directory), 8);
  EXPECT_STREQ(directory, "kept");
  EXPECT_EQ(dir_change("\\"), 3);
  EXPECT_TRUE(dos_functions_raised.empty());
}

TEST(Speaker, ToneSoundsAndWaitsTicks) {
  TestMachine pc;
  // The word at 40:6C is the low half of the BIOS tick count, which advances about 18.2 times a
  // second, so four ticks are some 0.22 seconds.
  const uint32_t start = pc.machine.read_word(0x40, 0x6C);
  tone(1000, 4);
  const uint32_t end = pc.machine.read_word(0x40, 0x6C);
  ASSERT_EQ(pc.presenter.tones().size(), 1u);
  // The timer divides its clock by a whole number, so the pitch is only near the one asked for.
  EXPECT_NEAR(pc.presenter.tones()[0], 1000, 1);
  EXPECT_GE(end - start, 4u);
  // Bits 0 and 1 of port 0x61 connect the timer to the speaker; both must be off again or the tone
  // would go on.
  EXPECT_EQ(pc.machine.port_in(0x61) & 3, 0);
}

// A frequency of 0 works as a rest: it keeps the timing of a tune without starting the speaker.
// The list is still empty when beep_error runs, so its 500 must be the only entry.
TEST(Speaker, FrequencyZeroIsSilentButWaits) {
  TestMachine pc;
  const uint32_t start = pc.machine.read_word(0x40, 0x6C);
  tone(0, 4);
  EXPECT_TRUE(pc.presenter.tones().empty());
  EXPECT_GE(uint32_t(pc.machine.read_word(0x40, 0x6C)) - start, 4u);
  beep_error();
  EXPECT_EQ(pc.presenter.tones(), std::vector<uint32_t>{500});
}

TEST(PeekWord, FollowsTheClock) {
  TestMachine pc;
  const uint16_t first = peek_word(0x40, 0x6C);
  // Nothing waits between the two reads, so the simulated clock has to move on by being read; a
  // loop that polls it for a change relies on that.
  EXPECT_NE(peek_word(0x40, 0x6C), first);
}

}  // namespace
