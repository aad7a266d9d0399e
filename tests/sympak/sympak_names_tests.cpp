// sympak given symbol names with their extension: TV.SYM is looked up as TV.SYM.SYM, which
// names no file beside TV.SYM, so it is reported missing and nothing is built from it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "program_run.h"

namespace program_testing {
namespace {

using Lines = std::vector<std::string>;

// Every run here must end with status 0, even one that reports an error, so the tests judge
// failure by the text and the files. A mismatch shows standard error and still returns the result,
// as EXPECT does not stop the test.
RunResult run_sympak(const TemporaryFolder& folder, std::vector<std::string> arguments, std::string keys) {
  RunOptions options;
  options.arguments = std::move(arguments);
  options.input = std::move(keys);
  RunResult result = run_program(SYMPAK_PROGRAM, folder.path(), options);
  EXPECT_EQ(result.status, 0) << result.errors;
  return result;
}

// Compares whole lines, so the two blanks at the end of a report line count.
bool holds_line(const Lines& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(SympakNames, AFirstSymbolGivenWithItsExtensionIsTheErrorBlock) {
  TemporaryFolder with_tv;
  with_tv.write("TV.SYM", "tv");
  const RunResult result = run_sympak(with_tv, {"media", "tv.sym"}, "x");
  // Word for word what a folder without TV.SYM gives.
  TemporaryFolder empty;
  // TV.SYM is there in the first run and absent in this one; equal output shows that the file
  // beside the misnamed symbol makes no difference.
  EXPECT_EQ(result.output, run_sympak(empty, {"media", "tv.sym"}, "x").output);
  const Lines lines = output_lines(result.output);
  EXPECT_TRUE(holds_line(lines, "The 1st symbol file TV.SYM.SYM cannot be found.")) << result.output;
  // The run ends before the confirmation, so the x in the input confirms nothing.
  EXPECT_FALSE(holds_line(lines, "Is this correct? Press any key to continue, ESC to quit.")) << result.output;
  EXPECT_EQ(with_tv.names(), Lines{"TV.SYM"});
  EXPECT_EQ(with_tv.read("TV.SYM"), "tv");
}

// Only a missing first symbol stops the command; a missing later one is reported and skipped. TV
// alone is added, so "old" becomes "oldtv" and the count is 1.
TEST(SympakNames, ALaterSymbolGivenWithItsExtensionIsNotFoundAndNotAdded) {
  const struct {
    const char* name;
    std::optional<std::string> library;  // MEDIA.LIB before
    std::string built;
  } cases[] = {
      {"new library", std::nullopt, "tv"},
      {"existing library", "old", "oldtv"},
  };
  for (const auto& c : cases) {
    TemporaryFolder folder;
    folder.write("TV.SYM", "tv");
    folder.write("RADIO.SYM", "radio");
    if (c.library) folder.write("MEDIA.LIB", *c.library);
    const RunResult result = run_sympak(folder, {"MEDIA", "TV", "radio.sym"}, " ");
    const Lines lines = output_lines(result.output);
    for (const char* line :
         {"TV.SYM", "*** RADIO.SYM.SYM not found ***", "We are adding 1 symbols to library MEDIA.LIB.",
          "We have added 1 symbols to library MEDIA.LIB.  "}) {
      EXPECT_TRUE(holds_line(lines, line)) << c.name << ": [" << line << "]\n" << result.output;
    }
    // A case without a library expects just "tv"; bytes of radio.sym in either result would mean
    // the name had matched RADIO.SYM after all.
    EXPECT_EQ(folder.read("MEDIA.LIB"), c.built) << c.name;
    EXPECT_EQ(folder.read("RADIO.SYM"), "radio") << c.name;
    EXPECT_EQ(folder.names(), (Lines{"MEDIA.LIB", "RADIO.SYM", "TV.SYM"})) << c.name;
  }
}

// The text file is read once to list and count and again to build, and each pass looks the names
// up for itself.
TEST(SympakNames, ATextFileNameWithItsExtensionIsNotFoundInEitherPass) {
  TemporaryFolder folder;
  folder.write("TV.SYM", "tv");
  folder.write("RADIO.SYM", "radio");
  folder.write("MEDIA.TXT", "TV.SYM RADIO\r\n");
  const RunResult result = run_sympak(folder, {"MEDIA"}, " ");
  const Lines lines = output_lines(result.output);
  // One line comes from each pass, so the count is 2, while RADIO is still found and makes a
  // library of 1 symbol.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "*** TV.SYM.SYM not found ***"), 2) << result.output;
  EXPECT_TRUE(holds_line(lines, "We will build library MEDIA.LIB with 1 symbols.")) << result.output;
  EXPECT_TRUE(holds_line(lines, "We have built library MEDIA.LIB with 1 symbols.  ")) << result.output;
  EXPECT_EQ(folder.read("MEDIA.LIB"), "radio");
  EXPECT_EQ(folder.read("TV.SYM"), "tv");
}

}  // namespace
}  // namespace program_testing
