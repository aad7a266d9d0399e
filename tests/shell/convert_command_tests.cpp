// The convert command as a user drives it: names typed and browsed, checks, previews,
// questions and conversions, with the messages the program shows and the files it writes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "codec_test_support.h"
#include "convert/conversion.h"
#include "convert_fixture.h"
#include "pcxkit/pcxkit.h"
#include "shell/drawing_steps.h"
#include "shell/pcx_steps.h"
#include "textui/ui_memory.h"
#include "unprivileged.h"

namespace {

using namespace convert_testing;
using codec_test::blank_run;
using codec_test::cell_record;
using codec_test::concat;
using codec_test::drawing_header;

// The directions are the numbers handed to run(), so one script helper can serve both ways of
// converting.
constexpr int kToPcx = 0;
constexpr int kToDrawing = 1;
// A message is compared as its text and its extra line; the closing message has no extra line, so
// the second string is empty.
const Shown kDone{"28 - Conversion successfully completed", ""};

// The expected bytes are computed from these same sample files, so a test compares two conversions
// of one input and needs no stored result.
Bytes sample(const std::string& name) { return read_file(fs::path(SAMPLES_DIR) / name); }

// What dgxconv writes for the input with the same settings: the codec's whole conversion.
Bytes dgxconv_output(const Bytes& input, int direction, int output_type, int output_color) {
  // Source and sink are both in memory, so the expected bytes come about without the files, names
  // and screens under test.
  convert::MemorySource source(input);
  convert::VectorSink sink;
  convert::ConversionSettings settings;
  // Only type 1 means black and white here; the other type the tests pass, 0, gives colour.
  settings.output_type = output_type == 1 ? convert::OutputType::black_and_white : convert::OutputType::colour;
  settings.reversed = output_color == 1;
  std::vector<uint8_t> work;
  const convert::ConversionReport report = direction == kToPcx ? convert::drawing_to_pcx(source, sink, settings, work)
                                                               : convert::pcx_to_drawing(source, sink, settings, work);
  // EXPECT and not ASSERT, because a gtest ASSERT returns without a value and this function must
  // return bytes. After a failure the comparison in the caller still runs, on whatever the sink
  // holds.
  EXPECT_TRUE(report.status.ok()) << report.status.code();
  return sink.bytes;
}

// A one-plane PCX of width x height whose pixel lines are bytes_per_line bytes of `value`.
Bytes plain_pcx(int width, int height, int bits, int bytes_per_line, uint8_t value = 0x55) {
  Bytes body;
  for (int y = 0; y < height; ++y) {
    // A PCX run is a count byte, 0xC0 plus the length, then the value. Six bits hold the length,
    // so a run ends at 63: a line of 82 bytes becomes 0xFF value, 0xD3 value, that is 63 + 19.
    // Counting starts again for each line, so no run crosses from one line into the next.
    for (int left = bytes_per_line; left > 0; left -= 63) {
      body.push_back(uint8_t(0xC0 + std::min(left, 63)));
      body.push_back(value);
    }
  }
  return concat({codec_test::header_bytes(codec_test::pcx_header(width, height, bits, bytes_per_line)), body});
}

// A small drawing for the tests that care about names and folders more than pixels. The header
// takes the width in cells and then the count of all cells, so 2 and 4 give two rows of two.
Bytes two_by_two() {
  return concat({drawing_header(2, 4), cell_record({0x80, 0, 0, 0, 0, 0, 0, 0x01}), blank_run(8),
                 cell_record({0x01, 0, 0, 0, 0, 0, 0, 0x80})});
}

// The helpers here and in the tests write a script of keys and waits first; run() then plays it
// against the command, and the checks read the recorded screens, the files and the shell's state
// afterwards. A script must therefore hold a key for every stop the command makes, messages
// included.
class ConvertCommand : public ConvertTest {
 protected:
  // The whole road with the proposed output name: load, YES, the output name, YES, message 28.
  void script_conversion(const std::string& input, const std::string& output = "") {
    // With an empty `output` the proposed name is taken by Enter alone. Otherwise the proposal is
    // deleted and the new name typed over it.
    enter_name(input);
    answer(true);
    wait();
    if (!output.empty()) {
      // Twelve is the longest name DOS allows, 8 + 1 + 3 characters, so any proposal without a
      // folder is gone after these keys.
      for (int i = 0; i < 12; ++i) key(keys::kBackspace);
      // The keyboard buffer holds 15 keys, so the program must get time to take the backspaces
      // before the name follows. Twelve of them and the 13 keys of "abcdefghijk.p" would make 25
      // in one go.
      presenter().pause(1);
      type(output);
      presenter().pause(1);
    }
    enter();
    answer(true);
    dismiss_message();
  }
  // After a refused output: the output entry, a new name, YES, message 28.
  void script_good_name(const std::string& name) {
    // The refused name stands in the field again, so it has to go before the good one is typed; 12
    // covers a full name of eight and three.
    enter_name(name, 12);
    answer(true);
    dismiss_message();
  }
  // An input whose check or preview fails: its message dismissed, then ESC at the input entry.
  bool run_refused_input(const char* name, const Bytes& bytes, int direction) {
    // start() comes before the file is put and the keys are scripted, so each call is a fresh
    // round and a table of cases can run through it. The result of run() goes back to the caller,
    // who asserts on it.
    start();
    put(name, bytes);
    enter_name(name);
    dismiss_message();
    wait();
    escape();
    return run(direction);
  }
  // With nothing loaded the tests expect 524,288 bytes, 512 KiB. A smaller figure after a command
  // means that an image buffer was not given back.
  int32_t free_memory() { return pcxkit::pcxkit_free_memory(pcxkit::kConventionalMemory); }
  // Lists whatever is in the working folder, folders and dot files too, so a leftover partial file
  // shows up. The names are sorted because a directory iterator promises no order.
  std::vector<std::string> host_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConvertCommand, DrawingsBecomeThePcxFilesDgxconvWrites) {
  // Both drawings go through each pairing of type and colour, eight conversions in all, each in a
  // round of its own.
  for (const char* name : {"PLAN.DGX", "FULLPAGE.DGX"}) {
    for (int type : {0, 1}) {
      for (int color : {0, 1}) {
        SCOPED_TRACE(std::string(name) + " type " + std::to_string(type) + " color " + std::to_string(color));
        start();
        put(name, sample(name));
        // The settings are changed after start() and before run(). Tests that leave them alone
        // compare with dgxconv_output(..., 1, 1), so black and white, reversed, is what a round
        // begins with.
        shell::settings.output_type = shell::OutputType(type);
        shell::settings.output_color = shell::OutputColor(color);
        script_conversion(name);
        ASSERT_TRUE(run(kToPcx));
        EXPECT_EQ(messages(), std::vector<Shown>{kDone});
        // The expected name is the input's up to its '.', with the other extension: "PLAN.DGX"
        // gives "PLAN" and then "PLAN.PCX".
        const std::string output = std::string(name).substr(0, std::string(name).find('.')) + ".PCX";
        EXPECT_EQ(file(output), dgxconv_output(sample(name), kToPcx, type, color));
        EXPECT_EQ(free_memory(), 524288) << "the image buffer is freed";
      }
    }
  }
}

TEST_F(ConvertCommand, PcxFilesBecomeTheDrawingsDgxconvWrites) {
  // The two made images test the line length. 647 pixels at one bit need 81 bytes, and the line
  // has 82, so one byte is fill that must not reach the drawing. 320 pixels at two bits need
  // exactly 80.
  const struct {
    const char* name;
    Bytes bytes;
  } inputs[] = {
      {"PLAN.PCX", sample("PLAN.PCX")},
      {"FULLPAGE.PCX", sample("FULLPAGE.PCX")},
      {"PADDED.PCX", plain_pcx(647, 40, 1, 82)},  // lines with fill bytes, as Pillow writes them
      {"COLOUR.PCX", plain_pcx(320, 200, 2, 80)},
  };
  for (const auto& input : inputs) {
    for (int color : {0, 1}) {
      SCOPED_TRACE(std::string(input.name) + " color " + std::to_string(color));
      start();
      put(input.name, input.bytes);
      // Only the colour is varied in this direction; the output type stays as the round began,
      // which is the 1 passed to dgxconv_output below.
      shell::settings.output_color = shell::OutputColor(color);
      script_conversion(input.name);
      ASSERT_TRUE(run(kToDrawing));
      EXPECT_EQ(messages(), std::vector<Shown>{kDone});
      const std::string output = std::string(input.name).substr(0, std::string(input.name).find('.')) + ".DGX";
      EXPECT_EQ(file(output), dgxconv_output(input.bytes, kToDrawing, 1, color));
      EXPECT_EQ(free_memory(), 524288);
    }
  }
}

// The text an entry field shows: the input field at row 8, column 4, the output one at 10, 28.
std::string field(const Lines& lines, bool input) {
  // The slice is 13 columns wide, enough for "D:\WORK\P.PCX", the longest proposal a test here
  // reads. trimmed() keeps leading blanks, as the indented names in the question box show, so a
  // name that started a column late would not compare equal.
  return trimmed(columns(lines[input ? 8 : 10], input ? 4 : 28, 13));
}

// Accepts the entry of either direction, since the prompt names the kind of file wanted. Besides
// the checks on recorded screens it serves as a condition for when().
bool input_entry(const Lines& lines) {
  return shows(lines, "Enter DIAGRIX file name:") || shows(lines, "Enter PCX file name:");
}

TEST_F(ConvertCommand, PanelsSummariesAndQuestionsTakeTheirPlaces) {
  // The script goes to the confirmation, says NO there and leaves with ESC from the output entry.
  // That brings every panel up once without a file being written.
  put("PLAN.DGX", sample("PLAN.DGX"));
  enter_name("PLAN.DGX");
  answer(true);
  wait();
  enter();
  wait();
  answer(false);
  wait();
  escape();
  ASSERT_TRUE(run(kToPcx));
  const Lines input = screen_with("Enter DIAGRIX file name:");
  // An empty result means that no such screen was recorded, and indexing its rows would then run
  // out of bounds, so the test stops here.
  ASSERT_FALSE(input.empty());
  EXPECT_EQ(columns(input[4], 1, 31), "┌─────────────────────────────┐");
  EXPECT_EQ(columns(input[5], 1, 31), "│    I N P U T    F I L E     │");
  EXPECT_EQ(columns(input[6], 1, 31), "│  Enter DIAGRIX file name:   │");
  EXPECT_EQ(field(input, true), "*.*");
  EXPECT_EQ(columns(input[10], 1, 31), "│  Use wild cards to browse.  │");
  EXPECT_EQ(columns(input[11], 1, 31), "│  Alt-D = Directory change.  │");
  EXPECT_EQ(columns(input[12], 1, 31), "│  ESC   = return to menu.    │");
  EXPECT_EQ(columns(input[13], 1, 31), "└─────────────────────────────┘");

  const Lines question = screen_with("Do you want to");
  // The box begins at column 25 while the input panel spans columns 1 to 31, so it covers the
  // panel's right edge. Later checks of the input side look at columns 1 to 24 for that reason.
  EXPECT_EQ(columns(question[6], 25, 31), "┌─────────────────────────────┐");
  EXPECT_EQ(trimmed(columns(question[9], 26, 29)), "  PLAN.DGX");
  EXPECT_EQ(trimmed(columns(question[10], 26, 29)), "  to a PCX file?");
  EXPECT_EQ(columns(question[16], 25, 31), "└─────────────────────────────┘");

  const Lines output = screen_with("Enter PCX file name:");
  EXPECT_EQ(columns(output[6], 25, 31), "┌─────────────────────────────┐");
  EXPECT_EQ(columns(output[7], 25, 31), "│    O U T P U T   F I L E    │");
  EXPECT_EQ(field(output, false), "PLAN.PCX");
  EXPECT_EQ(columns(output[15], 25, 31), "└─────────────────────────────┘");
  // The input summary beside it.
  EXPECT_EQ(columns(output[4], 1, 31), "┌─────────────────────────────┐");
  // The title and name stand where the output panel leaves the summary visible, in its first 24
  // columns.
  EXPECT_EQ(trimmed(columns(output[6], 1, 24)), "│  DIAGRIX file name:");
  EXPECT_EQ(trimmed(columns(output[8], 1, 24)), "│  PLAN.DGX");
  // One column more than the rows above: 24 columns of the summary's lower edge, then the left
  // border of the output panel at column 25, drawn over it.
  EXPECT_EQ(columns(output[9], 1, 25), "└───────────────────────│");

  const Lines confirm = screen_with("Is this correct?");
  EXPECT_EQ(columns(confirm[8], 48, 31), "┌─────────────────────────────┐");
  EXPECT_EQ(columns(confirm[9], 48, 31), "│       Is this correct?      │");
  // The confirmation starts at column 48, so 23 columns of the output summary, 25 to 47, are
  // compared. Its title has four blanks before the F where the entry's title has three, so the two
  // strings can't be shared.
  EXPECT_EQ(trimmed(columns(confirm[7], 25, 23)), "│    O U T P U T    F I");
  EXPECT_EQ(trimmed(columns(confirm[10], 25, 23)), "│  PLAN.PCX");
}

TEST_F(ConvertCommand, ATypedNameIsTakenInCapitalsAndProposesTheOutput) {
  put("abc.dgx", two_by_two());
  // Taken before run() so that the whole text page can be compared afterwards: a window left open
  // or a cell not restored makes the two differ.
  const auto before = shell_testing::page_zero(machine());
  enter_name("abc.dgx");
  answer(true);
  wait();
  escape();
  ASSERT_TRUE(run(kToPcx));
  // The host file is "abc.dgx" in small letters and is still found, while the name the shell keeps
  // is in capitals.
  EXPECT_STREQ(shell::names.input_name, "ABC.DGX");
  EXPECT_EQ(field(screen_with("Enter PCX file name:"), false), "ABC.PCX");
  // ESC at the output entry: nothing converted, the summary gone, the buffer freed.
  EXPECT_EQ(host_files(), std::vector<std::string>{"abc.dgx"});
  EXPECT_EQ(shell_testing::page_zero(machine()), before);
  EXPECT_EQ(free_memory(), 524288);
  EXPECT_TRUE(messages().empty());
}

TEST_F(ConvertCommand, RefusedNamesAskForTheInputAgain) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  // A folder with a drawing's extension, for the case where the name exists but is no file.
  fs::create_directory(folder.path / "SUB.DGX");
  const struct {
    const char* typed;
    Shown message;
  } cases[] = {
      {"A+B.DGX", {"29 - Invalid file name", "A+B.DGX"}},
      {"X=Y", {"29 - Invalid file name", "X=Y"}},
      {"DIR\\", {"29 - Invalid file name", "DIR\\"}},
      {"A;B", {"29 - Invalid file name", "A;B"}},
      {"none.dgx", {"2 - File not found", "none.dgx"}},
      {"SUB.DGX", {"2 - File not found", "SUB.DGX"}},  // a folder is no file
      {"*.XYZ", {"30 - No files found for this name", std::string(shell::names.current_dir) + "\\*.XYZ"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    // The rounds share one start, so the screens of the last case must go, or its message would be
    // counted in this one.
    screens.clear();
    enter_name(c.typed);
    dismiss_message();
    wait();
    escape();
    ASSERT_TRUE(run(kToPcx));
    EXPECT_EQ(messages(), std::vector<Shown>{c.message});
    EXPECT_TRUE(input_entry(screens.back())) << last_screen();
    // The field is back at its first pattern and doesn't offer the refused name.
    EXPECT_EQ(field(screens.back(), true), "*.*");
  }
}

TEST_F(ConvertCommand, InputsThatFailTheirCheckAreNamed) {
  // Each file fails in one way. SHORT.DGX is shorter than the 16-byte header; TAG.DGX has all 16
  // bytes but the wrong ones. NOT.PCX is long enough but starts with 0x0B where a PCX has 0x0A;
  // SHORT.PCX starts properly but ends before the 128 bytes of a PCX header. PLANES.PCX has four
  // planes.
  const struct {
    const char* name;
    int direction;
    Bytes bytes;
    Shown message;
  } cases[] = {
      {"SHORT.DGX", kToPcx, Bytes(10, 1), {"13 - Invalid data", "SHORT.DGX"}},
      {"TAG.DGX", kToPcx, concat({{1, 0, 2, 7}, Bytes(12, 0)}), {"20 - Not a DIAGRIX file", "TAG.DGX"}},
      {"NOT.PCX", kToDrawing, Bytes(200, 0x0B), {"24 - Format error in PCX file", "NOT.PCX"}},
      {"SHORT.PCX", kToDrawing, Bytes(100, 0x0A), {"24 - Format error in PCX file", "SHORT.PCX"}},
      {"PLANES.PCX",
       kToDrawing,
       codec_test::header_bytes(codec_test::pcx_header(64, 8, 1, 8, 4)),
       {"26 - PCX file is not black & white", "PLANES.PCX"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_refused_input(c.name, c.bytes, c.direction));
    // These messages carry the file's name as their extra line, unlike the ones from the preview
    // in the next test.
    EXPECT_EQ(messages(), std::vector<Shown>{c.message});
    EXPECT_TRUE(input_entry(screens.back()));
  }
}

TEST_F(ConvertCommand, PreviewFailuresFreeTheBufferAndAskForTheInputAgain) {
  // These files pass the first check and fail later. NARROW.PCX gives 4 bytes a line where 64
  // pixels need 8. WIDE.PCX is one pixel wider than the 647 that convert above. HUGE.PCX asks for
  // 65535 x 700 bytes, about 45 million. EARLY.PCX has one run, 0xC8 for 8 bytes, so it ends after
  // the first of its 16 lines.
  const struct {
    const char* name;
    int direction;
    Bytes bytes;
    std::string message;
  } cases[] = {
      {"RECORD.DGX", kToPcx, concat({drawing_header(2, 2), Bytes{0x41}}), "21 - Format error in DIAGRIX file"},
      {"ZERO.DGX", kToPcx, drawing_header(0, 10), "21 - Format error in DIAGRIX file"},
      {"HUGE.DGX", kToPcx, drawing_header(8191, 65528), "8 - Insufficient memory"},
      {"EIGHT.PCX", kToDrawing, plain_pcx(8, 8, 8, 8), "26 - PCX file is not black & white"},
      {"NARROW.PCX", kToDrawing, plain_pcx(64, 8, 1, 4), "27 - Error in PCX header"},
      {"WIDE.PCX", kToDrawing, plain_pcx(648, 8, 1, 82), "32 - PCX file too wide for DIAGRIX"},
      {"HUGE.PCX", kToDrawing, codec_test::header_bytes(codec_test::pcx_header(640, 700, 1, 65535)),
       "8 - Insufficient memory"},
      {"EARLY.PCX", kToDrawing, concat({codec_test::header_bytes(codec_test::pcx_header(64, 16, 1, 8)), {0xC8, 0}}),
       "24 - Format error in PCX file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(run_refused_input(c.name, c.bytes, c.direction));
    EXPECT_EQ(messages(), (std::vector<Shown>{{c.message, ""}}));
    // Comparing whole screens catches a summary or status window left behind, which a search for
    // the prompt would miss.
    EXPECT_EQ(screens.back(), screens.front()) << "the input entry as at first, the summary closed";
    // The flag separates a failed load from a NO at the question, after which it is 0.
    EXPECT_EQ(shell::conversion.load_failed, 1);
    EXPECT_EQ(free_memory(), 524288);
    EXPECT_EQ(shell::screen.status_window, nullptr);
  }
}

TEST_F(ConvertCommand, AnImageTallerThanADrawingIsCutWithAWarning) {
  put("TALL.PCX", plain_pcx(16, 800, 1, 2, 0xFF));
  // as_drawn is the colour setting that dgxconv_output takes as 0, not reversed, so the comparison
  // at the end passes 0.
  shell::settings.output_color = shell::OutputColor::as_drawn;
  enter_name("TALL.PCX");
  // Message 33 is a warning: once it is dismissed the question follows and the conversion goes on.
  dismiss_message();
  answer(true);
  wait();
  enter();
  answer(true);
  dismiss_message();
  ASSERT_TRUE(run(kToDrawing));
  EXPECT_EQ(messages(), (std::vector<Shown>{{"33 - Truncating length for DIAGRIX", ""}, kDone}));
  const Bytes drawing = file("TALL.DGX");
  // The next check copies the first 16 bytes, so the file must have them.
  ASSERT_GE(drawing.size(), 16u);
  // 16 pixels are 2 cells, and 96 rows of 8 lines keep 768 of the 800 lines; the last 32 are cut.
  // The header counts all cells, 2 x 96 = 192.
  EXPECT_EQ(Bytes(drawing.begin(), drawing.begin() + 16), drawing_header(2, 192)) << "96 cell rows of 2";
  EXPECT_EQ(drawing, dgxconv_output(plain_pcx(16, 800, 1, 2, 0xFF), kToDrawing, 1, 0));
}

// A file replaced after its header was read and before it was loaded: the load would take the
// new pixels into the old geometry. (Message 33 waits between the two.)
TEST_F(ConvertCommand, AnImageReplacedBeforeItsLoadIsRefused) {
  put("TALL.PCX", plain_pcx(16, 800, 1, 2, 0xFF));
  // The file is changed while the message is on the screen, the one point where the command is
  // sure to be between its two reads. The new image is well formed and just as tall but half as
  // wide, so it is refused for not matching the header read before.
  when([](const Lines& lines) { return shows(lines, "33 - Truncating length"); },
       [&] { put("TALL.PCX", plain_pcx(8, 800, 1, 1, 0xFF)); });
  enter_name("TALL.PCX");
  // Two messages follow each other, the warning and then the refusal, and each needs its own key.
  dismiss_message();
  dismiss_message();
  wait();
  escape();
  ASSERT_TRUE(run(kToDrawing));
  EXPECT_EQ(messages(),
            (std::vector<Shown>{{"33 - Truncating length for DIAGRIX", ""}, {"24 - Format error in PCX file", ""}}));
  EXPECT_TRUE(input_entry(screens.back()));
  EXPECT_EQ(shell::conversion.load_failed, 1);
  EXPECT_EQ(free_memory(), 524288);
  EXPECT_EQ(host_files(), std::vector<std::string>{"TALL.PCX"});
}

// The rows of a pick list showing, top to bottom: the names it lists.
std::vector<std::string> listed(const Lines& lines, int top, int left, int rows) {
  std::vector<std::string> names;
  // The frame's upper edge is on `top` and its left one on `left`, so names begin one row down and
  // one column in. A list of three at row 5 has its names on rows 6 to 8 and its lower edge on row
  // 9.
  for (int row = top + 1; row <= top + rows; ++row)
    names.push_back(trimmed(columns(lines[size_t(row)], size_t(left + 1), 14)));
  return names;
}

TEST_F(ConvertCommand, WildCardsListTheFolderSortedByName) {
  // Put in an order that isn't sorted, so a list in order of creation would fail. The bytes don't
  // matter, as no file is opened here.
  for (const char* name : {"C.DGX", "A.DGX", "B.PCX"}) put(name, two_by_two());
  fs::create_directory(folder.path / "D.DGX");
  wait();
  enter();  // "*.*" as it stands
  wait();
  escape();  // out of the list: the input entry again
  wait();
  escape();
  ASSERT_TRUE(run(kToPcx));
  // The name is in none of the entry panels, so the screen it appears on is the list.
  const Lines list = screen_with("B.PCX");
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(columns(list[5], 29, 1), "┌");
  EXPECT_EQ(listed(list, 5, 29, 3), (std::vector<std::string>{"A.DGX", "B.PCX", "C.DGX"}));
  EXPECT_EQ(columns(list[9], 29, 1), "└") << "three rows for three files, no folder";
  EXPECT_TRUE(shows(list, std::string(shell::names.current_dir) + "\\")) << "the title names the folder";
  EXPECT_TRUE(messages().empty());
  EXPECT_TRUE(input_entry(screens.back()));
}

// The list names the files of the folder the pattern gives; the one chosen is opened there.
TEST_F(ConvertCommand, AFileChosenInASubfolderIsOpenedThere) {
  put("SUB/A.DGX", two_by_two());
  enter_name("SUB\\*.DGX");
  wait();
  enter();  // A.DGX from the list
  answer(true);
  wait();
  enter();  // the proposal
  answer(true);
  dismiss_message();
  ASSERT_TRUE(run(kToPcx));
  const Lines list = screen_with("A.DGX ");
  EXPECT_EQ(listed(list, 5, 29, 1), std::vector<std::string>{"A.DGX"});
  EXPECT_TRUE(shows(list, "\\SUB\\ ")) << "the list shows the subfolder";
  EXPECT_EQ(messages(), std::vector<Shown>{kDone});
  // The folder of the pattern is joined to the name picked from the list, which shows the bare
  // "A.DGX".
  EXPECT_STREQ(shell::names.input_name, "SUB\\A.DGX");
  EXPECT_EQ(field(screen_with("Enter PCX file name:"), false), "SUB\\A.PCX");
  // The proposal repeats the input's folder, "SUB\A.PCX", but the file is written to the current
  // directory under its name alone.
  EXPECT_EQ(file("A.PCX"), dgxconv_output(two_by_two(), kToPcx, 1, 1)) << "outputs are made here";
}

TEST_F(ConvertCommand, AnOutputChosenFromItsListIsReplaced) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  put("OLD.PCX", {1, 2, 3});
  put("NEW.PCX", {4, 5, 6});
  enter_name("PLAN.DGX");
  answer(true);
  // Eight backspaces remove the proposal "PLAN.PCX"; a pattern in the output entry opens a list,
  // as it does in the input entry.
  enter_name("*.PCX", 8);
  wait();
  key(keys::kDown);
  enter();  // the second of NEW.PCX, OLD.PCX
  answer(true);
  dismiss_message();
  ASSERT_TRUE(run(kToPcx));
  const Lines list = screen_with("OLD.PCX");
  EXPECT_EQ(columns(list[7], 54, 1), "┌");
  EXPECT_EQ(listed(list, 7, 54, 2), (std::vector<std::string>{"NEW.PCX", "OLD.PCX"}));
  EXPECT_STREQ(shell::names.output_name, "OLD.PCX");
  EXPECT_EQ(file("OLD.PCX"), dgxconv_output(sample("PLAN.DGX"), kToPcx, 1, 1));
  // The neighbour in the list keeps its bytes, so the name picked and the file replaced are the
  // same one.
  EXPECT_EQ(file("NEW.PCX"), (Bytes{4, 5, 6}));
}

TEST_F(ConvertCommand, NoAtTheConfirmationOffersTheLastOutputNameAgain) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  const auto before = shell_testing::page_zero(machine());
  enter_name("PLAN.DGX");
  answer(true);
  // A name with an odd extension is typed, to see what remains of it after NO.
  enter_name("out.x", 8);
  answer(false);
  wait();
  escape();
  ASSERT_TRUE(run(kToPcx));
  // The last screen before ESC offers the typed name in capitals, with the usual extension in
  // place of its own: "out.x" comes back as "OUT.PCX".
  EXPECT_EQ(field(screens.back(), false), "OUT.PCX") << last_screen();
  EXPECT_EQ(host_files(), std::vector<std::string>{"PLAN.DGX"});
  EXPECT_EQ(free_memory(), 524288) << "ESC at the output entry lets the input go";
  EXPECT_EQ(shell_testing::page_zero(machine()), before);
}

TEST_F(ConvertCommand, OutputNamesAreCutToEightThreeAndWrittenHere) {
  // Eleven letters are cut to eight while the short extension "P" stays; in the other case the
  // name stays and "pcxxxx" is cut to three. No extension is put in place of the one typed.
  const struct {
    const char* typed;
    const char* written;
  } cases[] = {{"abcdefghijk.p", "ABCDEFGH.P"}, {"ab.pcxxxx", "AB.PCX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    start();
    put("PLAN.DGX", sample("PLAN.DGX"));
    script_conversion("PLAN.DGX", c.typed);
    ASSERT_TRUE(run(kToPcx));
    EXPECT_STREQ(shell::names.output_name, c.written);
    EXPECT_EQ(file(c.written), dgxconv_output(sample("PLAN.DGX"), kToPcx, 1, 1));
    // The confirmation shows the name as cut, so the user agrees to the name that is really
    // written.
    EXPECT_TRUE(shows(screen_with("Is this correct?"), c.written));
  }
}

TEST_F(ConvertCommand, AnInputWithAPathKeepsItAndTheOutputComesHere) {
  // The round starts with the test folder's parent as drive D:, so a path with a drive letter
  // leads to a folder other than the current one.
  start("D=" + folder.parent.string());
  write_file(folder.parent / "WORK" / "P.DGX", sample("PLAN.DGX"));
  enter_name("d:\\work\\p.dgx");
  answer(true);
  wait();
  enter();
  answer(true);
  dismiss_message();
  ASSERT_TRUE(run(kToPcx));
  EXPECT_STREQ(shell::names.input_name, "D:\\WORK\\P.DGX");
  EXPECT_EQ(field(screen_with("Enter PCX file name:"), false), "D:\\WORK\\P.PCX");
  EXPECT_STREQ(shell::names.output_name, "P.PCX");
  EXPECT_EQ(file("P.PCX"), dgxconv_output(sample("PLAN.DGX"), kToPcx, 1, 1));
  // The proposal showed D:\WORK, so this makes sure that nothing was written there as well.
  EXPECT_FALSE(fs::exists(folder.parent / "WORK" / "P.PCX"));
}

// The proposal is cut at the first '.' of the name itself, never at one of its folder.
TEST_F(ConvertCommand, AnInputInTheParentFolderProposesItsOwnName) {
  write_file(folder.parent / "X.DGX", two_by_two());
  // Cut at the first '.' of the whole text, "..\X.DGX" would leave nothing before the new
  // extension.
  enter_name("..\\X.DGX");
  answer(true);
  wait();
  enter();  // the proposal
  answer(true);
  dismiss_message();
  ASSERT_TRUE(run(kToPcx));
  EXPECT_EQ(field(screen_with("Enter PCX file name:"), false), "..\\X.PCX");
  EXPECT_EQ(messages(), std::vector<Shown>{kDone});
  EXPECT_EQ(file("X.PCX"), dgxconv_output(two_by_two(), kToPcx, 1, 1));
}

TEST_F(ConvertCommand, AfterNoTheSameFileIsLoadedAgainFromScratch) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  int32_t memory_after_no = 0;
  // The input entry is shown twice, before the question and after the NO. The flag lets the
  // condition hold at the second one, when the first load has been let go.
  bool asked = false;
  when(
      [&](const Lines& lines) {
        asked = asked || shows(lines, "Do you want to");
        return asked && input_entry(lines);
      },
      [&] {
        memory_after_no = free_memory();
        // Other contents under the same name: a command that reused what it had loaded would write
        // the picture of the old file.
        put("PLAN.DGX", sample("FULLPAGE.DGX"));
      });
  enter_name("PLAN.DGX");
  answer(false);
  script_conversion("PLAN.DGX");
  ASSERT_TRUE(run(kToPcx));
  EXPECT_EQ(memory_after_no, 524288);
  // The output is that of the replacement, so the second round read the file anew.
  EXPECT_EQ(file("PLAN.PCX"), dgxconv_output(sample("FULLPAGE.DGX"), kToPcx, 1, 1));
}

TEST_F(ConvertCommand, TheDirectoryKeyWorksOnlyWhileANameIsTyped) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  std::vector<int16_t> enabled;
  const auto note = [&] { enabled.push_back(shell::dialogue.dir_hotkey_enabled); };
  // Each reaction sets up the next one, so the three values are noted in the order the screens
  // come: input entry, question, output entry.
  when(input_entry, [&] {
    note();
    when([](const Lines& lines) { return shows(lines, "Do you want to"); },
         [&] {
           note();
           when([](const Lines& lines) { return shows(lines, "Enter PCX file name:"); }, note);
         });
  });
  enter_name("PLAN.DGX");
  answer(true);
  wait();
  escape();
  ASSERT_TRUE(run(kToPcx));
  EXPECT_EQ(enabled, (std::vector<int16_t>{1, 0, 1}));
  // The key is off again after the command, although it was left from an entry where it was on.
  EXPECT_EQ(shell::dialogue.dir_hotkey_enabled, 0);
}

TEST_F(ConvertCommand, AListWithoutMemoryEndsTheCommandWithMessage8) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  const int blocks = textui::ui_blocks_in_use();
  // Armed once the input entry is up, so the first request to fail is one made after that, for the
  // list. Armed earlier, it would hit the entry's own windows.
  when(input_entry, [] { textui::ui_fail_request(1); });
  wait();
  enter();
  // No ESC is scripted after the message: this failure ends the command, where a refused name asks
  // again.
  dismiss_message();
  ASSERT_TRUE(run(kToPcx));
  EXPECT_EQ(messages(), (std::vector<Shown>{{"8 - Insufficient memory", ""}}));
  EXPECT_TRUE(input_entry(screens.front()));
  EXPECT_EQ(textui::ui_blocks_in_use(), blocks) << "every window of the command closed";
}

