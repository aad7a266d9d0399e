// dgxconv over archives: folder trees mirrored whatever -j, the progress line on a terminal and
// what is left of it, the summary, and --json for scripts.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "dgxconv/report.h"
#include "dgxconv/tree.h"
#include "dgxconv_fixture.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using dgxconv_testing::DgxconvTest;
using dgxconv_testing::ProgramRun;

// A summary's time varies from run to run: ", 0.98 s" reads ", T s".
std::string times_masked(const std::string& lines) {
  return std::regex_replace(lines, std::regex(", [0-9]+\\.[0-9]{2} s\n"), ", T s\n");
}

TEST(TreeWalk, FilesComeInPathOrderWithoutHiddenOnesOrLinkedFolders) {
  const fs::path root = fs::temp_directory_path() / ("tree-walk-" + std::to_string(::getpid()));
  fs::create_directories(root / "a" / "deep");
  fs::create_directories(root / ".hidden-folder");
  for (const char* name :
       {"a/b.dgx", "a/.hidden.dgx", "a/deep/e.Dgx", "a-c.dgx", "B.DGX", "c.txt", ".hidden-folder/x.dgx"})
    std::ofstream(root / name) << "x";
  fs::create_symlink("a", root / "link-to-a");         // a folder: never followed
  fs::create_symlink(".", root / "a" / "loop");        // nor a loop
  fs::create_symlink("a/b.dgx", root / "linked.dgx");  // a file: taken
  std::vector<std::string> found;
  dgxconv::walk_tree(
      root.string(), [](std::string_view name) { return dgxconv::has_extension(name, ".DGX"); },
      [&](const dgxconv::TreeEntry& entry) { found.push_back(entry.relative + (entry.error ? " error" : "")); });
  fs::remove_all(root);
  // Folder by folder: "a/b.dgx" comes before "a-c.dgx", where whole paths as bytes would not.
  EXPECT_EQ(found, (std::vector<std::string>{"B.DGX", "a/b.dgx", "a/deep/e.Dgx", "a-c.dgx", "linked.dgx"}));
}

TEST(TreeWalk, ExtensionsAreToldWithoutCase) {
  const std::pair<const char*, bool> cases[] = {
      {"plan.dgx", true}, {"PLAN.DGX", true},  {"Plan.DgX", true}, {"plan.dgx.bak", false},
      {"dgx", false},     {"plan.pcx", false}, {"plandgx", false},
  };
  for (const auto& [name, taken] : cases) EXPECT_EQ(dgxconv::has_extension(name, ".DGX"), taken) << name;
}

TEST(RunReport, NumbersAndTimesAsPeopleReadThem) {
  const std::pair<uint64_t, const char*> numbers[] = {
      {0, "0"}, {999, "999"}, {1000, "1,000"}, {9988, "9,988"}, {1234567, "1,234,567"}};
  for (const auto& [number, text] : numbers) EXPECT_EQ(dgxconv::grouped_number(number), text) << number;
  const std::pair<uint64_t, const char*> times[] = {{0, "0:00"}, {7, "0:07"}, {720, "12:00"}, {3723, "1:02:03"}};
  for (const auto& [seconds, text] : times) EXPECT_EQ(dgxconv::clock_time(seconds), text) << seconds;
}

// What a terminal shows of a line: its text without the colours.
std::string without_colours(const std::string& line) {
  return std::regex_replace(line, std::regex("\033\\[[0-9;]*m"), "");
}

TEST(RunReport, ProgressLinesFitTheTerminal) {
  struct Case {
    dgxconv::ProgressFigures figures;
    unsigned width;
    bool colours;
    const char* line;
  };
  const Case cases[] = {
      {{4211, 12, 10000, true, 0.4266},
       80,
       false,
       "[===========>               ] 4,211/10,000  12 failed  9,871 files/s  0:01 left"},
      // Still counting: no time left, the total so far.
      {{1000, 0, 5000, false, 0.5}, 80, false, "[=====>                      ] 1,000/5,000+  0 failed  2,000 files/s"},
      // The bar no wider than 30, however wide the terminal.
      {{10, 0, 20, true, 1.0}, 200, false, "[==============>             ] 10/20  0 failed  10 files/s  0:01 left"},
      // Too narrow for a bar: the figures, cut short of the last column.
      {{4211, 12, 10000, true, 0.4266}, 40, false, "4,211/10,000  12 failed  9,871 files/s "},
      {{0, 0, 3, true, 0.0}, 60, false, "[>                           ] 0/3  0 failed  0 files/s"},
      // Colours take no columns: the figures are cut by what shows, within the red or after it.
      {{6339, 22, 45000, true, 0.5}, 50, true, "6,339/45,000  \033[31m22 failed\033[0m  12,678 files/s  0:04 lef"},
      {{6339, 22, 45000, true, 0.5}, 20, true, "6,339/45,000  \033[31m22 fa\033[0m"},
      {{5, 1, 10, true, 1.0},
       80,
       true,
       "[\033[32m==============>\033[0m             ] 5/10  \033[31m1 failed\033[0m  5 files/s  0:01 left"},
      {{5, 0, 10, true, 1.0},
       80,
       true,
       "[\033[32m==============>\033[0m             ] 5/10  0 failed  5 files/s  0:01 left"},
  };
  for (const Case& c : cases) {
    const std::string line = dgxconv::progress_line(c.figures, c.width, c.colours);
    EXPECT_EQ(line, c.line) << c.width;
    EXPECT_LT(without_colours(line).size(), c.width) << line;
  }
}

