// The Debian package as a user gets it: unpacked with dpkg -x into a temporary root, its
// programs run from there, its man pages read the way man reads them, its control fields
// checked against what the programs link, and lintian's verdict.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "program_run.h"
#include "required_tools.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::shell_quote;

const std::vector<std::string> kPrograms = {"dgxconv", "dosshell", "sympak", "traxim"};

struct CommandResult {
  std::string output;  // standard output and standard error together
  int status = -1;
};

CommandResult shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got = 0;
  while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string file_bytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << file.rdbuf();
  return bytes.str();
}

bool tool_present(const std::string& name) { return shell("command -v " + name + " >/dev/null").status == 0; }

// The one package that the package_builds test left in PACKAGE_DIR.
fs::path built_package() {
  std::vector<fs::path> found;
  std::error_code ignored;
  for (const auto& entry : fs::directory_iterator(PACKAGE_DIR, ignored)) {
    if (entry.path().extension() == ".deb") found.push_back(entry.path());
  }
  return found.size() == 1 ? found.front() : fs::path();
}

// A fresh root for each test suite, the package unpacked into it and removed with it.
class InstalledPackage : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    package_ = built_package();
    std::string pattern = (fs::temp_directory_path() / "debXXXXXX").string();
    if (package_.empty() || ::mkdtemp(pattern.data()) == nullptr) return;
    root_ = pattern;
    unpacked_ = shell("dpkg -x " + shell_quote(package_.string()) + " " + shell_quote(root_.string())).status == 0;
  }
  static void TearDownTestSuite() {
    std::error_code ignored;
    if (!root_.empty()) fs::remove_all(root_, ignored);
  }
  void SetUp() override {
    ASSERT_FALSE(package_.empty()) << "no single .deb in " << PACKAGE_DIR;
    ASSERT_TRUE(unpacked_) << "dpkg -x failed on " << package_;
  }

  static fs::path program(const std::string& name) { return root_ / "usr/bin" / name; }
  static fs::path examples() { return root_ / "usr/share/doc/traxim/examples"; }
  static fs::path man_page(const std::string& name) { return root_ / "usr/share/man/man1" / (name + ".1.gz"); }
  static std::string field(const std::string& name) {
    std::string value = shell("dpkg-deb --field " + shell_quote(package_.string()) + " " + name).output;
    while (!value.empty() && value.back() == '\n') value.pop_back();
    return value;
  }

  static inline fs::path package_;
  static inline fs::path root_;
  static inline bool unpacked_ = false;
};

TEST_F(InstalledPackage, HoldsTheProgramsTheirManPagesCompletionsAndTheSamplesOnly) {
  std::vector<std::string> expected;
  for (const std::string& name : kPrograms) {
    expected.push_back("usr/bin/" + name);
    expected.push_back("usr/share/man/man1/" + name + ".1.gz");
  }
  // Where bash-completion, zsh and fish look for the completions of installed programs.
  for (const char* name : {"dgxconv", "sympak", "traxim"}) {
    expected.push_back(std::string("usr/share/bash-completion/completions/") + name);
    expected.push_back(std::string("usr/share/zsh/vendor-completions/_") + name);
    expected.push_back(std::string("usr/share/fish/vendor_completions.d/") + name + ".fish");
  }
  expected.push_back("usr/libexec/traxim/dgxconv-show");  // what dgxconv show runs
  expected.push_back("usr/share/doc/traxim/changelog.gz");
  expected.push_back("usr/share/doc/traxim/copyright");
  for (const char* sample : {"FULLPAGE", "LETTERS", "PLAN", "SMALL"}) {
    for (const char* extension : {".DGX", ".PCX"}) {
      expected.push_back(std::string("usr/share/doc/traxim/examples/") + sample + extension);
    }
  }
  std::sort(expected.begin(), expected.end());

  std::vector<std::string> held;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (!entry.is_directory()) held.push_back(fs::relative(entry.path(), root_).string());
  }
  std::sort(held.begin(), held.end());
  EXPECT_EQ(held, expected);
}

TEST_F(InstalledPackage, IsNamedAndVersionedAsTheProject) {
  EXPECT_EQ(field("Package"), "traxim");
  EXPECT_EQ(field("Version"), TRAXIM_VERSION);
}

