// sympak as a user runs it: the built program in a temporary folder, keys on standard input.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>

#include "program_run.h"
#include "sympak/building.h"

namespace program_testing {
namespace {

using Lines = std::vector<std::string>;

// Cursor home and erase display. The help sends it before each page, so pages_shown() can cut the
// output at it.
const std::string kClear = "\x1b[H\x1b[2J";
// What a terminal sends for Page Up. It begins with the byte of kEsc, so the program has to tell
// the two apart by what follows.
const std::string kPageUp = "\x1b[5~";
const std::string kEsc = "\x1b";

// Lines are compared whole, so the blanks at the ends belong to the expected text. The lower edge
// of the box is missing here because heading() puts the activity on that row.
const Lines kBanner = {
    "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ",
    "█  S Y M P A K   1.0  █   This program maintains a DIAGRIX library of symbols",
    "█ Symbol library tool █   by copying DIAGRIX symbol files into one file.",
    "█  for DIAGRIX users  █  ",
};
// Tests that only ask whether the box was shown look for its line at index 3, "Library maintenance
// completed"; a line put in before it would shift that index.
const Lines kCompletion = {
    "",
    "┌─────────────────────────────────┐      ",
    "│             SYMPAK              │",
    "│  Library maintenance completed  │",
    "└─────────────────────────────────┘  ",
};

// Lets an expected screen be put together from shared blocks and lines of its own, in the order
// given.
Lines join(std::initializer_list<Lines> parts) {
  Lines all;
  for (const Lines& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Adds the fifth banner row, which is the lower edge of the box with the activity beside it, and
// the empty line under it.
Lines heading(const std::string& activity) { return join({kBanner, {"█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   " + activity, ""}}); }
// heading() reads kBanner, and objects at namespace scope are initialized in the order they are
// defined, so these two must stay below it.
const Lines kFormat1 = heading("Format 1 - adding symbols to library.");
const Lines kFormat2 = heading("Format 2 - Rebuild a library using text file.");

// One program in a folder of its own. The folder lives as long as the object, so a test can write
// files, run, and then look at what is left.
struct Sympak {
  TemporaryFolder folder;
  // The arguments and keys given here replace those in options, so what a caller sets through
  // options is the environment. By default that removes COMSPEC, which keeps the tester's own
  // setting out of the run.
  RunResult run(std::vector<std::string> arguments, std::string keys = "", RunOptions options = {}) {
    options.arguments = std::move(arguments);
    options.input = std::move(keys);
    RunResult result = run_program(SYMPAK_PROGRAM, folder.path(), options);
    // Failed maintenance ends with status 0 as well; tests of failures have to look at the output
    // and the library.
    EXPECT_EQ(result.status, 0) << result.errors;
    return result;
  }
  void symbols(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [name, bytes] : files) folder.write(name, bytes);
  }
};

// The pages the help shows, by their first lines: 1, 2, 3; "." for a clear with nothing after.
std::string pages_shown(const std::string& output) {
  // Output before the first clear is ignored. Each clear then adds one mark, so clear, page 1,
  // clear, page 2, clear gives "1 2 .".
  std::string pages;
  size_t at = 0;
  while ((at = output.find(kClear, at)) != std::string::npos) {
    at += kClear.size();
    // On the last page the inner find gives npos; npos - at is still far larger than the rest of
    // the text, and substr stops at the end.
    const std::string page = output.substr(at, output.find(kClear, at) - at);
    // Page 1 also speaks of Format 1 and Format 2, but with " - " after them. The LF CR in the
    // search limits it to the headings of pages 2 and 3, and any other text counts as page 1.
    const char* id = page.empty()                                     ? "."
                     : page.find("Format 1\n\r") != std::string::npos ? "2"
                     : page.find("Format 2\n\r") != std::string::npos ? "3"
                                                                      : "1";
    pages += pages.empty() ? id : std::string(" ") + id;
  }
  return pages;
}

// Keys are followed one by one: two blanks lead from page 1 to 3, Page Up goes back to 2, a blank
// to 3, Page Up to 2, and ESC ends there, which gives "1 2 3 2 3 2". The second ESC of that case
// adds no page. Leaving from page 3 clears the screen once more, hence the "." at the end, while
// ESC on pages 1 and 2 does not.
TEST(SympakHelp, KeysPageThroughTheThreePages) {
  const struct {
    std::string keys;
    std::string pages;
  } cases[] = {
      {kEsc, "1"},
      {"", "1"},  // end of input reads as ESC
      {" " + kEsc, "1 2"},
      {kPageUp + kEsc, "1 2"},  // page 1 has no previous page
      {"  x", "1 2 3 ."},
      {"xy" + kEsc, "1 2 3 ."},  // ESC on page 3 clears before the end
      {" " + kPageUp + kEsc, "1 2 1"},
      {"  " + kPageUp + kPageUp + kEsc, "1 2 3 2 1"},
      {"  " + kPageUp + " " + kPageUp + kEsc + kEsc, "1 2 3 2 3 2"},
  };
  for (const auto& c : cases) {
    Sympak sympak;
    // PrintToString writes the escape bytes as readable codes, so a failure message does not move
    // the cursor of the terminal it is read on.
    EXPECT_EQ(pages_shown(sympak.run({}, c.keys).output), c.pages) << "keys: " << testing::PrintToString(c.keys);
  }
}

TEST(SympakHelp, FirstPageAsShown) {
  Sympak sympak;
  // The page as it is shown, line under line.
  // clang-format off
  const Lines expected = join({heading("This program will work with two formats."),
                               {"  Format 1 - adds symbols to a library",
                                "┌─────────────────────────────────────────────────────┐      ",
                                "│ SYMPAK library-name symbol-name-1 ... symbol-name-8 │",
                                "└─────────────────────────────────────────────────────┘  ",
                                "  where library-name is the name of the library without the .LIB extension",
                                "  and symbol-name-1 ... symbol-name-8 are the names of up to eight symbol",
                                "  files without the .SYM extension.  ",
                                "",
                                "  Format 2 - rebuilds a library using a library text file of symbol names",
                                "┌─────────────────────┐      ",
                                "│ SYMPAK library-name │",
                                "└─────────────────────┘  ",
                                "  where library-name is the name of the library without the .LIB extension",
                                "  and library-name is also the name of a library text file without the .TXT",
                                "  extension. Each line in the library text file contains the names of symbol",
                                "  files without the .SYM extension and each line ends with a carriage return.",
                                "   ",
                                "  Press any key to continue, ESC to quit."}});
  // clang-format on
  const std::string output = sympak.run({}, kEsc).output;
  // This has to hold before the next line drops that many characters from the front; substr throws
  // when the output is shorter than the position.
  ASSERT_EQ(output.substr(0, kClear.size()), kClear);
  EXPECT_EQ(output_lines(output.substr(kClear.size())), expected);
}

// Checks the expected banner itself, so that a slip in typing it is caught here. Only rows 1 to 3
// have text between two bars; row 0 is the upper edge.
TEST(SympakHelp, BannerCreditsAreTwentyOneCharactersWide) {
  for (size_t row = 1; row < 4; ++row) {
    const std::string& line = kBanner[row];
    const std::string bar = "█";
    // Positions are in bytes and the bar takes three in UTF-8. The text between the bars is plain
    // ASCII, so there the difference is also the number of characters.
    const size_t second = line.find(bar, bar.size());
    EXPECT_EQ(second - bar.size(), 21u) << line;
  }
}

// The notice is the whole output: no banner, no confirmation, and no library made. Dots in front
// of the name do not hide the .LIB after it, with or without a backslash between them.
TEST(SympakCommandLine, ExtensionNoticeChangesNothing) {
  // The first entry spells out its type so that the element type of the list can be deduced; the
  // bare braces after it are converted to it.
  for (const std::vector<std::string>& arguments : {std::vector<std::string>{"MEDIA.LIB", "TV"},
                                                    {"media.lib"},
                                                    {"\"MY LIB\""},
                                                    {"..MEDIA.LIB", "TV"},
                                                    {"..\\MEDIA.LIB", "TV"}}) {
    Sympak sympak;
    sympak.symbols({{"TV.SYM", "tv"}});
    const RunResult result = sympak.run(arguments, " ");
    EXPECT_EQ(output_lines(result.output),
              (Lines{"", " Please do not use the extension in your file names when entering",
                     " the SYMPAK command.  SYMPAK assumes that your library has an ",
                     " extension .LIB and all symbols have an extension .SYM.", ""}))
        << arguments[0];
    EXPECT_EQ(sympak.folder.names(), Lines{"TV.SYM"});
  }
}

// Blanks and dots before the name are skipped on the way to its extension, and are not part
// of it: "..media" is MEDIA.LIB in the current folder, ".lib" LIB.LIB, not an extension alone.
TEST(SympakCommandLine, LeadingBlanksAndDotsAreSkipped) {
  // The symbols are typed in small letters and found as TV.SYM and RADIO.SYM. The expected library
  // name is in capitals because that is how the report shows it and how the new file is named.
  const struct {
    std::string library;
    std::string made;
  } cases[] = {
      {"..media", "MEDIA.LIB"},
      {".lib", "LIB.LIB"},
      {"\" . .media.\"", "MEDIA.LIB"},  // quoted blanks, and a dot at the end is no extension
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    Sympak sympak;
    sympak.symbols({{"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}});
    const Lines lines = output_lines(sympak.run({c.library, "tv", "radio"}, " ").output);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "We have added 2 symbols to library " + c.made + ".  "),
              lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(sympak.folder.read(c.made), "tvradio");
  }
}

// Leading dots a '\' follows are kept: in the name they make the folders of a path, so the
// library is where the path leads.
TEST(SympakCommandLine, DotsThatStartAPathStayInTheLibraryName) {
  // Each path is followed from run_in: from W/V, two steps up lead to the test's folder, so
  // ..\..\UP3 makes UP3.LIB there, while .\UP2 run in W stays in W.
  const struct {
    std::string library;
    std::string run_in;  // under the test's folder
    std::string made;    // the library made, under the test's folder
  } cases[] = {
      {"..\\UP", "W", "UP.LIB"},
      {".\\UP2", "W", "W/UP2.LIB"},
      {"..\\..\\UP3", "W/V", "UP3.LIB"},
      {"W\\..\\UP4", "", "UP4.LIB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.library);
    TemporaryFolder folder;
    // Made for every case, so that each run_in exists and each ".." has a folder to leave.
    std::filesystem::create_directories(folder.path() / "W" / "V");
    const std::filesystem::path start = folder.path() / c.run_in;
    // The stream is a temporary and closes at the end of this statement, so the bytes are in the
    // file before the program starts. TV.SYM lies where the program runs, not where the library
    // goes.
    std::ofstream(start / "TV.SYM") << "tv";
    RunOptions options;
    options.arguments = {c.library, "TV"};
    options.input = " ";
    // Sympak::run() starts in the top of its folder, so a run from a subfolder calls run_program()
    // directly.
    const Lines lines = output_lines(run_program(SYMPAK_PROGRAM, start, options).output);
    // The report shows the library as it was typed, dots and backslashes included, with .LIB
    // added.
    EXPECT_TRUE(std::find(lines.begin(), lines.end(), "We have added 1 symbols to library " + c.library + ".LIB.  ") !=
                lines.end())
        << testing::PrintToString(lines);
    EXPECT_EQ(folder.read(c.made), "tv");
  }
}

// RADIO.SYM exists, yet it is not used: without the first symbol the command ends before any
// question, and no library is made of the rest. A symbol missing further back is only skipped, as
// in AddingToLibraries.
TEST(SympakFormat1, FirstSymbolMissingIsAnError) {
  Sympak sympak;
  sympak.symbols({{"RADIO.SYM", "r"}});
  const RunResult result = sympak.run({"MEDIA", "TV.SYM", "RADIO"}, " ");
  EXPECT_EQ(output_lines(result.output),
            join({kFormat1,
                  {"\a ", "We cannot process your SYMPAK command.", "The 1st symbol file TV.SYM.SYM cannot be found.",
                   "Please check the directory for the correct symbol file name.", " "}}));
  EXPECT_EQ(sympak.folder.names(), Lines{"RADIO.SYM"});
}

// The file radio.sym is found for the name Radio and shown as RADIO.SYM, so neither the case typed
// nor the case on disk matters. This is the full screen of a successful run; the table tests below
// compare only parts of it.
TEST(SympakFormat1, NewLibraryFromFilesOfAnyCase) {
  Sympak sympak;
  sympak.symbols({{"TV.SYM", "tv-bytes"}, {"radio.sym", "radio-bytes"}});
  const RunResult result = sympak.run({"media", "tv", "Radio"}, " ");
  // The copy command's own lines end CR LF, while output_lines() splits at LF CR, so its three
  // lines arrive as one piece with the line ends inside.
  EXPECT_EQ(output_lines(result.output),
            join({kFormat1,
                  {"Starting library maintenance for MEDIA.LIB", "We are creating a new library called MEDIA.LIB",
                   "We will start library MEDIA.LIB with the following symbol files:", "TV.SYM", "RADIO.SYM", "  ",
                   "Is this correct? Press any key to continue, ESC to quit.", "",
                   "We are adding 2 symbols to library MEDIA.LIB.",
                   "TV.SYM\r\nRADIO.SYM\r\n        1 file(s) copied\r\n",  // the six empty slots pass without a word
                   "We have added 2 symbols to library MEDIA.LIB.  "},
                  kCompletion}));
  // The library is the symbols' bytes end to end in the order of the command, with nothing between
  // them.
  EXPECT_EQ(sympak.folder.read("MEDIA.LIB"), "tv-bytesradio-bytes");
}

// Scenarios compared on the library's bytes and a few lines of what was said.
struct LibraryCase {
  // Shown by SCOPED_TRACE with each failure, to tell the cases of a table apart.
  std::string name;
  std::vector<std::pair<std::string, std::string>> files;
  std::vector<std::string> arguments;
  // An empty string is end of input at once, which the confirmation takes as ESC.
  std::string keys;
  std::optional<std::string> library;  // MEDIA.LIB afterwards; nullopt: absent
  Lines said;                          // lines the output must hold, in this order
  // Whole lines that may appear nowhere in the output; the default lets a case leave them out.
  Lines not_said = {};
};

// Each case gets a new folder, so no library carries over to the next. The options are the same
// for the whole table and serve to set COMSPEC.
void run_library_cases(const std::vector<LibraryCase>& cases, RunOptions options = {}) {
  for (const LibraryCase& c : cases) {
    SCOPED_TRACE(c.name);
    Sympak sympak;
    for (const auto& [name, bytes] : c.files) sympak.folder.write(name, bytes);
    const RunResult result = sympak.run(c.arguments, c.keys, options);
    // Compares optionals, so a library that should be absent fails the case even when the file is
    // empty.
    EXPECT_EQ(sympak.folder.read("MEDIA.LIB"), c.library);
    const Lines lines = output_lines(result.output);
    auto at = lines.begin();
    for (const std::string& line : c.said) {
      // The search goes on from the line matched last, so other lines may stand between but the
      // order must hold. After a miss it is at the end, and the remaining lines of the case are
      // reported as missing too.
      at = std::find(at, lines.end(), line);
      EXPECT_NE(at, lines.end()) << "missing or out of order: [" << line << "]\n" << result.output;
    }
    for (const std::string& line : c.not_said) {
      EXPECT_EQ(std::find(lines.begin(), lines.end(), line), lines.end()) << "said: [" << line << "]";
    }
  }
}

// The tables of names are built first: eight names of the full eight characters, and ten short
// ones of which two are too many.
TEST(SympakFormat1, AddingToLibraries) {
  const std::string eights = "ABCDEFGH";
  std::vector<std::pair<std::string, std::string>> eight_files;
  std::vector<std::string> eight_names{"MEDIA"};
  std::string eight_bytes;
  // The letter A gives AAAAAAAA.SYM holding "aaa", as 'A' + 32 is 'a'. Since each file has its own
  // letter, the library's bytes show which symbols were copied and in what order.
  for (char c : eights) {
    const std::string name(8, c);
    eight_files.push_back({name + ".SYM", std::string(3, char(c + 32))});
    eight_names.push_back(name);
    eight_bytes += std::string(3, char(c + 32));
  }
  std::vector<std::pair<std::string, std::string>> ten_files;
  std::vector<std::string> ten_names{"MEDIA"};
  // Each file holds its own digit, so the library "01234567" shows that the first eight of the ten
  // were taken.
  for (int i = 0; i < 10; ++i) {
    ten_files.push_back({"S" + std::to_string(i) + ".SYM", std::to_string(i)});
    ten_names.push_back("s" + std::to_string(i));
  }
  // The library in small letters expects nullopt because no file called exactly MEDIA.LIB may
  // appear beside media.lib; its bytes are checked after the table. A missing symbol in the middle
  // does not stop those after it, so TV, RADIO, NEWS without RADIO gives "tvnews". The last case
  // sends ESC O P, a function key's sequence, which must not be taken for ESC although it starts
  // with the same byte.
  run_library_cases({
      {"existing library gets the symbols appended",
       {{"MEDIA.LIB", "old"}, {"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}},
       {"MEDIA", "TV", "RADIO"},
       " ",
       "oldtvradio",
       {"We will add the following symbol files to the library MEDIA.LIB:",
        "We are adding 2 symbols to library MEDIA.LIB.", "We have added 2 symbols to library MEDIA.LIB.  "},
       {"We are creating a new library called MEDIA.LIB"}},
      {"a library file in small letters is the one appended to",
       {{"media.lib", "old"}, {"TV.SYM", "tv"}},
       {"MEDIA", "TV"},
       " ",
       std::nullopt,
       {"We will add the following symbol files to the library MEDIA.LIB:",
        "We have added 1 symbols to library MEDIA.LIB.  "}},
      {"missing later symbols are listed, not counted, not copied",
       {{"TV.SYM", "tv"}, {"NEWS.SYM", "news"}},
       {"MEDIA", "TV", "RADIO", "NEWS"},
       " ",
       "tvnews",
       {"TV.SYM", "*** RADIO.SYM not found ***", "NEWS.SYM", "We are adding 2 symbols to library MEDIA.LIB.",
        "We have added 2 symbols to library MEDIA.LIB.  "}},
      {"a symbol in a missing folder is skipped, the others added",
       {{"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}},
       {"MEDIA", "TV", "NOSUCH\\X", "RADIO"},
       " ",
       "tvradio",
       {"*** NOSUCH\\X.SYM not found ***", "We have added 2 symbols to library MEDIA.LIB.  ", kCompletion[3]}},
      {"also when they are appended",
       {{"MEDIA.LIB", "old"}, {"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}},
       {"MEDIA", "TV", "NOSUCH\\X", "RADIO"},
       " ",
       "oldtvradio",
       {"*** NOSUCH\\X.SYM not found ***", "We have added 2 symbols to library MEDIA.LIB.  ", kCompletion[3]}},
      {"ten names: the first eight are used",
       ten_files,
       ten_names,
       " ",
       "01234567",
       {"S7.SYM", "We are adding 8 symbols to library MEDIA.LIB."},
       {"S8.SYM", "S9.SYM"}},
      {"eight names of eight characters pass in one command",
       eight_files,
       eight_names,
       " ",
       eight_bytes,
       {"HHHHHHHH.SYM", "We have added 8 symbols to library MEDIA.LIB.  "}},
      {"ESC at the confirmation changes nothing",
       {{"MEDIA.LIB", "old"}, {"TV.SYM", "tv"}},
       {"MEDIA", "TV"},
       kEsc,
       "old",
       {"Is this correct? Press any key to continue, ESC to quit."},
       {"We are adding 1 symbols to library MEDIA.LIB."}},
      {"end of input at the confirmation reads as ESC",
       {{"TV.SYM", "tv"}},
       {"MEDIA", "TV"},
       "",
       std::nullopt,
       {},
       {"We are adding 1 symbols to library MEDIA.LIB."}},
      {"an extended key confirms",
       {{"TV.SYM", "tv"}},
       {"MEDIA", "TV"},
       "\x1bOP",
       "tv",
       {"We have added 1 symbols to library MEDIA.LIB.  "}},
  });
  // The small-letter library kept its name and got the new bytes.
  Sympak sympak;
  sympak.symbols({{"media.lib", "old"}, {"TV.SYM", "tv"}});
  sympak.run({"MEDIA", "TV"}, " ");
  EXPECT_EQ(sympak.folder.read("media.lib"), "oldtv");
  // names() sorts by character code, which puts capitals before small letters.
  EXPECT_EQ(sympak.folder.names(), (Lines{"TV.SYM", "media.lib"}));
}

// The text file is read twice, first to list and count the symbols for the confirmation and then
// to build. Several cases make the two passes differ, so the count announced and the count built
// need not be equal.
TEST(SympakFormat2, RebuildingFromTheTextFile) {
  const std::string example =
      "* this is the library text file for the MEDIA library\r\nTV RADIO NEWSPAPR\r\n*end of library text file\r\n";
  // Only for the case without a text file; the other cases get the same symbols from with().
  const std::vector<std::pair<std::string, std::string>> three = {
      {"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}, {"NEWSPAPR.SYM", "news"}};
  // Makes the folder of one case: its extra files, the three symbols, and MEDIA.TXT with the given
  // text.
  auto with = [&](std::string text, std::vector<std::pair<std::string, std::string>> files = {}) {
    files.insert(files.end(), {{"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}, {"NEWSPAPR.SYM", "news"}});
    files.push_back({"MEDIA.TXT", std::move(text)});
    return files;
  };
  // TV and 123 blanks make 125 characters, so RA brings the line to 127 and the cut falls inside
  // RADIO. The names read are RA and DIO, which is why the case supplies files for both and
  // expects nothing of RADIO.SYM.
  const std::string cut = "TV" + std::string(123, ' ') + "RA" + "DIO" + std::string(70, ' ') + "\n";  // 127 + 73 + LF
  // With TV, *end, RADIO, *END, NEWSPAPR on lines of their own, the first pass skips *end, stops
  // at *END and counts 2; the second stops at *end and copies only TV. In "RADIO *end NEWSPAPR"
  // RADIO is counted but its line is not listed. A line counts only with its line break:
  // "TV\nRADIO" gives one symbol, and "TV RADIO" alone is an empty file.
  run_library_cases({
      {"the help's example",
       with(example),
       {"MEDIA"},
       " ",
       "tvradionews",
       join({kFormat2,
             {"Starting library maintenance for MEDIA.LIB.", "We are creating a new library called MEDIA.LIB.",
              "We will build library MEDIA.LIB with the following symbol files:", "", " TV RADIO NEWSPAPR", "",
              "We will build library MEDIA.LIB with 3 symbols.",
              "Is this correct? Press any key to continue, ESC to quit.", "",
              "We are using the following symbol files to build library MEDIA.LIB.", "", " TV RADIO NEWSPAPR", "",
              "We have built library MEDIA.LIB with 3 symbols.  "},
             kCompletion})},
      {"an existing library is rebuilt",
       with(example, {{"MEDIA.LIB", "old"}}),
       {"media"},
       " ",
       "tvradionews",
       {"We will recreate an existing library MEDIA.LIB. "}},
      {"first name missing: the first found is copied, the rest appended",
       with("GONE TV RADIO\n"),
       {"MEDIA"},
       " ",
       "tvradio",
       {"*** GONE.SYM not found ***", " TV RADIO", "We will build library MEDIA.LIB with 2 symbols.",
        "*** GONE.SYM not found ***", "We have built library MEDIA.LIB with 2 symbols.  "}},
      {"*end is a comment when counting and the end when building",
       with("TV\n*end\nRADIO\n*END\nNEWSPAPR\n"),
       {"MEDIA"},
       " ",
       "tv",
       {" TV", " RADIO", "We will build library MEDIA.LIB with 2 symbols.",
        "We have built library MEDIA.LIB with 1 symbols.  "}},
      {"*END among names ends the count; its line's names are not listed",
       with("TV\nRADIO *end NEWSPAPR\n"),
       {"MEDIA"},
       kEsc,
       std::nullopt,
       {" TV", "We will build library MEDIA.LIB with 2 symbols."},
       {" RADIO"}},
      {"a * name ends the line; its names join the next line's",
       with("TV * RADIO\nNEWSPAPR\n"),
       {"MEDIA"},
       kEsc,
       std::nullopt,
       {" TV NEWSPAPR", "We will build library MEDIA.LIB with 2 symbols."}},
      {"a 200-character line is read as 127 and 73",
       with(cut, {{"RA.SYM", "<ra>"}, {"DIO.SYM", "<dio>"}}),
       {"MEDIA"},
       " ",
       "tv<ra><dio>",
       {" TV RA", " DIO", "We will build library MEDIA.LIB with 3 symbols."}},
      {"the last line without a line break is unused",
       with("TV\nRADIO"),
       {"MEDIA"},
       " ",
       "tv",
       {"We will build library MEDIA.LIB with 1 symbols."}},
      {"a text file with one unfinished line is empty",
       with("TV RADIO"),
       {"MEDIA"},
       " ",
       std::nullopt,
       {"\a ", "We cannot process your SYMPAK command.", "The library text file MEDIA.TXT is an empty file.      ",
        "Please correct MEDIA.TXT.", " "}},
      {"an empty text file",
       with(""),
       {"MEDIA"},
       " ",
       std::nullopt,
       {"The library text file MEDIA.TXT is an empty file.      "}},
      {"a missing text file",
       three,
       {"MEDIA"},
       " ",
       std::nullopt,
       {"The library text file MEDIA.TXT cannot be found.",
        "Please check the directory for the correct library text file name."}},
      {"ESC at the confirmation leaves the old library",
       with(example, {{"MEDIA.LIB", "old"}}),
       {"MEDIA"},
       kEsc,
       "old",
       {"We will build library MEDIA.LIB with 3 symbols."},
       {"We are using the following symbol files to build library MEDIA.LIB."}},
  });
}

// The old library is in the folder from the start, so a refusal shows as its bytes left as they
// were.
TEST(SympakFormat2, TheSymbolLimitIsCheckedBeforeAnythingChanges) {
  std::vector<std::pair<std::string, std::string>> files{{"MEDIA.LIB", "old"}};
  std::string text, library;
  // Every symbol holds its number in angle brackets, so 1 followed by 11 cannot be mistaken for 11
  // followed by 1. Names go ten to a line, and the expected library stops at 144.
  for (int i = 1; i <= 145; ++i) {
    files.push_back({"S" + std::to_string(i) + ".SYM", "<" + std::to_string(i) + ">"});
    text += "s" + std::to_string(i) + (i % 10 == 0 ? "\n" : " ");
    if (i <= 144) library += "<" + std::to_string(i) + ">";
  }
  // Cuts the list just before s145, leaving a blank after s144. MISSING then makes it 145 names
  // again, of which only 144 are found.
  std::string text_144 = text.substr(0, text.find("s145"));
  text_144 += "MISSING\n";  // names not found do not count
  // The added line break matters for the list of 145: its last line ends in a blank after s145,
  // and a line without a break is not read.
  auto with = [&](const std::string& t) {
    auto all = files;
    all.push_back({"MEDIA.TXT", t + "\n"});
    return all;
  };
  // One symbol too many ends the run before the confirmation, although a key to confirm is
  // waiting. Exactly 144 is still allowed.
  run_library_cases({
      {"145 symbols",
       with(text),
       {"MEDIA"},
       " ",
       "old",
       {"\a****************************************", "*   There are more than 144 symbols.   *",
        "*   DIAGRIX libraries cannot have      *", "*   more than 144 symbols.             *",
        "*   Please correct the .TXT file.      *", "****************************************"},
       {"Is this correct? Press any key to continue, ESC to quit."}},
      {"144 symbols",
       with(text_144),
       {"MEDIA"},
       " ",
       library,
       {"*** MISSING.SYM not found ***", "We will build library MEDIA.LIB with 144 symbols.",
        "We have built library MEDIA.LIB with 144 symbols.  "}},
  });
}

// Both symbols are larger than 64 KiB, so their bytes come through only if the copy goes on
// correctly from one piece to the next.
TEST(SympakFormat2, SymbolsLargerThanTheCopyBufferKeepTheirBytesAndDate) {
  std::string big, bigger;
  // Adding i / 251 keeps the pattern from repeating every 256 bytes, so a dropped or doubled
  // 256-byte block changes the result.
  for (int i = 0; i < 100'000; ++i) big.push_back(char((i * 7 + i / 251) & 0xFF));
  for (int i = 0; i < 70'000; ++i) bigger.push_back(char((i * 13 + 5) & 0xFF));
  Sympak sympak;
  sympak.symbols({{"BIG.SYM", big}, {"BIGGER.SYM", bigger}, {"MEDIA.TXT", "BIG BIGGER\n"}});
  // Fifty hours back is far outside the two seconds allowed below, so a library dated at the time
  // of the run cannot pass.
  const auto stamp = std::filesystem::file_time_type::clock::now() - std::chrono::hours(50);
  std::filesystem::last_write_time(sympak.folder.path() / "BIG.SYM", stamp);
  sympak.run({"MEDIA"}, " ");
  EXPECT_EQ(sympak.folder.read("MEDIA.LIB"), big + bigger);

  // A library made of one symbol is a plain copy of it and should carry its date. The date is
  // checked only here, not on the library of two symbols above.
  Sympak first_only;
  first_only.symbols({{"BIG.SYM", big}, {"MEDIA.TXT", "BIG\n"}});
  std::filesystem::last_write_time(first_only.folder.path() / "BIG.SYM", stamp);
  first_only.run({"MEDIA"}, " ");
  EXPECT_EQ(first_only.folder.read("MEDIA.LIB"), big);
  // DOS keeps time to two seconds.
  const auto difference = std::filesystem::last_write_time(first_only.folder.path() / "MEDIA.LIB") - stamp;
  // Takes the distance either way, since rounding the time may move it earlier or later.
  EXPECT_LE(std::chrono::abs(difference), std::chrono::seconds(2));
}

// Goes through the ways an interpreter can fail: it cannot be started, COMSPEC is not a DOS path,
// or it runs and returns a code other than 0. Each time the symbols that were not added are named,
// the total is given at the end, and the completion box stays away.
TEST(SympakShell, AFailedInterpreterIsReportedAndNotCounted) {
  const std::vector<std::pair<std::string, std::string>> files = {
      {"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}, {"MEDIA.TXT", "TV RADIO\n"}};
  RunOptions nowhere;
  nowhere.environment["COMSPEC"] = "C:\\NOWHERE\\SHELL.EXE";
  // Format 1 leaves the copying to the interpreter, so no library comes about. Format 2 copies the
  // first symbol itself and needs the interpreter only to append, so TV is in the library and only
  // RADIO is counted as failed.
  run_library_cases({{"Format 1, new library",
                      files,
                      {"MEDIA", "TV", "RADIO"},
                      " ",
                      std::nullopt,
                      {"We are adding 2 symbols to library MEDIA.LIB.",
                       "*** TV.SYM RADIO.SYM not added to MEDIA.LIB: the command interpreter C:\\NOWHERE\\SHELL.EXE "
                       "cannot be started (DOS error 3) ***",
                       "", "*** Library maintenance failed: 2 symbols not added to MEDIA.LIB ***"},
                      {"We have added 2 symbols to library MEDIA.LIB.  ", kCompletion[3]}},
                     {"Format 2: the first symbol is copied without it",
                      files,
                      {"MEDIA"},
                      " ",
                      "tv",
                      {"*** RADIO.SYM not added to MEDIA.LIB: the command interpreter C:\\NOWHERE\\SHELL.EXE cannot be "
                       "started (DOS error 3) ***",
                       " TV", "We have built library MEDIA.LIB with 1 symbols.  ",
                       "*** Library maintenance failed: 1 symbols not added to MEDIA.LIB ***"},
                      {kCompletion[3]}}},
                    nowhere);
  RunOptions host_path;
  // The file exists on the host, but its form is wrong for COMSPEC, so the message is about the
  // form and not about a failed start.
  host_path.environment["COMSPEC"] = "/bin/sh";
  const std::string explained = "*** COMSPEC takes a DOS path such as C:\\USR\\BIN\\DOSSHELL, not /bin/sh ***";
  run_library_cases(
      {{"a host path is no DOS interpreter",
        files,
        {"MEDIA", "TV", "RADIO"},
        " ",
        std::nullopt,
        {"*** TV.SYM RADIO.SYM not added to MEDIA.LIB: COMSPEC names no command interpreter ***", explained}}},
      host_path);
  {
    // Three symbols are needed here: Format 2 copies TV itself and then fails for RADIO and for
    // NEWS, which gives two failures in one run but should give one explanation.
    Sympak sympak;
    sympak.symbols({{"TV.SYM", "tv"}, {"RADIO.SYM", "radio"}, {"NEWS.SYM", "news"}, {"MEDIA.TXT", "TV RADIO NEWS\n"}});
    const Lines lines = output_lines(sympak.run({"MEDIA"}, " ", host_path).output);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), explained), 1) << "the form COMSPEC takes is told once a run";
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "*** NEWS.SYM not added to MEDIA.LIB: COMSPEC names no command interpreter ***"),
              1);
  }
  RunOptions failing;
  failing.environment["COMSPEC"] = "C:\\BIN\\FALSE";
  // The library exists before the run, so the report still comes, with 0 symbols, and "old" is
  // left without a byte added.
  run_library_cases(
      {{"an interpreter that reports failure",
        {{"MEDIA.LIB", "old"}, {"TV.SYM", "tv"}},
        {"MEDIA", "TV"},
        " ",
        "old",
        {"*** TV.SYM not added to MEDIA.LIB: the command interpreter reported failure (return code 1) ***",
         "We have added 0 symbols to library MEDIA.LIB.  ", "",
         "*** Library maintenance failed: 1 symbols not added to MEDIA.LIB ***"},
        {kCompletion[3]}}},
      failing);
  // A DOS path with a switch after it is no Linux path.
  RunOptions with_switch;
  with_switch.environment["COMSPEC"] = "C:\\USR\\BIN\\ENV /C";
  // ENV is started and returns 127, the usual code for a command not found. The failure is
  // therefore the interpreter's, and the advice about the form of COMSPEC would be misleading.
  run_library_cases(
      {{"a DOS path with a switch",
        files,
        {"MEDIA", "TV", "RADIO"},
        " ",
        std::nullopt,
        {"*** TV.SYM RADIO.SYM not added to MEDIA.LIB: the command interpreter reported failure (return code 127) ***"},
        {"*** COMSPEC takes a DOS path such as C:\\USR\\BIN\\DOSSHELL, not C:\\USR\\BIN\\ENV /C ***"}}},
      with_switch);
}

// A run that made no library because every copy failed ends with the line that says so (and no
// report), not with the not-added line alone.
TEST(SympakShell, NoLibraryOutOfFailedCopiesIsAFailedMaintenance) {
  Sympak sympak;
  // A folder holds the library's name, so the copy of the first symbol fails even though no
  // interpreter is involved.
  std::filesystem::create_directory(sympak.folder.path() / "MEDIA.LIB");  // nothing can be made under its name
  sympak.symbols({{"TV.SYM", "tv"}, {"MEDIA.TXT", "TV\n"}});
  const Lines lines = output_lines(sympak.run({"MEDIA"}, " ").output);
  // Three lines must be there before the iterator is moved back by three; otherwise it would leave
  // the vector.
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"", "", "*** Library maintenance failed: 1 symbols not added to MEDIA.LIB ***"}))
      << testing::PrintToString(lines);
  EXPECT_NE(std::find(lines.begin(), lines.end(), "*** TV.SYM not added to MEDIA.LIB: the copy failed ***"),
            lines.end());
  // The symbol must not have been copied into the folder either, as a COPY to a folder's name
  // would do.
  EXPECT_TRUE(std::filesystem::is_empty(sympak.folder.path() / "MEDIA.LIB"));
}

// sympak copied without the dosshell it comes with, and no COMSPEC: the line names the file
// that is missing rather than blame a COMSPEC the user never set.
TEST(SympakShell, AMissingBundledInterpreterIsNamed) {
  // A folder apart from the one sympak works in, so that the copied program finds no dosshell
  // beside it.
  TemporaryFolder bin;
  const std::filesystem::path alone = bin.path() / "sympak";
  // copy_file takes the file's permissions along, so the copy can be run as it is.
  std::filesystem::copy_file(SYMPAK_PROGRAM, alone);
  Sympak sympak;
  sympak.symbols({{"TV.SYM", "tv"}});
  // The default environment removes COMSPEC, which this test relies on: with one set, the bundled
  // interpreter would not be looked for.
  RunOptions options;
  options.arguments = {"MEDIA", "TV"};
  options.input = " ";
  const Lines lines = output_lines(run_program(alone.string(), sympak.folder.path(), options).output);
  // The temporary folder may be reached through a symbolic link, and the expected line holds the
  // resolved path.
  const std::string missing = (std::filesystem::canonical(bin.path()) / "dosshell").string();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(Lines(lines.end() - 3, lines.end()),
            (Lines{"*** TV.SYM not added to MEDIA.LIB: COMSPEC is not set and the bundled command interpreter " +
                       missing + " is missing ***",
                   "", "*** Library maintenance failed: 1 symbols not added to MEDIA.LIB ***"}))
      << testing::PrintToString(lines);
  EXPECT_EQ(sympak.folder.names(), Lines{"TV.SYM"});
}

// A '/' means two things here: in bin/sh and C:/USR/BIN/DOSSHELL it separates folders, while in
// C:\DOSSHELL/P it begins a switch, even without a blank before it. What follows the program, such
// as /X/Y, must not count, and an empty value is no path.
TEST(SympakShell, OnlyTheProgramPartOfComspecTellsALinuxPath) {
  const struct {
    std::string comspec;
    bool linux_path;
  } cases[] = {
      {"/bin/sh", true},
      {"bin/sh", true},
      {"C:/USR/BIN/DOSSHELL", true},
      {"C:\\USR\\BIN\\ENV /C", false},
      {"C:\\DOSSHELL /X/Y", false},
      {"C:\\DOSSHELL/P", false},
      {"C:\\USR\\BIN\\DOSSHELL", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(sympak::names_a_host_path(c.comspec), c.linux_path) << c.comspec;
}

// MEDIA.LIB ("lib") appended with TV.SYM and PIPE.SYM, a named pipe the test feeds: sympak
// lists the pipe as not found (it is no normal file) but its command names it, so dosshell
// waits on it half-way through the append for as long as the test wants.
struct AppendUnderWay {
  TemporaryFolder folder;
  // Made in the constructor's body, once the folder is there to hold it.
  std::optional<PipeSource> pipe;
  StartedProgram sympak;
  // Stays -1 until start() has found the process. It must be checked before it goes to kill(), for
  // which -1 means every process the user may signal.
  pid_t interpreter = -1;

  // The library, the symbol and the pipe must all be there before the program starts, as it looks
  // its files up at once. The constructor does not wait for it; start() does.
  AppendUnderWay() {
    folder.write("MEDIA.LIB", "lib");
    folder.write("TV.SYM", "tv");
    pipe.emplace(folder.path(), "PIPE.SYM");
    RunOptions options;
    options.arguments = {"MEDIA", "TV", "PIPE"};
    options.input = " ";
    sympak = start_program(SYMPAK_PROGRAM, folder.path(), options);
  }
  // True once the library holds the old bytes, TV's and some of the pipe's.
  bool start() {
    // Waits until the interpreter has opened the pipe before feeding it. If either step fails,
    // interpreter is still -1 and the test stops at its ASSERT.
    if (!pipe->wait_for_reader() || !pipe->feed(std::string(40000, 'p'))) return false;
    // The 3 bytes of "lib", the 2 of "tv" and the 40000 fed make 40005. At that size everything
    // sent has reached the file, and the append is open and waiting for more.
    const bool grown =
        wait_until([&] { return std::filesystem::file_size(folder.path() / "MEDIA.LIB") == 3u + 2u + 40000u; });
    // Looked up only now because the grown library shows that the interpreter is running.
    interpreter = child_of(sympak.pid);
    return grown && interpreter > 0;
  }
  RunResult finish() {
    // Goes on feeding the pipe until sympak has ended, and only then collects its output and how
    // it ended.
    EXPECT_TRUE(pipe->feed_until_ended(sympak.pid)) << "sympak did not end";
    return finish_program(sympak);
  }
  // Also cleans up after a test that stopped early. The order matters: sympak waits for its
  // interpreter, so that must be able to end before finish_program() waits for sympak. After
  // finish() this is a second call for the same program.
  ~AppendUnderWay() {
    if (interpreter > 0 && kill(interpreter, 0) == 0) kill(interpreter, SIGKILL);  // our grandchild, left running
    pipe->close_writer();  // an interpreter still reading ends its copy
    finish_program(sympak);
  }
};

// An interpreter ended by a signal is said to be so, and the library is as it was: dosshell
// cuts it back itself when it can (TERM), sympak does it when dosshell could not (KILL).
// The failure is plain: no completion box.
TEST(SympakShell, AnInterpreterEndedBySignalLeavesTheLibraryAsItWas) {
  // SIGKILL cannot be caught, so there the repair has to be sympak's; SIGTERM leaves dosshell the
  // chance to do it.
  for (const int signal_number : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal_number));
    AppendUnderWay append;
    // Must be an ASSERT: it ensures that interpreter is a real process number before the kill()
    // below.
    ASSERT_TRUE(append.start());
    kill(append.interpreter, signal_number);
    const RunResult result = append.finish();
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(append.folder.read("MEDIA.LIB"), "lib");
    // The line follows the interpreter's own output, whose lines end CR LF.
    const std::string not_added = "*** TV.SYM not added to MEDIA.LIB: the command interpreter was ended by signal " +
                                  std::to_string(signal_number) + " (" + sigdescr_np(signal_number) + ") ***\n\r";
    // Searched in the raw output, with its LF CR, because output_lines() would join this line to
    // the interpreter's text before it.
    EXPECT_NE(result.output.find(not_added), std::string::npos) << result.output;
    const Lines lines = output_lines(result.output);
    // These four must follow one another directly, which is what std::search checks. Only TV
    // counts as failed: PIPE was listed as not found and was never among the symbols to add.
    const Lines report = {"", "We have added 0 symbols to library MEDIA.LIB.  ", "",
                          "*** Library maintenance failed: 1 symbols not added to MEDIA.LIB ***"};
    EXPECT_TRUE(std::search(lines.begin(), lines.end(), report.begin(), report.end()) != lines.end()) << result.output;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), kCompletion[3]), lines.end()) << result.output;
  }
}

// sympak ended by a signal while its interpreter appends passes the signal on, waits for the
// interpreter to cut the library back, and then ends by the same signal.
TEST(SympakShell, ASignalToSympakReachesItsInterpreterFirst) {
  // Only sympak gets the signal from the test, so an interpreter that has ended and a library cut
  // back show that it was passed on.
  for (const int signal_number : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(strsignal(signal_number));
    AppendUnderWay append;
    ASSERT_TRUE(append.start());
    kill(append.sympak.pid, signal_number);
    const RunResult result = append.finish();
    EXPECT_EQ(result.signal, signal_number);
    // Read as soon as sympak has ended, without waiting, so the library must have been cut back
    // before that.
    EXPECT_EQ(append.folder.read("MEDIA.LIB"), "lib") << "as sympak ended";
    errno = 0;
    // Signal 0 sends nothing and only asks whether the process exists; ESRCH says it does not. An
    // ended child nobody has waited for still exists, so this also shows that it was collected.
    EXPECT_TRUE(kill(append.interpreter, 0) != 0 && errno == ESRCH) << "the interpreter still runs";
  }
}

// COPY reads these as separators or switches: a name holding one would change the command.
TEST(SympakNames, NamesThatCopyWouldSplitAreLeftOut) {
  // Each character is tried on the command line and, except for the blank, in a library text file.
  // If COPY split NEW+TV, it would come upon NEW and TV.SYM, so both exist and are checked for
  // changes.
  for (const char c : {' ', '\t', '+', ',', ';', '=', '/'}) {
    const std::string odd = std::string("NEW") + c + "TV";
    SCOPED_TRACE("name " + testing::PrintToString(odd));
    auto prepare = [&](Sympak& sympak) {
      sympak.symbols({{"MEDIA.LIB", "lib"}, {"RADIO.SYM", "radio"}, {"TV.SYM", "tv"}, {"NEW.SYM", "new"}});
      // A host file of the very name, so the name is left out for what it holds, not as missing;
      // with '/', NEW is the folder that holds it.
      if (c == '/') std::filesystem::create_directory(sympak.folder.path() / "NEW");
      // Not made for '/', where NEW is already the folder that the next line writes into.
      if (c != '/') sympak.folder.write("NEW", "new");
      sympak.folder.write(odd + ".SYM", "odd");
    };
    // A name split by COPY could make one of these files the target and overwrite it, so their
    // bytes are compared and not just their presence.
    auto untouched = [&](Sympak& sympak) {
      EXPECT_EQ(sympak.folder.read("TV.SYM"), "tv");
      EXPECT_EQ(sympak.folder.read("NEW.SYM"), "new");
      if (c != '/') {
        EXPECT_EQ(sympak.folder.read("NEW"), "new");
      }
    };
    // The line as shown: a TAB is the glyph of its code-page-437 cell.
    auto not_found = [&](const Lines& lines) {
      // Compares only the two ends of the line, because the character between NEW and TV may be
      // shown differently from how it was typed.
      return std::count_if(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("*** NEW") && line.ends_with("TV.SYM not found ***");
      });
    };
    {
      Sympak sympak;
      prepare(sympak);
      // The quotes keep the name one argument even with a blank or TAB in it. The symbol before it
      // is still added, so the library becomes "libradio".
      const Lines lines = output_lines(sympak.run({"MEDIA", "radio", "\"" + odd + "\""}, " ").output);
      EXPECT_EQ(sympak.folder.read("MEDIA.LIB"), "libradio");
      untouched(sympak);
      EXPECT_EQ(not_found(lines), 1);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "We have added 1 symbols to library MEDIA.LIB.  "), lines.end());
    }
    if (c == ' ') continue;  // a blank separates the names of a library text file
    Sympak sympak;
    prepare(sympak);
    // The odd name stands between two good ones, so TV must still be read after it. Format 2
    // rebuilds the library, so the old "lib" is gone and "radiotv" is left.
    sympak.folder.write("MEDIA.TXT", "RADIO " + odd + " TV\n");
    const Lines lines = output_lines(sympak.run({"MEDIA"}, " ").output);
    EXPECT_EQ(sympak.folder.read("MEDIA.LIB"), "radiotv");
    untouched(sympak);
    EXPECT_EQ(not_found(lines), 2) << "once in each pass";
    EXPECT_NE(std::find(lines.begin(), lines.end(), "We will build library MEDIA.LIB with 2 symbols."), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "We have built library MEDIA.LIB with 2 symbols.  "), lines.end());
  }
}

TEST(SympakNames, ALibraryNameThatCopyWouldSplitChangesNothing) {
  // With a symbol after it the name goes through Format 1, alone through Format 2; both must
  // refuse it.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"A+B", "TV"}, {"A=B"}, {"\"A,B\"", "TV"}}) {
    SCOPED_TRACE(arguments[0]);
    Sympak sympak;
    // The quotes are part of the argument but not of the name: substr(1, 3) takes A,B out of
    // "A,B", which fits because the names here are three characters long.
    const std::string library = arguments[0].front() == '"' ? arguments[0].substr(1, 3) : arguments[0];
    // B.LIB is what a split name would reach, and the text file lets Format 2 get as far as it
    // can, so that the refusal is due to the name and not to a missing file.
    sympak.symbols({{"TV.SYM", "tv"}, {library + ".LIB", "lib"}, {"B.LIB", "b"}, {library + ".TXT", "TV\n"}});
    const Lines before = sympak.folder.names();
    const Lines lines = output_lines(sympak.run(arguments, " ").output);
    EXPECT_EQ(sympak.folder.names(), before);
    EXPECT_EQ(sympak.folder.read(library + ".LIB"), "lib");
    const Lines block = {"\a ", "We cannot process your SYMPAK command.",
                         "The library name " + library + " cannot be used in a COPY command.",
                         "DOS file names hold no blank, TAB, '+', ',', ';', '=' or '/'.", " "};
    // The block has to appear in one piece; the heading before it differs between the formats and
    // is left out of the comparison.
    EXPECT_TRUE(std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end())
        << testing::PrintToString(lines);
  }
}

}  // namespace
}  // namespace program_testing