TEST(RunReport, TheSummaryCountsFailuresByCode) {
  dgxconv::RunTally tally;
  auto failed = [](int code, const char* message) {
    dgxconv::InputOutcome outcome;
    outcome.failed = true;
    outcome.problem = {code, message, "", ""};
    return outcome;
  };
  for (int i = 0; i < 9988; ++i) tally.count({});
  dgxconv::InputOutcome warned;
  warned.warned = true;
  tally.count(warned);
  for (int i = 0; i < 8; ++i) tally.count(failed(21, "21 - Format error in DIAGRIX file"));
  tally.count(failed(0, "output is the input file"));
  for (int i = 0; i < 11; ++i) tally.count(failed(2, "2 - File not found"));
  EXPECT_EQ(tally.summary_lines(0.981), (std::vector<std::string>{
                                            "dgxconv: 9,989 converted (1 with warning 33), 20 failed, 0.98 s\n",
                                            "dgxconv:   11  2 - File not found\n",
                                            "dgxconv:    8  21 - Format error in DIAGRIX file\n",
                                            "dgxconv:    1  output is the input file\n",
                                        }));
}

// An archive of drawings in folders p0/y0/c0 to p9/y4/c3, ten in each, every folder with a
// plan.dgx of its own; one folder in twenty with a broken d4.dgx, the first with a plan.v2.dgx
// beside its plan.dgx (the same output), links that loop, a hidden folder and notes.
struct Archive {
  std::vector<std::string> good;  // relative paths, in path order
  std::string expected_errors;    // with outputs under OUT/
  static constexpr int kBrokenEvery = 20;
};

Archive make_archive(const fs::path& root, const std::string& good_drawing, const std::string& broken_drawing) {
  Archive archive;
  int folder_number = 0;
  size_t broken = 0;
  for (int p = 0; p < 10; ++p) {
    for (int y = 0; y < 5; ++y) {
      for (int c = 0; c < 4; ++c, ++folder_number) {
        const std::string folder = "p" + std::to_string(p) + "/y" + std::to_string(y) + "/c" + std::to_string(c);
        fs::create_directories(root / folder);
        std::vector<std::string> names;
        for (int d = 0; d < 9; ++d) names.push_back("d" + std::to_string(d) + ".dgx");
        names.push_back("plan.dgx");
        if (folder_number == 0) names.push_back("plan.v2.dgx");
        for (const std::string& name : names) {
          const std::string path = folder + "/" + name;
          const bool is_broken = name == "d4.dgx" && folder_number % Archive::kBrokenEvery == 0;
          fs::copy_file(is_broken ? broken_drawing : good_drawing, root / path);
          if (is_broken) {
            archive.expected_errors += "dgxconv: tree/" + path + ": 21 - Format error in DIAGRIX file\n";
            ++broken;
          } else if (name == "plan.v2.dgx") {
            archive.expected_errors += "dgxconv: tree/" + path + ": OUT/" + folder +
                                       "/PLAN.PCX is the output of tree/" + folder +
                                       "/plan.dgx already; not converted\n";
          } else {
            archive.good.push_back(path);
          }
        }
      }
    }
  }
  fs::create_symlink("..", root / "p0" / "loop");
  fs::create_symlink("../../..", root / "p3" / "y1" / "c2" / "up");
  fs::create_directories(root / ".cache");
  fs::copy_file(good_drawing, root / ".cache" / "old.dgx");
  std::ofstream(root / "p1" / "notes.txt") << "not a drawing";
  archive.expected_errors += "dgxconv: " + dgxconv::grouped_number(archive.good.size()) + " converted, " +
                             std::to_string(broken + 1) + " failed, T s\n" + "dgxconv:   " + std::to_string(broken) +
                             "  21 - Format error in DIAGRIX file\n" +
                             "dgxconv:    1  output is an earlier input's already; not converted\n";
  return archive;
}