// The Debian package that installed a file. With /usr merged, the loader may name a library
// under /lib that its package installed under /usr/lib.
std::string package_owning(const std::string& path) {
  std::error_code ignored;
  for (const std::string& candidate : {path, "/usr" + path, fs::canonical(path, ignored).string()}) {
    const CommandResult found = shell("dpkg-query --search " + shell_quote(candidate));
    if (found.status == 0) return found.output.substr(0, found.output.find_first_of(":,"));
  }
  return "no package";
}

const std::regex kPackageName(R"((?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+))");

void add_packages(const std::string& depends_field, std::set<std::string>& packages, std::vector<std::string>& added) {
  for (std::sregex_iterator it(depends_field.begin(), depends_field.end(), kPackageName), end; it != end; ++it) {
    if (packages.insert((*it)[1]).second) added.push_back((*it)[1]);
  }
}

// The packages installed with these: their own dependencies, and theirs, as dpkg knows them.
std::set<std::string> with_their_dependencies(std::set<std::string> packages) {
  std::vector<std::string> pending(packages.begin(), packages.end());
  while (!pending.empty()) {
    const std::string name = pending.back();
    pending.pop_back();
    const CommandResult fields =
        shell("dpkg-query --show --showformat='${Pre-Depends},${Depends}' " + shell_quote(name));
    if (fields.status == 0) add_packages(fields.output, packages, pending);
  }
  return packages;
}

// Every shared library a program loads comes from a package the package depends on, or
// one that such a package brings in (libchafa0 brings glib and what glib needs).
TEST_F(InstalledPackage, DependsOnThePackageOfEveryLibraryTheProgramsLink) {
  std::set<std::string> depends;
  std::vector<std::string> listed;
  const std::string field_text = field("Depends");
  add_packages(field_text, depends, listed);
  ASSERT_FALSE(depends.empty()) << "Depends: " << field_text;
  depends = with_their_dependencies(depends);

  const std::regex library(R"(=>\s*(/\S+))");
  std::vector<fs::path> binaries = {root_ / "usr/libexec/traxim/dgxconv-show"};
  for (const std::string& name : kPrograms) binaries.push_back(program(name));
  for (const fs::path& binary : binaries) {
    const std::string name = binary.filename().string();
    const std::string linked = shell("ldd " + shell_quote(binary.string())).output;
    for (std::sregex_iterator it(linked.begin(), linked.end(), library), end; it != end; ++it) {
      const std::string path = (*it)[1];
      const std::string owner = package_owning(path);
      EXPECT_EQ(depends.count(owner), 1u)
          << name << " links " << path << " of " << owner << "; Depends: " << field_text;
    }
  }
}

TEST_F(InstalledPackage, EveryProgramTellsItsVersion) {
  const std::string version = TRAXIM_VERSION;
  const struct {
    std::string program, expected;
  } cases[] = {
      {"traxim", "traxim " + version + "\n"},
      {"sympak", "sympak 1.0 (traxim " + version + ")\n"},
      {"dosshell", "dosshell 1.0 (traxim " + version + ")\n"},
      {"dgxconv", "dgxconv " + version + "\n"},
  };
  for (const auto& run : cases) {
    const CommandResult result = shell(shell_quote(program(run.program).string()) + " --version </dev/null");
    EXPECT_EQ(result.status, 0) << run.program << ": " << result.output;
    EXPECT_EQ(result.output, run.expected) << run.program;
  }
}

TEST_F(InstalledPackage, DgxconvConvertsABundledSampleToItsBundledImage) {
  program_testing::TemporaryFolder folder;
  const fs::path output = folder.path() / "PLAN.PCX";
  const CommandResult result =
      shell(shell_quote(program("dgxconv").string()) + " to-pcx -o " + shell_quote(output.string()) + " " +
            shell_quote((examples() / "PLAN.DGX").string()));
  ASSERT_EQ(result.status, 0) << result.output;
  EXPECT_EQ(file_bytes(output), file_bytes(examples() / "PLAN.PCX"));
}