const uint16_t kAltD = *keys::for_alt('d');

// Alt-D is for the name being typed. In the browse list or at a message, where a pop-up's key 0
// would be taken for an answer (the list's -2, "no memory") or the message closed under it, and
// where a directory shown on the panel row the list covers would be lost, it opens nothing.
TEST_F(ConvertCommand, AltDOpensNothingInTheBrowseListOrAtAMessage) {
  // Names in the list start at row 6, so it takes twelve to come down to row 17, where the panel
  // shows the directory; the second case has sixteen. A list needs two ESC, one for itself and one
  // for the entry. The message needs one, since Alt-D is the key that closes it.
  const struct {
    const char* what;
    std::vector<std::string> files;
    const char* typed;  // Enter on "*.*" when empty
    int escapes;        // that end the list and the entry
    std::vector<Shown> messages;
  } cases[] = {
      {"a list with hot keys", {"A.DGX", "B.DGX", "C.DGX"}, "", 2, {}},
      {"a list over the panel's directory",
       {"F01.DGX", "F02.DGX", "F03.DGX", "F04.DGX", "F05.DGX", "F06.DGX", "F07.DGX", "F08.DGX", "F09.DGX", "F10.DGX",
        "F11.DGX", "F12.DGX", "F13.DGX", "F14.DGX", "F15.DGX", "F16.DGX"},
       "",
       2,
       {}},
      {"message 30", {}, "*.XYZ", 1, {{"30 - No files found for this name", ""}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    for (const std::string& name : c.files) put(name, two_by_two());
    // Copied into a string, because the shell's own buffer is what a directory change would
    // overwrite.
    const std::string start_dir = shell::names.current_dir;
    if (c.typed[0] == '\0') {
      wait();
      enter();
    } else {
      enter_name(c.typed);
    }
    wait();
    key(kAltD);
    for (int i = 0; i < c.escapes; ++i) {
      wait();
      escape();
    }
    EXPECT_TRUE(run(kToPcx));
    EXPECT_FALSE(showed("1 - Change Drive")) << "no pop-up";
    std::vector<Shown> shown = messages();
    // The extra line holds the current directory, which the table can't know beforehand; the texts
    // are enough here.
    for (Shown& message : shown) message.extra.clear();
    EXPECT_EQ(shown, c.messages);
    EXPECT_TRUE(input_entry(screens.back())) << last_screen();
    EXPECT_EQ(shell::names.current_dir, start_dir);
    EXPECT_EQ(trimmed(columns(screens.back()[17], 19, 61)), start_dir) << "the panel's directory";
  }
}

// Without a directory to show, a pattern goes to DOS as typed and DOS looks in the current
// directory; a '\' in front of it would search the root.
TEST_F(ConvertCommand, WithoutACurrentDirectoryAPatternIsSearchedWhereDosIs) {
  put("A.DGX", two_by_two());
  shell::names.current_dir[0] = '\0';  // as start-up leaves it in a folder too deep to show
  wait();
  enter();
  wait();
  escape();
  wait();
  escape();
  // EXPECT lets the second half of the test run even if this half fails.
  EXPECT_TRUE(run(kToPcx));
  const Lines list = screen_with("A.DGX");
  EXPECT_FALSE(list.empty()) << "the start folder not listed";
  // The check above doesn't stop the test, so the rows are read only if the list was found.
  if (!list.empty()) {
    EXPECT_EQ(listed(list, 5, 29, 1), std::vector<std::string>{"A.DGX"});
    EXPECT_EQ(columns(list[7], 29, 1), "└") << "the start folder's one file, and nothing else";
  }
  EXPECT_TRUE(messages().empty());

  // A drive that has no readable directory leaves the panel's directory blank.
  start();
  wait();
  key(kAltD);
  // The pop-up's first entry, then the letter of the drive. The Enter that follows is for the
  // "*.*" still in the input field.
  key(keys::for_ascii('1'));  // Change Drive
  wait();
  key(keys::for_ascii('a'));
  wait();
  enter();
  dismiss_message();
  wait();
  escape();
  ASSERT_TRUE(run(kToPcx));
  // The extra line is the bare pattern. With a directory known it would have the directory and a
  // '\' in front.
  EXPECT_EQ(messages(), (std::vector<Shown>{{"30 - No files found for this name", "*.*"}}));
}

// Holds the file-size limit for the test process while it lives (it binds root too), so
// writes fail as on a full disk.
class FileSizeLimit {
 public:
  // Lowers the soft limit and leaves the hard one, so the old value can be set again without
  // privileges. SIGXFSZ is ignored first, because by default it ends the process on the first
  // write past the limit; ignored, that write returns an error the program can report.
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    previous_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  // Undone in the opposite order: the limit is back before the signal gets its old handler, so no
  // write can meet the low limit with the default action in force.
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_handler_);
  }
  // A copy would restore the limit a second time, at the end of its own life.
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_handler_)(int);
};