// Every file below a folder by its relative path, and its bytes.
std::map<std::string, std::string> files_below(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    files[entry.path().lexically_relative(folder).string()] = bytes.str();
  }
  return files;
}

TEST_F(DgxconvTest, ATreeIsMirroredAlikeAtOneAndEightJobs) {
  const Archive archive =
      make_archive(folder_ / "tree", fixture("good/two-by-two.dgx"), fixture("bad/bad-record-byte.dgx"));
  ASSERT_EQ(archive.good.size(), 1990u);
  fs::create_directories(folder_ / "one");
  fs::create_directories(folder_ / "eight");
  const ProgramRun serial = run("to-pcx -r -j 1 -d one tree");
  const ProgramRun parallel = run("to-pcx -r -j 8 -d eight/ tree/");
  EXPECT_EQ(serial.status, 1);
  EXPECT_EQ(parallel.status, 1);
  EXPECT_EQ(times_masked(serial.errors), std::regex_replace(archive.expected_errors, std::regex("OUT/"), "one/"));
  EXPECT_EQ(times_masked(parallel.errors), std::regex_replace(archive.expected_errors, std::regex("OUT/"), "eight/"));
  std::map<std::string, std::string> expected;
  const std::string page = read("one/p0/y0/c0/D0.PCX");
  ASSERT_EQ(page.substr(0, 4), "\x0A\x03\x01\x01");
  for (const std::string& input : archive.good) {
    const std::string output =
        fs::path(input).parent_path() / dgxconv::output_name_for(input, dgxconv::Direction::to_pcx);
    expected[output] = page;
  }
  // Nothing below the loops, the hidden folder or the notes: exactly the mirrored outputs.
  EXPECT_TRUE(files_below(folder_ / "one") == expected);
  EXPECT_TRUE(files_below(folder_ / "eight") == expected);
}

TEST_F(DgxconvTest, WithoutAFolderForThemOutputsGoBesideTheirInputs) {
  fs::create_directories(folder_ / "tree" / "2020");
  fs::copy_file(sample("PLAN.DGX"), folder_ / "tree" / "2020" / "plan.dgx");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / "small.DGX");
  fs::copy_file(sample("PLAN.PCX"), folder_ / "tree" / "2020" / "scan.pcx");
  const ProgramRun result = run("to-png -r -q tree");
  EXPECT_EQ(result.status, 0) << result.errors;
  EXPECT_EQ(result.errors, "");
  EXPECT_EQ(all_files(), (std::vector<std::string>{"tree/2020/PLAN.PNG", "tree/2020/plan.dgx", "tree/2020/scan.pcx",
                                                   "tree/SMALL.PNG", "tree/small.DGX"}));
  // A file named beside a folder is converted as it always was, its output in the current folder.
  EXPECT_EQ(run("to-dgx -r -q tree tree/2020/scan.pcx").status, 0);
  EXPECT_TRUE(fs::exists(folder_ / "tree" / "2020" / "SCAN.DGX"));
  EXPECT_TRUE(fs::exists(folder_ / "SCAN.DGX"));
}

// A folder of the tree that cannot be read is told in its place; the rest is converted.
TEST_F(DgxconvTest, AFolderOfTheTreeThatCannotBeReadIsAFailure) {
  fs::create_directories(folder_ / "tree" / "a");
  fs::create_directories(folder_ / "tree" / "b");
  fs::create_directories(folder_ / "out");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / "a" / "one.dgx");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / "b" / "two.dgx");
  fs::create_directories(folder_ / "tree" / "a2");
  fs::permissions(folder_ / "tree" / "a2", fs::perms::none);
  testing_support::hand_to_unprivileged(folder_);
  const ProgramRun result = shell("\"$DGXCONV\" to-pcx -r -d out tree 2>&1 >/dev/null", true);
  ASSERT_NE(result.status, dgxconv_testing::kCannotBecomeUnprivileged) << "cannot become an unprivileged user";
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(times_masked(result.errors),
            "dgxconv: tree/a2: 5 - Access denied\n"
            "dgxconv: 2 converted, 1 failed, T s\n"
            "dgxconv:   1  5 - Access denied\n");
  EXPECT_TRUE(fs::exists(folder_ / "out" / "a" / "ONE.PCX"));
  EXPECT_TRUE(fs::exists(folder_ / "out" / "b" / "TWO.PCX"));
  fs::permissions(folder_ / "tree" / "a2", fs::perms::owner_all);
}