// dgxconv show runs the dgxconv-show the package put in its libexec folder.
TEST_F(InstalledPackage, DgxconvShowsABundledSampleInTheTerminal) {
  e2e::TmuxSession session(
      {program("dgxconv").string(), "show", "SMALL.DGX"},
      e2e::TmuxOptions{.environment = {"TRAXIM_GRAPHICS=symbols"}, .working_directory = examples().string()});
  ASSERT_TRUE(session.started());
  const auto ended = session.wait_for_exit(5s);
  ASSERT_TRUE(ended.has_value()) << session.capture();
  EXPECT_EQ(ended->status, 0) << session.capture();
  EXPECT_NE(session.capture().find("\nSMALL.DGX\n"), std::string::npos) << session.capture();
}

// sympak starts the dosshell beside it when COMSPEC is unset, and the one COMSPEC names as a
// DOS path otherwise: here on a drive mapped to the unpacked programs, so the path does not
// depend on where the temporary root is.
TEST_F(InstalledPackage, SympakBuildsALibraryThroughTheInstalledDosshell) {
  const struct {
    const char* how;
    std::vector<std::string> arguments;
    std::map<std::string, std::optional<std::string>> environment;
  } cases[] = {
      {"Format 1, COMSPEC unset", {"MEDIA", "TV", "RADIO", "NEWS"}, {{"COMSPEC", std::nullopt}}},
      {"Format 2, COMSPEC on drive P:",
       {"MEDIA"},
       {{"COMSPEC", "P:\\DOSSHELL"}, {"DOS_DRIVES", "P=" + (root_ / "usr/bin").string()}}},
  };
  for (const auto& run : cases) {
    program_testing::TemporaryFolder folder;
    folder.write("TV.SYM", "tv-bytes;");
    folder.write("RADIO.SYM", "radio-bytes;");
    folder.write("NEWS.SYM", std::string("news\0bytes\r\n\x1A", 13));
    folder.write("MEDIA.TXT", "* the MEDIA library\nTV RADIO\nNEWS\n*END\n");
    const program_testing::RunResult result =
        program_testing::run_program(program("sympak").string(), folder.path(),
                                     {.arguments = run.arguments, .input = " ", .environment = run.environment});
    EXPECT_EQ(result.status, 0) << run.how << "\n" << result.output << result.errors;
    EXPECT_EQ(folder.read("MEDIA.LIB"), "tv-bytes;radio-bytes;" + std::string("news\0bytes\r\n\x1A", 13))
        << run.how << "\n"
        << result.output << result.errors;
    EXPECT_NE(result.output.find("Library maintenance completed"), std::string::npos) << run.how << "\n"
                                                                                      << result.output;
  }
}

// Through the menus with the input not viewed: PLAN.DGX to the PCX image proposed, with the
// start settings, which are dgxconv's defaults that made the bundled PLAN.PCX.
TEST_F(InstalledPackage, TraximConvertsABundledSampleToItsBundledImage) {
  program_testing::TemporaryFolder folder;
  fs::copy_file(examples() / "PLAN.DGX", folder.path() / "PLAN.DGX");
  e2e::TmuxSession session({program("traxim").string()}, e2e::TmuxOptions{.working_directory = folder.path().string()});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for(" T R A X I M   1.2 ")) << session.capture();
  session.send_text("m6");
  ASSERT_TRUE(session.wait_for("No Files Viewed   ")) << session.capture();
  session.send_text("c1");
  ASSERT_TRUE(session.wait_for("Enter DIAGRIX file name:")) << session.capture();
  // One key at a time: the PC's keyboard buffer holds 15 keys, as a person types them.
  for (const char* key : {"BSpace", "BSpace", "BSpace", "P", "L", "A", "N", ".", "D", "G", "X", "Enter"}) {
    session.send_key(key);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(session.wait_for("Do you want to")) << session.capture();
  session.send_text("y");
  ASSERT_TRUE(session.wait_for("PLAN.PCX")) << session.capture();
  session.send_key("Enter");
  ASSERT_TRUE(session.wait_for("Is this correct?")) << session.capture();
  session.send_text("y");
  ASSERT_TRUE(session.wait_for("28 - Conversion successfully completed")) << session.capture();
  std::this_thread::sleep_for(150ms);  // a key sent before the box waits is dropped with the ones typed ahead
  session.send_key("Space");
  ASSERT_TRUE(session.wait_for(" Convert DIAGRIX to PCX or PCX to DIAGRIX")) << session.capture();
  const auto ended = e2e::quit_traxim(session, e2e::TraximExit::quit_menu);
  ASSERT_TRUE(ended.has_value()) << session.capture();
  EXPECT_EQ(ended->status, 0) << session.capture();
  EXPECT_EQ(folder.read("PLAN.PCX"), file_bytes(examples() / "PLAN.PCX"));
}