bool confirming(const Lines& lines) { return shows(lines, "Is this correct?"); }

// One output that can't be made. `what` does double duty: the test picks its set-up and its checks
// by this text, and the test's name is made from it, so a new kind needs a branch in the test, and
// a kind may occur once per direction.
struct Blocked {
  const char* what;
  int direction;
  const char* input;
  const char* output;
  Shown message;
};

class UnwritableOutput : public ConvertCommand, public testing::WithParamInterface<Blocked> {};

// The output cannot be made: its message, the output entry again with the input still loaded, the
// old file as it was; then a good name converts.
TEST_P(UnwritableOutput, IsToldAndAnotherNameConverts) {
  const Blocked& c = GetParam();
  const std::string output_name = c.output;
  // A device name needs nothing in the folder, hence the empty branch; it is refused for the name
  // alone. The last branch is the read-only file, with three bytes that must survive.
  if (std::string(c.what) == "folder") {
    fs::create_directory(folder.path / output_name);
  } else if (std::string(c.what).starts_with("device")) {
  } else if (std::string(c.what) == "pipe") {
    ASSERT_EQ(::mkfifo((folder.path / output_name).c_str(), 0644), 0);
  } else {
    put(output_name, {7, 7, 7});
    fs::permissions(folder.path / output_name, fs::perms::owner_read);
  }
  put(c.input, sample(c.input));
  enter_name(c.input);
  answer(true);
  enter_name(output_name, 12);
  answer(true);
  dismiss_message();
  script_good_name(c.direction == kToPcx ? "GOOD.PCX" : "GOOD.DGX");
  ASSERT_TRUE(run(c.direction));
  EXPECT_EQ(messages(), (std::vector<Shown>{c.message, kDone}));
  const Lines again = screen_with(c.message.text);
  ASSERT_FALSE(again.empty());
  // Finds the screen with the refusal and takes the one recorded after it. The ASSERT above makes
  // sure that the search ends on a real screen.
  EXPECT_EQ(field(screens[size_t(std::find(screens.begin(), screens.end(), again) - screens.begin()) + 1], false),
            output_name)
      << "the output entry again, offering the same name";
  if (std::string(c.what) == "folder") {
    EXPECT_TRUE(fs::is_directory(folder.path / output_name));
  } else if (std::string(c.what) == "pipe") {
    EXPECT_TRUE(fs::is_fifo(folder.path / output_name));
  } else if (!std::string(c.what).starts_with("device")) {
    EXPECT_EQ(file(output_name), (Bytes{7, 7, 7}));
  }
  const std::string good = c.direction == kToPcx ? "GOOD.PCX" : "GOOD.DGX";
  EXPECT_EQ(file(good), dgxconv_output(sample(c.input), c.direction, 1, 1));
  // The input and the good output make two; the folder, pipe or old file in the way makes three. A
  // device adds nothing to the folder.
  EXPECT_EQ(host_files().size(), std::string(c.what).starts_with("device") ? 2u : 3u) << "no temporary file left";
  EXPECT_EQ(free_memory(), 524288);
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, UnwritableOutput,
    testing::Values(
        Blocked{"folder", kToPcx, "PLAN.DGX", "OUT.PCX", {"23 - Can't open PCX file", "Is a directory"}},
        Blocked{"read-only file", kToPcx, "PLAN.DGX", "OUT.PCX", {"23 - Can't open PCX file", "read-only file"}},
        Blocked{"folder", kToDrawing, "PLAN.PCX", "OUT.DGX", {"22 - Can't open DIAGRIX file", "Is a directory"}},
        Blocked{
            "read-only file", kToDrawing, "PLAN.PCX", "OUT.DGX", {"22 - Can't open DIAGRIX file", "read-only file"}},
        // A host file that is no file DOS could hold: a pipe would wait for a reader.
        Blocked{"pipe", kToPcx, "PLAN.DGX", "OUT.PCX", {"23 - Can't open PCX file", "not a regular file"}},
        // DOS's devices: the bytes would go to the terminal the program draws on, or nowhere.
        Blocked{"device CON", kToPcx, "PLAN.DGX", "CON.PCX", {"23 - Can't open PCX file", "a DOS device, not a file"}},
        Blocked{"device NUL",
                kToDrawing,
                "PLAN.PCX",
                "NUL.DGX",
                {"22 - Can't open DIAGRIX file", "a DOS device, not a file"}}),
    [](const testing::TestParamInfo<Blocked>& outputs) {
      std::string name =
          std::string(outputs.param.what) + (outputs.param.direction == kToPcx ? " to PCX" : " to drawing");
      // gtest takes no blanks or hyphens in a parameter's name, so "read-only file to PCX" becomes
      // "read_only_file_to_PCX". The cast keeps isalnum from getting a negative value, for which
      // it is undefined.
      for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      return name;
    });