// An input that wrote nothing leaves its output's name to the next input of that output, which
// waits for its outcome: the same lines and files at any -j.
TEST_F(DgxconvTest, AnInputThatWroteNothingLeavesItsOutputToTheNext) {
  struct Case {
    const char* arguments;
    const char* errors;
    std::vector<std::string> made;
  };
  const Case cases[] = {
      // PLAN.v2.dgx, Plan.dgx and plan.dgx in byte order: the broken first, then the good two.
      {"to-pcx -r -q -d out t",
       "dgxconv: t/a/PLAN.v2.dgx: 13 - Invalid data\n"
       "dgxconv: t/a/plan.dgx: out/a/PLAN.PCX is the output of t/a/Plan.dgx already; not converted\n",
       {"out/a/PLAN.PCX"}},
      {"to-pcx -q -d out missing.dgx t/a/Plan.dgx t/a/plan.dgx",
       "dgxconv: missing.dgx: 2 - File not found\n"
       "dgxconv: t/a/plan.dgx: out/PLAN.PCX is the output of t/a/Plan.dgx already; not converted\n",
       {"out/PLAN.PCX"}},
  };
  fs::create_directories(folder_ / "t" / "a");
  std::ofstream(folder_ / "t" / "a" / "PLAN.v2.dgx") << "junk";
  fs::copy_file(sample("PLAN.DGX"), folder_ / "t" / "a" / "Plan.dgx");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "t" / "a" / "plan.dgx");
  const std::string plan = converted("to-pcx", sample("PLAN.DGX"));
  for (const Case& c : cases) {
    for (const char* jobs : {" -j 1", " -j 8"}) {
      SCOPED_TRACE(c.arguments + std::string(jobs));
      fs::remove_all(folder_ / "out");
      fs::create_directories(folder_ / "out");
      std::vector<std::string> expected = all_files();
      const ProgramRun result = run(c.arguments + std::string(jobs));
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.errors, c.errors);
      expected.insert(expected.end(), c.made.begin(), c.made.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(all_files(), expected);
      EXPECT_TRUE(read(c.made.back()) == plan) << c.made.back();
    }
  }
}

// Several folders under one -d folder are each mirrored below their own name, as cp -r copies
// several sources; files named go straight into it, and two folders of one name still clash.
TEST_F(DgxconvTest, SeveralFoldersUnderOneOutputFolderKeepTheirNames) {
  for (const char* folder : {"2019/a", "2020/a", "old/2019/a"}) {
    fs::create_directories(folder_ / folder);
    fs::copy_file(sample("SMALL.DGX"), folder_ / folder / "plan.dgx");
  }
  fs::copy_file(sample("SMALL.DGX"), folder_ / "loose.dgx");
  fs::create_directories(folder_ / "png");
  const ProgramRun result = run("to-png -r -q -d png 2019 2020/ loose.dgx old/2019");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.errors,
            "dgxconv: old/2019/a/plan.dgx: png/2019/a/PLAN.PNG is the output of 2019/a/plan.dgx already; not "
            "converted\n");
  std::vector<std::string> made;
  for (const auto& [name, bytes] : files_below(folder_ / "png")) made.push_back(name);
  EXPECT_EQ(made, (std::vector<std::string>{"2019/a/PLAN.PNG", "2020/a/PLAN.PNG", "LOOSE.PNG"}));
  // A folder given as "." is known by its real name; one alone goes straight under -d.
  fs::create_directories(folder_ / "dot");
  EXPECT_EQ(shell("cd 2020 && \"$DGXCONV\" to-png -r -q -d ../dot . ../2019 2>&1").errors, "");
  EXPECT_TRUE(fs::exists(folder_ / "dot" / "2020" / "a" / "PLAN.PNG"));
  EXPECT_TRUE(fs::exists(folder_ / "dot" / "2019" / "a" / "PLAN.PNG"));
  EXPECT_EQ(run("to-png -r -q -d 2019 2020").errors, "");
  EXPECT_TRUE(fs::exists(folder_ / "2019" / "a" / "PLAN.PNG"));
}

// Outputs written into a -d folder inside the tree are no inputs of a later run.
TEST_F(DgxconvTest, TheOutputFolderIsLeftOutOfTheWalk) {
  fs::create_directories(folder_ / "t" / "out");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "t" / "a.dgx");
  fs::copy_file(sample("SMALL.PCX"), folder_ / "t" / "b.pcx");
  EXPECT_EQ(run("to-dgx -r -q -d t/out t").errors, "");
  EXPECT_EQ(run("to-pcx -r -q -d t/out t").errors, "");
  EXPECT_EQ(all_files(), (std::vector<std::string>{"t/a.dgx", "t/b.pcx", "t/out/A.PCX", "t/out/B.DGX"}));
}