// What man shows: no warning from groff nor from mandoc's lint, and a NAME line that whatis
// and apropos can index.
TEST_F(InstalledPackage, ManPagesRenderWithoutWarnings) {
  const bool mandoc = testing_support::required_tool(tool_present("mandoc"), "mandoc");
  for (const std::string& name : kPrograms) {
    const std::string page = shell_quote(man_page(name).string());
    const CommandResult groff = shell("zcat " + page + " | groff -man -Tutf8 -ww -z");
    EXPECT_EQ(groff.status, 0) << name;
    EXPECT_EQ(groff.output, "") << name;
    if (mandoc) {
      EXPECT_EQ(shell("zcat " + page + " | mandoc -Tlint -W warning").output, "") << name;
    }
    const CommandResult whatis = shell("lexgrog " + page);
    EXPECT_EQ(whatis.status, 0) << name << ": " << whatis.output;
    EXPECT_NE(whatis.output.find("\"" + name + " - "), std::string::npos) << name << ": " << whatis.output;
    const CommandResult shown = shell("MANWIDTH=80 man -l " + page + " >/dev/null");
    EXPECT_EQ(shown.status, 0) << name << ": " << shown.output;
  }
}

// The page as plain text: roff's minus signs as '-', font changes dropped.
std::string page_text(const fs::path& page) {
  std::string text = shell("zcat " + shell_quote(page.string())).output;
  text = std::regex_replace(text, std::regex(R"(\\f[BIRP])"), "");
  text = std::regex_replace(text, std::regex(R"(\\-)"), "-");
  return text;
}

// The options and subcommands of a program's --help, and of each subcommand's.
std::set<std::string> help_words(const fs::path& program) {
  std::set<std::string> words;
  std::vector<std::string> helps = {shell(shell_quote(program.string()) + " --help").output};
  const std::string top = helps.front();
  const size_t subcommands = top.find("Subcommands:");
  if (subcommands != std::string::npos) {
    const std::string section = top.substr(subcommands);
    const std::regex subcommand(R"(\n  ([a-z][a-z-]*) )");
    for (std::sregex_iterator it(section.begin(), section.end(), subcommand), end; it != end; ++it) {
      words.insert((*it)[1]);
      helps.push_back(shell(shell_quote(program.string()) + " " + std::string((*it)[1]) + " --help").output);
    }
  }
  const std::regex option(R"((^|[\s\[,|])(--?[a-z][a-z0-9-]*))");
  for (const std::string& help : helps) {
    for (std::sregex_iterator it(help.begin(), help.end(), option), end; it != end; ++it) words.insert((*it)[2]);
  }
  return words;
}

TEST_F(InstalledPackage, ManPagesNameEveryOptionAndSubcommandOfTheHelp) {
  for (const std::string& name : kPrograms) {
    const std::string text = page_text(man_page(name));
    for (const std::string& word : help_words(program(name))) {
      const std::regex whole("(^|[^-a-z])" + word + "($|[^-a-z])");
      EXPECT_TRUE(std::regex_search(text, whole)) << name << "(1) does not name " << word;
    }
  }
}

// Errors and warnings: the info tags left (hardening flags the build does not set, the
// .comment section a plain strip keeps) do not make the package wrong.
TEST_F(InstalledPackage, LintianFindsNothingToMend) {
  REQUIRE_TOOL(tool_present("lintian"), "lintian");
  const CommandResult result = shell("lintian --fail-on error,warning " + shell_quote(package_.string()));
  // Root is warned against, not refused: CI runs as root.
  const std::string report = std::regex_replace(result.output, std::regex(".*running with root privileges.*\n?"), "");
  EXPECT_EQ(result.status, 0) << report;
  EXPECT_EQ(report, "") << "lintian has more to say";
}

}  // namespace