TEST_F(ConvertCommand, AReadOnlyFolderTakesNoOutput) {
  // The input lies in the parent, because the working folder must be empty at the end to show that
  // nothing was made in it.
  write_file(folder.parent / "IN.DGX", sample("PLAN.DGX"));
  // Read and search without write: the folder can be listed, which host_files() needs, but no file
  // can be created in it.
  fs::permissions(folder.path, fs::perms::owner_read | fs::perms::owner_exec);
  testing_support::hand_to_unprivileged(folder.parent);
  enter_name("..\\IN.DGX");
  answer(true);
  enter_name("OUT.PCX", 12);
  answer(true);
  dismiss_message();
  wait();
  escape();
  // Root passes over permission bits, so the command has to run as a user they apply to. The
  // parent is handed to that user before, as both folders are used from inside.
  testing_support::run_unprivileged([&] {
    ASSERT_TRUE(run(kToPcx));
    EXPECT_EQ(messages(), (std::vector<Shown>{{"23 - Can't open PCX file", "Permission denied"}}));
    EXPECT_TRUE(host_files().empty());
  });
}

// A host name DOS cannot hold (a blank in it) is opened, but DOS makes no file of such a name: the
// proposal is refused with the reason, and the output entry offers it again.
TEST_F(ConvertCommand, AnOutputNameDosCannotHoldIsRefusedWithTheReason) {
  const struct {
    int direction;
    const char* input;
    const char* proposed;
    const char* refused;
  } cases[] = {{kToPcx, "a b.dgx", "A B.PCX", "23 - Can't open PCX file"},
               {kToDrawing, "c d.pcx", "C D.DGX", "22 - Can't open DIAGRIX file"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    start();
    put(c.input, sample(c.direction == kToPcx ? "PLAN.DGX" : "PLAN.PCX"));
    enter_name(c.input);
    answer(true);
    wait();
    enter();  // the proposal
    answer(true);
    dismiss_message();
    script_good_name(c.direction == kToPcx ? "GOOD.PCX" : "GOOD.DGX");
    ASSERT_TRUE(run(c.direction));
    EXPECT_EQ(messages(), (std::vector<Shown>{{c.refused, "not a DOS file name"}, kDone}));
    const auto told = std::find_if(screens.begin(), screens.end(), [&](const Lines& l) { return shows(l, c.refused); });
    ASSERT_NE(told, screens.end());
    EXPECT_TRUE(shows(*told, c.proposed)) << "the summary names the file";
    EXPECT_EQ(field(*(told + 1), false), c.proposed) << "the output entry again";
    // The file could have been made in capitals or in small letters, so both spellings are looked
    // for.
    std::string made = c.proposed;
    for (char& letter : made) letter = char(std::tolower(static_cast<unsigned char>(letter)));
    EXPECT_FALSE(fs::exists(folder.path / c.proposed) || fs::exists(folder.path / made));
  }
}

// An output that is the input's file, by name or through a link, would replace the input with
// what was made of it: refused as a file that may not be replaced, with the input still loaded.
TEST_F(ConvertCommand, AnOutputThatIsTheInputIsRefused) {
  // Typing the input's own name leaves an offer with the output's extension, "PLAN.DGX" giving
  // "PLAN.PCX". The links already have that extension, so they are offered unchanged.
  const struct {
    const char* what;
    int direction;
    const char* input;
    const char* output;
    const char* shown;
    const char* offered;  // the output entry's proposal after the refusal
  } cases[] = {
      {"the input's name", kToPcx, "PLAN.DGX", "PLAN.DGX", "PLAN.DGX", "PLAN.PCX"},
      {"in lower case", kToDrawing, "PLAN.PCX", "plan.pcx", "PLAN.PCX", "PLAN.DGX"},
      {"a symbolic link", kToPcx, "PLAN.DGX", "LINK.PCX", "LINK.PCX", "LINK.PCX"},
      {"a hard link", kToDrawing, "PLAN.PCX", "HARD.DGX", "HARD.DGX", "HARD.DGX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    put(c.input, sample(c.input));
    // A symbolic link's target is read relative to the link's folder, so the bare name is enough;
    // a hard link is made from a path that must lead to the file now.
    if (std::string(c.what) == "a symbolic link") fs::create_symlink(c.input, folder.path / c.output);
    if (std::string(c.what) == "a hard link") fs::create_hard_link(folder.path / c.input, folder.path / c.output);
    const std::string good = c.direction == kToPcx ? "GOOD.PCX" : "GOOD.DGX";
    enter_name(c.input);
    answer(true);
    enter_name(c.output, 12);
    answer(true);
    dismiss_message();
    script_good_name(good);
    ASSERT_TRUE(run(c.direction));
    EXPECT_EQ(messages(), (std::vector<Shown>{{"5 - Access denied", c.shown}, kDone}));
    const auto refused = std::find_if(screens.begin(), screens.end(),
                                      [](const Lines& lines) { return shows(lines, "5 - Access denied"); });
    ASSERT_NE(refused, screens.end());
    EXPECT_EQ(field(*(refused + 1), false), c.offered) << "the output entry again";
    // The refusal must come before anything is written, since through a link the old file and the
    // input are the same bytes.
    EXPECT_EQ(file(c.input), sample(c.input)) << "the input as it was";
    EXPECT_EQ(file(good), dgxconv_output(sample(c.input), c.direction, 1, 1)) << "from the input still loaded";
  }
}

// The input's file is the one it named when it was accepted: a file of its name in another
// directory, there from the start or reached by Alt-D at the output entry, is no input.
TEST_F(ConvertCommand, AnOutputOfTheInputsNameElsewhereIsWritten) {
  const struct {
    const char* what;
    const char* typed;
    fs::path input;
    fs::path output;
  } cases[] = {
      {"an input with a path", "..\\PLAN.DGX", folder.parent / "PLAN.DGX", folder.path / "PLAN.DGX"},
      {"a directory changed at the output entry", "PLAN.DGX", folder.path / "PLAN.DGX",
       folder.path / "SUB" / "PLAN.DGX"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    start();
    // The first case leaves an input in the parent folder; it goes so that the second case has
    // just its own.
    fs::remove_all(folder.parent / "PLAN.DGX");
    write_file(c.input, sample("PLAN.DGX"));
    fs::create_directories(folder.path / "SUB");
    enter_name(c.typed);
    answer(true);
    // This holds for the second case alone, whose output belongs in SUB: the directory is changed
    // after the input was accepted, so the same typed name now means another file.
    if (c.output.parent_path() != folder.path) {
      wait();
      key(kAltD);
      key(keys::for_ascii('2'));  // Change Directory
      wait();
      // In bursts the keyboard's buffer of 15 keys holds.
      for (size_t i = 0; i < std::strlen(shell::names.current_dir); ++i) {
        key(keys::kBackspace);
        if (i % 15 == 14) presenter().pause(1);
      }
      presenter().pause(1);
      type("SUB");
      presenter().pause(1);
      enter();
    }
    enter_name("PLAN.DGX", 12);
    answer(true);
    dismiss_message();
    ASSERT_TRUE(run(kToPcx));
    EXPECT_EQ(messages(), std::vector<Shown>{kDone});
    // Both files carry the name PLAN.DGX; the input must keep its drawing while the other receives
    // PCX bytes, as the direction and not the extension decides the contents.
    EXPECT_EQ(read_file(c.input), sample("PLAN.DGX"));
    EXPECT_EQ(read_file(c.output), dgxconv_output(sample("PLAN.DGX"), kToPcx, 1, 1));
  }
}

TEST_F(ConvertCommand, AnUnreadableInputIsAccessDenied) {
  const struct {
    int direction;
    const char* name;
  } cases[] = {{kToPcx, "SECRET.DGX"}, {kToDrawing, "SECRET.PCX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    put(c.name, sample(c.direction == kToPcx ? "PLAN.DGX" : "PLAN.PCX"));
    // No permission for anyone, the owner included, so the file can be found but not opened.
    fs::permissions(folder.path / c.name, fs::perms::none);
    testing_support::hand_to_unprivileged(folder.parent);
    enter_name(c.name);
    dismiss_message();
    wait();
    escape();
    testing_support::run_unprivileged([&] {
      // Proves the set-up first: if this user could open the file, the message checked below would
      // not be about permissions.
      ASSERT_LT(::open((folder.path / c.name).c_str(), O_RDONLY | O_CLOEXEC), 0) << "a mode-000 file is readable";
      ASSERT_TRUE(run(c.direction));
      EXPECT_EQ(messages(), (std::vector<Shown>{{"5 - Access denied", c.name}}));
      EXPECT_TRUE(input_entry(screens.back()));
    });
  }
}

TEST_F(ConvertCommand, AFailedWriteKeepsTheOldFileAndTheInputForAnotherName) {
  for (int direction : {kToPcx, kToDrawing}) {
    SCOPED_TRACE(direction);
    start();
    const std::string input = direction == kToPcx ? "PLAN.DGX" : "PLAN.PCX";
    const std::string output = direction == kToPcx ? "OUT.PCX" : "OUT.DGX";
    const std::string good = direction == kToPcx ? "GOOD.PCX" : "GOOD.DGX";
    put(input, sample(input));
    put(output, {7, 7, 7});
    // Owned outside the reactions, so if the message never shows, the limit still ends with this
    // turn of the loop.
    std::unique_ptr<FileSizeLimit> limit;
    when(confirming, [&] {
      // Set at the confirmation, when the test's files are written and the input is loaded, so it
      // is the output that fails. 100 bytes don't even hold the 128-byte header of a PCX. The
      // limit is lifted as soon as the message shows, or the good name would fail too.
      limit = std::make_unique<FileSizeLimit>(100);
      when([](const Lines& lines) { return shows(lines, "No space left on device"); }, [&] { limit.reset(); });
    });
    enter_name(input);
    answer(true);
    enter_name(output, 12);
    answer(true);
    dismiss_message();
    script_good_name(good);
    ASSERT_TRUE(run(direction));
    EXPECT_EQ(messages(), (std::vector<Shown>{{"No space left on device", output}, kDone}));
    EXPECT_EQ(file(output), (Bytes{7, 7, 7}));
    EXPECT_EQ(file(good), dgxconv_output(sample(input), direction, 1, 1)) << "converted from the input as loaded";
    // A name beginning with '.' would be the unfinished output, left behind by the failed write.
    for (const std::string& name : host_files()) EXPECT_FALSE(name.starts_with(".")) << "a partial file: " << name;
  }
}

TEST_F(ConvertCommand, NoAtTheQuestionLetsTheInputGo) {
  put("PLAN.DGX", sample("PLAN.DGX"));
  put("PLAN.PCX", sample("PLAN.PCX"));
  for (int direction : {kToPcx, kToDrawing}) {
    SCOPED_TRACE(direction);
    // Both directions use the same folder and start, so the first direction's screens must not
    // serve as the second one's front().
    screens.clear();
    enter_name(direction == kToPcx ? "PLAN.DGX" : "PLAN.PCX");
    answer(false);
    wait();
    escape();
    ASSERT_TRUE(run(direction));
    EXPECT_EQ(screens.back(), screens.front()) << "the input entry again";
    EXPECT_EQ(free_memory(), 524288);
    // NO is a choice and no failure: the input is let go and the flag stays clear.
    EXPECT_EQ(shell::conversion.load_failed, 0);
  }
  EXPECT_EQ(host_files(), (std::vector<std::string>{"PLAN.DGX", "PLAN.PCX"}));
}

// The image buffer is the kit's, from the emulated conventional memory: a page that needs all of
// its 524,288 bytes loads, one cell row more is "8 - Insufficient memory".
TEST_F(ConvertCommand, MessageEightComesExactlyWhereTheMemoryEnds) {
  const struct {
    const char* name;
    uint16_t cell_rows;
    bool fits;
  } cases[] = {{"FITS.DGX", 390, true}, {"OVER.DGX", 391, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    shell::settings.output_type = shell::OutputType::colour_320;  // 2 bits per pixel: 84 cells of 16 bytes a pixel line
    // The file is a header without records, so size alone decides. A row takes 84 x 16 = 1,344
    // bytes; 390 rows make 524,160, which is 128 less than the whole memory, and a 391st goes past
    // it. The cell count, 84 x 391 = 32,844, still fits in 16 bits.
    put(c.name, drawing_header(84, uint16_t(84 * c.cell_rows)));
    enter_name(c.name);
    // The page that fits gets as far as the question and is declined there; the other stops at its
    // message. Both then leave by ESC at the input entry.
    if (c.fits) {
      answer(false);
    } else {
      dismiss_message();
    }
    wait();
    escape();
    ASSERT_TRUE(run(kToPcx));
    const std::vector<Shown> expected =
        c.fits ? std::vector<Shown>{} : std::vector<Shown>{{"8 - Insufficient memory", ""}};
    EXPECT_EQ(messages(), expected);
    EXPECT_EQ(showed("Do you want to"), c.fits);
  }
}

// "View Input File": the viewer shows the input on the graphics screen until ESC, then the text
// screen is back exactly as before and the question follows.
TEST_F(ConvertCommand, AViewedInputIsShownUntilEscThenTheQuestionFollows) {
  const struct {
    int direction;
    const char* input;
  } cases[] = {{kToPcx, "PLAN.DGX"}, {kToDrawing, "PLAN.PCX"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    Lines unviewed;
    // The round without the viewer must come first, as it supplies the question screen the other
    // is compared with.
    for (int view : {0, 1}) {
      start();
      put(c.input, sample(c.input));
      shell::settings.view_mode = shell::ViewMode(view);
      enter_name(c.input);
      // The viewer holds the screen until a key, so this round needs one ESC more before the
      // question can be answered.
      if (view == 1) {
        wait();
        escape();
      }
      answer(false);
      wait();
      escape();
      ASSERT_TRUE(run(c.direction));
      const std::vector<uint8_t>& modes = presenter().modes_set();
      // BIOS modes 0 to 3 and 7 are text modes, so a mode of 4 or more other than 7 means that the
      // graphics screen was used. It must occur with the viewer and must not occur without it.
      EXPECT_EQ(std::any_of(modes.begin(), modes.end(), [](uint8_t mode) { return mode >= 4 && mode != 7; }),
                view == 1);
      const Lines question = screen_with("Do you want to");
      ASSERT_FALSE(question.empty());
      if (view == 0) {
        unviewed = question;
      } else {
        EXPECT_EQ(question, unviewed) << "the text screen as it was before the viewer";
        EXPECT_TRUE(messages().empty());
      }
    }
  }
}

}  // namespace