// A tree with no input of the kind is said, so a wrong subcommand shows, but it is no failure.
TEST_F(DgxconvTest, ATreeWithoutInputsOfTheKindIsToldButNoFailure) {
  fs::create_directories(folder_ / "drawings");
  fs::create_directories(folder_ / "empty");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "drawings" / "a.dgx");
  const std::pair<const char*, const char*> cases[] = {
      {"to-dgx -r -q drawings", "dgxconv: no PCX images (.PCX) found in drawings\n"},
      {"from-png -r -q drawings empty",
       "dgxconv: no PNG images (.PNG) found in drawings\ndgxconv: no PNG images (.PNG) found in empty\n"},
      {"to-png -r empty", "dgxconv: no drawings (.DGX) found in empty\ndgxconv: 0 converted, 0 failed, T s\n"},
      {"to-png -r -q empty drawings", "dgxconv: no drawings (.DGX) found in empty\n"},
      {"info -r empty", "dgxconv: no files found in empty\n"},
  };
  for (const auto& [arguments, errors] : cases) {
    const ProgramRun result = run(arguments);
    EXPECT_EQ(result.status, 0) << arguments;
    EXPECT_EQ(times_masked(result.errors), errors) << arguments;
  }
}

// Under a low descriptor limit a tree's run has the lines and outputs of one job at every limit
// that lets one run: fewer jobs, the walk's descriptor counted, or the walk first where a job
// and the walk do not fit side by side.
TEST_F(DgxconvTest, ATreeRunFitsALowDescriptorLimit) {
  if (dgxconv_testing::kSanitized) GTEST_SKIP() << "the sanitizers' run-time needs free descriptors of its own";
  const Archive archive =
      make_archive(folder_ / "tree", fixture("good/two-by-two.dgx"), fixture("bad/bad-record-byte.dgx"));
  fs::create_directories(folder_ / "one");
  const ProgramRun serial = run("to-pcx -r -j 1 -d one tree");
  const std::map<std::string, std::string> expected = files_below(folder_ / "one");
  for (int limit : {6, 7, 10, 13}) {
    SCOPED_TRACE("ulimit -n " + std::to_string(limit));
    const std::string folder = "limit" + std::to_string(limit);
    fs::create_directories(folder_ / folder);
    // No redirection after the limit: the shell would need a descriptor above it to save one.
    const ProgramRun limited =
        shell("ulimit -n " + std::to_string(limit) + " && \"$DGXCONV\" to-pcx -r -j 8 -d " + folder + " tree");
    EXPECT_EQ(limited.status, 1);
    EXPECT_EQ(times_masked(limited.errors),
              std::regex_replace(times_masked(serial.errors), std::regex("one/"), folder + "/"));
    EXPECT_TRUE(files_below(folder_ / folder) == expected);
  }
}

TEST_F(DgxconvTest, InfoOverATreeTakesFilesByContentOrName) {
  fs::create_directories(folder_ / "tree" / "sub");
  fs::create_directories(folder_ / "tree" / ".git");
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "tree" / "sub" / "two.dgx");
  fs::copy_file(sample("SMALL.PCX"), folder_ / "tree" / "renamed.bin");        // by its content
  fs::copy_file(fixture("bad/not-pcx.pcx"), folder_ / "tree" / "broken.PCX");  // by its name
  fs::copy_file(fixture("good/two-by-two.dgx"), folder_ / "tree" / ".git" / "x.dgx");
  std::ofstream(folder_ / "tree" / "notes.txt") << "no image at all";
  const ProgramRun result = shell("\"$DGXCONV\" info -r tree 2>&1");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(
      result.errors,
      "tree/broken.PCX: unknown; 24 - Format error in PCX file\n"
      "tree/renamed.bin: PCX, 40x25 cells, 320x200 pixels, 2 bits per pixel, resolution 320x200, 240 drawn cells\n"
      "tree/sub/two.dgx: drawing, 2x2 cells, 16x16 pixels, 1 bit per pixel, 2 drawn cells\n");
}

