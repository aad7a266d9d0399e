// The previews on their own: the state they leave for the writers, and an input that vanished
// or changed after the convert command checked it.
#include <gtest/gtest.h>

#include "codec_test_support.h"
#include "convert_fixture.h"
#include "pc/dos/state.h"
#include "pcxkit/pcxkit.h"
#include "shell/drawing_steps.h"
#include "shell/pcx_steps.h"

namespace {

using namespace convert_testing;
using codec_test::concat;
using shell::conversion;

// Runs a preview step directly, without the command around it. Input and results pass through the
// shell's globals: the name goes into names, and the outcome is read from conversion and dialogue.
class ConversionSteps : public ConvertTest {
 protected:
  // Runs a step with input_name set; false when it wanted more keys than the script has.
  bool step(void (*run_step)(), const std::string& input) {
    std::snprintf(shell::names.input_name, sizeof shell::names.input_name, "%s", input.c_str());
    // Cleared first, so a 1 found afterwards was set by this very step.
    shell::dialogue.ask_again = 0;
    try {
      run_step();
    } catch (const pc::host::ScriptExhausted&) {
      return false;
    }
    // Keys left over count as a failure too: the step has to use up exactly the script it was
    // given.
    return presenter().keys_left() == 0;
  }
  std::vector<uint8_t> image(uint32_t offset, uint32_t count) {
    auto bytes = shell::image_bytes(offset, count);
    return {bytes.begin(), bytes.end()};
  }
  bool handles_open() {
    // Handles 0 to 2 are standard input, output and error, so the search starts behind them.
    for (uint16_t handle = 3; handle < pc::dos::kMaxHandles; ++handle) {
      if (machine().dos().files.is_open(handle)) return true;
    }
    return false;
  }
};

// Two by two cells of 8 x 8 pixels. The upper left and the lower right one have a single dot in
// their first and last lines, and the blank run between them covers the other two.
Bytes two_by_two() {
  return concat({codec_test::drawing_header(2, 4), codec_test::cell_record({0x80, 0, 0, 0, 0, 0, 0, 0x01}),
                 codec_test::blank_run(8), codec_test::cell_record({0x01, 0, 0, 0, 0, 0, 0, 0x80})});
}

TEST_F(ConversionSteps, ADrawingIsRenderedWithItsPcxHeaderInBothOutputTypes) {
  put("TWO.DGX", two_by_two());
  for (int type : {1, 0}) {
    SCOPED_TRACE(type);
    shell::settings.output_type = shell::OutputType(type);
    shell::settings.view_mode = shell::ViewMode::none;
    answer(true);
    ASSERT_TRUE(step(shell::drawing_preview, "TWO.DGX"));
    ASSERT_TRUE(conversion.image_allocated);
    const int bits = type == 1 ? 1 : 2;
    EXPECT_EQ(conversion.bits_per_pixel, bits);
    EXPECT_EQ(conversion.bytes_per_row, 2 * bits);
    EXPECT_EQ(conversion.page_width, 16);
    EXPECT_EQ(conversion.page_height, 16);
    EXPECT_EQ(conversion.page_bytes, 32u * bits);
    EXPECT_EQ(conversion.pcx_fill, 128);
    EXPECT_EQ(conversion.pcx_header.horizontal_resolution.value(), type == 1 ? 640 : 320);
    const auto header = convert::pcx_header_bytes(conversion.pcx_header);
    const Bytes header_bytes(header.begin(), header.end());
    EXPECT_EQ(image(0, 128), header_bytes) << "the buffer's head";
    const auto pcx_buffer = shell::file_buffer_bytes(conversion.pcx_buffer);
    EXPECT_EQ(Bytes(pcx_buffer.begin(), pcx_buffer.begin() + 128), header_bytes) << "pcx_buffer's first 128 bytes";
    Bytes page(32u * bits, 0);
    // A row of the page has 2 bytes at one bit per pixel: the first cell's last line is byte 7 x 2
    // = 14, and the last cell's first line is byte 8 x 2 + 1 = 17. At two bits a row has 4 bytes
    // and each cell byte becomes two, so the same lines end at bytes 29 and 35.
    if (type == 1) {
      page[0] = page[31] = 0x80;
      page[14] = page[17] = 0x01;
    } else {
      page[0] = page[62] = 0xC0;   // 0x80 widened: C0 00
      page[29] = page[35] = 0x03;  // 0x01 widened: 00 03
    }
    EXPECT_EQ(image(128, 32u * bits), page);
    EXPECT_EQ(conversion.input_file, shell::kNoFile);
    EXPECT_FALSE(handles_open());
    // The next round allocates an image of its own, so this one has to go first.
    shell::image_free();
  }
}

TEST_F(ConversionSteps, APcxImageIsLoadedWithTheGeometryOfItsDrawing) {
  // The drawing counts whole cells of 8 x 8 pixels and drops the rest: 647 x 20 gives 80 across
  // and 2 rows, though its lines keep 82 bytes. In the expected header the third byte is the cells
  // across, and the fifth and sixth are the number of cells, high byte first: 80 x 25 = 2000 is 07
  // D0.
  const struct {
    int width, height, bits, bytes_per_line;
    int bytes_per_row, cells_across, cell_rows;
    Bytes drawing_header;
  } cases[] = {
      {640, 200, 1, 80, 80, 80, 25, {0x01, 0x00, 0x50, 0x02, 0x07, 0xD0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 0}},
      {320, 200, 2, 80, 40, 40, 25, {0x01, 0x00, 0x28, 0x02, 0x03, 0xE8, 3, 0, 0, 4, 0, 0, 5, 0, 0, 0}},
      {647, 20, 1, 82, 82, 80, 2, {0x01, 0x00, 0x50, 0x02, 0x00, 0xA0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    Bytes body;
    for (int y = 0; y < c.height; ++y) {
      // A run counts at most 63 bytes, so a line of 80 is written as 63 and 17: FF 55 D1 55.
      for (int left = c.bytes_per_line; left > 0; left -= 63)
        body.insert(body.end(), {uint8_t(0xC0 + std::min(left, 63)), 0x55});
    }
    put("IMAGE.PCX",
        concat({codec_test::header_bytes(codec_test::pcx_header(c.width, c.height, c.bits, c.bytes_per_line)), body}));
    shell::settings.view_mode = shell::ViewMode::none;
    answer(true);
    ASSERT_TRUE(step(shell::pcx_preview, "IMAGE.PCX"));
    ASSERT_TRUE(conversion.image_allocated);
    EXPECT_EQ(conversion.bits_per_pixel, c.bits);
    EXPECT_EQ(conversion.bytes_per_row, c.bytes_per_row);
    EXPECT_EQ(conversion.cells_across, c.cells_across);
    EXPECT_EQ(conversion.cell_rows, c.cell_rows);
    EXPECT_EQ(conversion.page_bytes, uint32_t(c.cells_across * c.cell_rows * 8));
    const auto record_buffer = shell::file_buffer_bytes(conversion.record_buffer);
    EXPECT_EQ(Bytes(record_buffer.begin(), record_buffer.begin() + 16), c.drawing_header);
    EXPECT_EQ(image(128, 1), Bytes{0x55}) << "the pixel lines follow the header";
    shell::image_free();
  }
}

TEST_F(ConversionSteps, AnInputChangedSinceItsCheckIsToldAndLetGo) {
  // CUT.DGX has 10 bytes where a drawing's header has 16. TAG.DGX has the full length but a 9 as
  // its fourth byte, where drawings have a 2. EARLY.PCX announces 16 lines of 8 bytes and ends
  // after the first.
  const struct {
    const char* what;
    void (*run_step)();
    const char* name;
    Bytes bytes;  // none: the file is gone
    std::string message;
    std::string extra = "";
  } cases[] = {
      {"drawing gone", shell::drawing_preview, "GONE.DGX", {}, "22 - Can't open DIAGRIX file"},
      {"drawing cut short", shell::drawing_preview, "CUT.DGX", Bytes(10, 1), "21 - Format error in DIAGRIX file"},
      {"drawing replaced", shell::drawing_preview, "TAG.DGX", concat({{1, 0, 2, 9}, Bytes(12, 0)}),
       "20 - Not a DIAGRIX file"},
      // Opens, but every read fails: the system's text, not a short page called a success.
      {"drawing unreadable",
       shell::drawing_preview,
       "C:\\PROC\\SELF\\MEM",
       {},
       "Input/output error",
       "C:\\PROC\\SELF\\MEM"},
      {"PCX gone", shell::pcx_preview, "GONE.PCX", {}, "27 - Error in PCX header"},
      {"PCX replaced", shell::pcx_preview, "PLANES.PCX",
       codec_test::header_bytes(codec_test::pcx_header(64, 8, 1, 8, 4)), "26 - PCX file is not black & white"},
      {"PCX cut short", shell::pcx_preview, "EARLY.PCX",
       concat({codec_test::header_bytes(codec_test::pcx_header(64, 16, 1, 8)), {0xC8, 0}}),
       "24 - Format error in PCX file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    if (!c.bytes.empty()) put(c.name, c.bytes);
    // The case needs a host with this file, where reading from the start fails because nothing is
    // mapped at address 0; other hosts skip it.
    if (std::string(c.what) == "drawing unreadable" && !fs::exists("/proc/self/mem")) continue;
    // The key that closes the message is queued before the step runs, as the step itself waits for
    // it.
    dismiss_message();
    ASSERT_TRUE(step(c.run_step, c.name));
    EXPECT_EQ(messages(), (std::vector<Shown>{{c.message, c.extra}}));
    EXPECT_EQ(shell::dialogue.ask_again, 1);
    EXPECT_EQ(conversion.load_failed, 1);
    EXPECT_FALSE(conversion.image_allocated);
    EXPECT_EQ(pcxkit::pcxkit_free_memory(pcxkit::kConventionalMemory), 524288);
    EXPECT_EQ(shell::screen.status_window, nullptr);
    EXPECT_FALSE(handles_open());
  }
}

}  // namespace