// Through a pipe, whatever the run lasts: the inputs' lines and the summary, or with --quiet the
// lines alone. A named pipe as the last input keeps the run going past the progress line's start.
TEST_F(DgxconvTest, ThroughAPipeOnlyTheLinesAndTheSummary) {
  fs::create_directories(folder_ / "tree");
  fs::create_directories(folder_ / "out");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / "a.dgx");
  fs::copy_file(fixture("bad/wrong-tag.dgx"), folder_ / "tree" / "b.dgx");
  ASSERT_EQ(::mkfifo((folder_ / "slow.dgx").c_str(), 0600), 0);
  const std::string slow = "{ (sleep 0.8; cat '" + sample("SMALL.DGX") + "' > slow.dgx) & } && ";
  const ProgramRun talkative =
      shell(slow + "\"$DGXCONV\" to-pcx -r -d out tree slow.dgx 2>&1 >/dev/null; status=$?; wait; exit $status");
  EXPECT_EQ(talkative.status, 1);
  EXPECT_EQ(times_masked(talkative.errors),
            "dgxconv: tree/b.dgx: 20 - Not a DIAGRIX file\n"
            "dgxconv: 2 converted, 1 failed, T s\n"
            "dgxconv:   1  20 - Not a DIAGRIX file\n");
  const ProgramRun quiet = shell(slow + "\"$DGXCONV\" to-pcx -r -q -d out tree slow.dgx 2>&1 >/dev/null; wait");
  EXPECT_EQ(quiet.errors, "dgxconv: tree/b.dgx: 20 - Not a DIAGRIX file\n");
  // One input, given or found, needs no summary of one line.
  EXPECT_EQ(run("to-pcx -o OUT.PCX tree/a.dgx").errors, "");
}

// What a terminal shows of its output, line by line: carriage returns, line feeds and
// erase-to-end-of-line applied, colours dropped.
std::vector<std::string> screen_of(const std::string& bytes) {
  std::vector<std::string> lines(1);
  size_t column = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (c == '\r') {
      column = 0;
    } else if (c == '\n') {
      lines.emplace_back();
      column = 0;
    } else if (c == '\033' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      size_t end = bytes.find_first_of("KmABCDHJ", i + 2);
      if (end == std::string::npos) break;
      if (bytes[end] == 'K') lines.back().resize(std::min(column, lines.back().size()));
      i = end;
    } else {
      std::string& line = lines.back();
      if (line.size() <= column) line.resize(column + 1, ' ');
      line[column++] = c;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// dgxconv with its standard error (and output) on a pseudo-terminal of 100 columns; the named
// pipe slow.dgx is given junk once the run has lasted a second, and the signal (if any) is sent
// once the progress line is drawn.
struct TerminalRun {
  std::string bytes;
  int status = -1;  // -1 when a signal ended it
  int signal = 0;   // the signal that ended it
  double seconds = 0;
};

TerminalRun run_on_a_terminal(const fs::path& folder, const std::vector<std::string>& arguments, bool no_color,
                              int signal_once_drawn = 0) {
  TerminalRun result;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 100;
  int master = -1;
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return result;
  if (child == 0) {
    if (::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setenv("TERM", "xterm", 1);
    if (no_color) {
      ::setenv("NO_COLOR", "1", 1);
    } else {
      ::unsetenv("NO_COLOR");
    }
    std::vector<char*> argv = {const_cast<char*>(DGXCONV_PATH)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    ::execv(DGXCONV_PATH, argv.data());
    ::_exit(127);
  }
  // Tried until the program reads the pipe, unless it is gone first.
  std::atomic<bool> gone{false};
  std::thread feeder([&] {
    std::this_thread::sleep_for(1s);
    for (; !gone; std::this_thread::sleep_for(20ms)) {
      const int pipe = ::open((folder / "slow.dgx").c_str(), O_WRONLY | O_NONBLOCK);
      if (pipe < 0) continue;
      (void)!::write(pipe, "junk", 4);
      ::close(pipe);
      break;
    }
  });
  pollfd entry{master, POLLIN, 0};
  for (char buffer[4096]; ::poll(&entry, 1, 5000) > 0;) {
    const ssize_t count = ::read(master, buffer, sizeof buffer);
    if (count <= 0) break;  // EIO: the program and its terminal are gone
    result.bytes.append(buffer, size_t(count));
    if (signal_once_drawn != 0 && result.bytes.find(" files/s") != std::string::npos) {
      ::kill(child, signal_once_drawn);
      signal_once_drawn = 0;
    }
  }
  gone = true;
  feeder.join();
  int status = 0;
  ::waitpid(child, &status, 0);
  ::close(master);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return result;
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST_F(DgxconvTest, OnATerminalAProgressLineShowsWhileTheRunLastsAndGoesAtItsEnd) {
  fs::create_directories(folder_ / "tree" / "sub");
  fs::create_directories(folder_ / "out");
  for (int i = 0; i < 30; ++i)
    fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / ("d" + std::to_string(i) + ".dgx"));
  fs::copy_file(fixture("bad/wrong-tag.dgx"), folder_ / "tree" / "sub" / "bad.dgx");
  for (bool no_color : {false, true}) {
    SCOPED_TRACE(no_color ? "NO_COLOR" : "colours");
    fs::remove(folder_ / "slow.dgx");
    ASSERT_EQ(::mkfifo((folder_ / "slow.dgx").c_str(), 0600), 0);
    const TerminalRun terminal =
        run_on_a_terminal(folder_, {"to-pcx", "-r", "-j", "2", "-d", "out", "tree", "slow.dgx"}, no_color);
    EXPECT_EQ(terminal.status, 1) << terminal.bytes;
    // Drawn while the named pipe held the run up, at most ten times a second.
    const size_t draws = occurrences(terminal.bytes, " files/s");
    EXPECT_GE(draws, 2u) << terminal.bytes;
    EXPECT_LE(double(draws), terminal.seconds * 10 + 1) << terminal.bytes;
    EXPECT_NE(terminal.bytes.find(no_color ? "] 31/32  1 failed  " : "] 31/32  \033[31m1 failed\033[0m  "),
              std::string::npos)
        << terminal.bytes;
    // The failure that came while it showed was written on a cleared line, above it.
    EXPECT_NE(terminal.bytes.find("\r\033[Kdgxconv: slow.dgx: 13 - Invalid data"), std::string::npos) << terminal.bytes;
    EXPECT_EQ(terminal.bytes.find("\033[3") != std::string::npos, !no_color) << terminal.bytes;
    std::vector<std::string> screen = screen_of(terminal.bytes);
    for (std::string& line : screen) line = times_masked(line + "\n");
    EXPECT_EQ(screen, (std::vector<std::string>{
                          "dgxconv: tree/sub/bad.dgx: 20 - Not a DIAGRIX file\n",
                          "dgxconv: slow.dgx: 13 - Invalid data\n",
                          "dgxconv: 30 converted, 2 failed, T s\n",
                          "dgxconv:   1  13 - Invalid data\n",
                          "dgxconv:   1  20 - Not a DIAGRIX file\n",
                      }));
  }
}

// A signal that ends the program takes the progress line off first, so the shell's "Terminated"
// starts a clean line; a stop (Ctrl-Z) takes it off too, and the next tick draws it again.
TEST_F(DgxconvTest, ASignalTakesTheProgressLineOff) {
  fs::create_directories(folder_ / "tree");
  fs::create_directories(folder_ / "out");
  for (int i = 0; i < 30; ++i)
    fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / ("d" + std::to_string(i) + ".dgx"));
  for (int number : {SIGTERM, SIGHUP, SIGINT, SIGTSTP}) {
    SCOPED_TRACE(strsignal(number));
    fs::remove(folder_ / "slow.dgx");
    ASSERT_EQ(::mkfifo((folder_ / "slow.dgx").c_str(), 0600), 0);
    const TerminalRun terminal =
        run_on_a_terminal(folder_, {"to-pcx", "-r", "-j", "2", "-d", "out", "tree", "slow.dgx"}, false, number);
    ASSERT_NE(terminal.bytes.find(" files/s"), std::string::npos) << terminal.bytes;
    if (number == SIGTSTP) {
      // The terminal here is no shell's, so the system does not stop the program: it goes on.
      EXPECT_EQ(terminal.status, 1) << terminal.bytes;
      EXPECT_NE(terminal.bytes.find("\r\033[K\r["), std::string::npos) << terminal.bytes;
    } else {
      EXPECT_EQ(terminal.signal, number) << terminal.bytes;
      const size_t taken_off = terminal.bytes.rfind("\r\033[K");
      EXPECT_TRUE(taken_off != std::string::npos && taken_off > terminal.bytes.rfind(" files/s")) << terminal.bytes;
    }
    for (const std::string& line : screen_of(terminal.bytes))
      EXPECT_EQ(line.find("files/s"), std::string::npos) << line;
  }
}

// Every line parses; names that are no UTF-8 come back byte for byte through surrogateescape;
// each failure's code is the one its line on standard error gives.
TEST_F(DgxconvTest, JsonResultsParseAndNameEveryFileAsItIs) {
  fs::create_directories(folder_ / "tree" / "r\xE9sum\xE9");
  fs::create_directories(folder_ / "out");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / "caf\xE9.dgx");
  fs::copy_file(sample("PLAN.DGX"), folder_ / "tree" / "r\xE9sum\xE9" / "\xFF\xFE.dgx");
  fs::copy_file(sample("PLAN.DGX"), folder_ / "tree" / "say \"hi\".dgx");
  fs::copy_file(fixture("bad/bad-record-byte.dgx"), folder_ / "tree" / "bad\xE9.dgx");
  fs::copy_file(fixture("bad/short-header.dgx"), folder_ / "tree" / "short.dgx");
  fs::copy_file(sample("SMALL.DGX"), folder_ / "tree" / "SHORT.x.dgx");  // SHORT.PNG is short.dgx's
  const ProgramRun result =
      shell("\"$DGXCONV\" to-png -r -q --json -d out tree > results.jsonl 2> errors.txt; echo $?");
  EXPECT_EQ(result.errors, "1\n");
  const ProgramRun check = shell(R"(/usr/bin/python3 - <<'EOF'
import json, os, re
objects = [json.loads(line) for line in open('results.jsonl', 'rb').read().decode('utf-8').splitlines()]
assert len(objects) == 6, objects
for o in objects:
    assert set(o) == {'input', 'output', 'status', 'warning', 'problem'}, o
    assert os.path.isfile(o['input'].encode('utf-8', 'surrogateescape')), o
    made = os.path.isfile(o['output'].encode('utf-8', 'surrogateescape'))
    assert made == (o['status'] == 'converted') or o['problem']['code'] is None, o
    assert (o['problem'] is None) == (o['status'] == 'converted'), o
codes = [o['problem']['code'] for o in objects if o['status'] == 'failed']
lines = open('errors.txt', 'rb').read().decode('utf-8').splitlines()
told = [int(m.group(1)) if m else None for m in (re.search(r': (\d+) - ', line) for line in lines)]
assert codes == told, (codes, told)
print('inputs', ' '.join(repr(o['input'].encode('utf-8', 'surrogateescape')) for o in objects))
EOF)");
  EXPECT_EQ(check.status, 0) << check.errors;
  EXPECT_EQ(
      check.errors,
      "inputs b'tree/SHORT.x.dgx' b'tree/bad\\xe9.dgx' b'tree/caf\\xe9.dgx' b'tree/r\\xe9sum\\xe9/\\xff\\xfe.dgx' "
      "b'tree/say \"hi\".dgx' b'tree/short.dgx'\n");
  const std::string json = read("results.jsonl");
  EXPECT_NE(
      json.find("{\"input\":\"tree/bad\\udce9.dgx\",\"output\":\"out/BAD\\udce9.PNG\",\"status\":\"failed\","
                "\"warning\":null,\"problem\":{\"code\":21,\"message\":\"21 - Format error in DIAGRIX file\"}}\n"),
      std::string::npos)
      << json;
  EXPECT_NE(
      json.find("{\"input\":\"tree/short.dgx\",\"output\":\"out/SHORT.PNG\",\"status\":\"failed\",\"warning\":null,"
                "\"problem\":{\"code\":null,\"message\":\"output is an earlier input's already; not "
                "converted\",\"other_input\":\"tree/SHORT.x.dgx\"}}\n"),
      std::string::npos)
      << json;
}

TEST_F(DgxconvTest, JsonResultsTellTheWarning) {
  const ProgramRun result =
      shell("\"$DGXCONV\" from-png --json -o OUT.DGX '" + fixture("good/taller-than-96-rows.png") + "' 2>/dev/null");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.errors,
            "{\"input\":\"" + fixture("good/taller-than-96-rows.png") +
                "\",\"output\":\"OUT.DGX\",\"status\":\"converted\",\"warning\":{\"code\":33,\"message\":"
                "\"33 - Truncating length for DIAGRIX\"},\"problem\":null}\n");
}

// Each help ends with two or three examples, each a command of dgxconv's and a line on it.
TEST_F(DgxconvTest, EveryHelpEndsWithExamples) {
  for (const char* command : {"", "to-pcx ", "to-dgx ", "to-png ", "from-png ", "info ", "show "}) {
    const std::string help = shell(std::string("\"$DGXCONV\" ") + command + "--help").errors;
    const size_t examples = help.rfind("\nExamples:\n");
    ASSERT_NE(examples, std::string::npos) << command << help;
    std::istringstream lines(help.substr(examples + 11));
    size_t count = 0;
    for (std::string line, about; std::getline(lines, line);) {
      ASSERT_TRUE(std::getline(lines, about)) << command << line;
      EXPECT_NE(line.find("dgxconv "), std::string::npos) << command << line;
      EXPECT_TRUE(line.starts_with("  ") && about.starts_with("      ")) << command << line << "\n" << about;
      ++count;
    }
    EXPECT_TRUE(count == 2 || count == 3) << command << help;
  }
}

}  // namespace
