// The shell completions as each shell runs them: every file loads, and the words offered for a
// command line are those of the program's own command line (dgxconv's made from it, traxim's and
// sympak's kept beside their --help), files filtered by what the program reads.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "required_tools.h"

namespace {

namespace fs = std::filesystem;

struct CommandResult {
  std::string output;
  int status = -1;
};

CommandResult shell(const std::string& command) {
  CommandResult result;
  FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) result.output.append(buffer, got);
  const int status = ::pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

std::string quoted(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

bool have(const char* program) { return shell(std::string("command -v ") + program + " >/dev/null").status == 0; }

enum class Shell { bash, zsh, fish };
const char* name_of(Shell which) { return which == Shell::bash ? "bash" : which == Shell::zsh ? "zsh" : "fish"; }

// Where each shell's completion of a program is: dgxconv's as the build made it, the others'
// as kept in the sources.
fs::path completion_file(Shell which, const std::string& program) {
  const fs::path folder = program == "dgxconv" ? fs::path(DGXCONV_COMPLETIONS_DIR) : fs::path(COMPLETIONS_SOURCE_DIR);
  switch (which) {
    case Shell::bash: return folder / "bash" / program;
    case Shell::zsh: return folder / "zsh" / ("_" + program);
    case Shell::fish: return folder / "fish" / (program + ".fish");
  }
  return {};
}

// The words a shell offers for line (its last word the one being completed, "" for a new
// one), in folder, sorted; a folder's trailing '/' and zsh's quoting of blanks dropped.
std::set<std::string> offered(Shell which, const std::string& program, const std::string& line,
                              const fs::path& folder) {
  const std::string file = completion_file(which, program).string();
  std::string command = "cd " + quoted(folder.string()) + " && ";
  if (which == Shell::bash) {
    std::vector<std::string> words;
    std::istringstream split(line);
    for (std::string word; split >> word;) words.push_back(word);
    if (line.ends_with(" ")) words.push_back("");
    command += "bash " + quoted(COMPLETIONS_TEST_DIR "/bash_capture.bash") + " " + quoted(file) + " _" + program;
    for (const std::string& word : words) command += " " + quoted(word);
  } else if (which == Shell::zsh) {
    command += "zsh -f " + quoted(COMPLETIONS_TEST_DIR "/zsh_capture.zsh") + " " +
               quoted(fs::path(file).parent_path().string()) + " . " + quoted(line);
  } else {
    command += "fish -N -c " + quoted("source " + file + "; complete -C " + quoted(line)) + " | cut -f1";
  }
  std::set<std::string> words;
  std::istringstream lines(shell(command).output);
  for (std::string word; std::getline(lines, word);) {
    if (word.empty()) continue;
    if (word.size() > 1 && word.back() == '/') word.pop_back();
    words.insert(std::regex_replace(word, std::regex("\\\\ "), " "));
  }
  return words;
}

// A folder of the files the programs read, and of some they do not.
class Completions : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder_ = fs::temp_directory_path() / ("completions-" + std::to_string(::getpid()));
    fs::create_directories(folder_ / "sub folder");
    for (const char* name : {"a.pcx", "B.PCX", "c.dgx", "d e.Dgx", "f.PNG", "notes.txt", "MEDIA.LIB", "news.lib",
                             "MEDIA.TXT", "TV.SYM", "radio.Sym"})
      std::ofstream(folder_ / name) << "x";
  }
  static void TearDownTestSuite() { fs::remove_all(folder_); }
  void SetUp() override {
    REQUIRE_TOOL(have("zsh"), "zsh");
    REQUIRE_TOOL(have("fish"), "fish");
  }
  static inline fs::path folder_;
};

constexpr Shell kShells[] = {Shell::bash, Shell::zsh, Shell::fish};

TEST_F(Completions, EveryFileLoadsInItsShell) {
  for (const char* program : {"dgxconv", "traxim", "sympak"}) {
    for (Shell shell_kind : kShells) {
      const fs::path file = completion_file(shell_kind, program);
      ASSERT_TRUE(fs::is_regular_file(file)) << file;
      const CommandResult check = shell(std::string(name_of(shell_kind)) + " -n " + quoted(file.string()));
      EXPECT_EQ(check.status, 0) << file << ": " << check.output;
      EXPECT_EQ(check.output, "") << file;
    }
  }
}

using Words = std::set<std::string>;

TEST_F(Completions, DgxconvOffersItsSubcommandsOptionsValuesAndInputsOfEachKind) {
  const struct {
    const char* line;
    Words words;
  } cases[] = {
      {"dgxconv to-p", {"to-pcx", "to-png"}},
      {"dgxconv to-png --neg", {"--negative"}},
      {"dgxconv to-pcx --ty", {"--type"}},
      {"dgxconv to-pcx --type ", {"bw640", "color320"}},
      {"dgxconv to-dgx ", {"a.pcx", "B.PCX", "sub folder"}},
      {"dgxconv to-png ", {"c.dgx", "d e.Dgx", "sub folder"}},
      {"dgxconv from-png ", {"f.PNG", "sub folder"}},
      {"dgxconv info ", {"a.pcx", "B.PCX", "c.dgx", "d e.Dgx", "f.PNG", "sub folder"}},
      {"dgxconv to-pcx -d ", {"sub folder"}},
      // A flag takes no value: the inputs come after it.
      {"dgxconv to-png -r ", {"c.dgx", "d e.Dgx", "sub folder"}},
      {"dgxconv to-pcx --json -q ", {"c.dgx", "d e.Dgx", "sub folder"}},
      {"dgxconv to-dgx --normal ", {"a.pcx", "B.PCX", "sub folder"}},
      {"dgxconv info -r ", {"a.pcx", "B.PCX", "c.dgx", "d e.Dgx", "f.PNG", "sub folder"}},
  };
  for (Shell shell_kind : kShells) {
    for (const auto& c : cases) {
      EXPECT_EQ(offered(shell_kind, "dgxconv", c.line, folder_), c.words) << name_of(shell_kind) << ": " << c.line;
    }
  }
}

// The options --help lists for a command, as "-o" and "--output".
Words help_options(const std::string& program, const std::string& command) {
  const std::string help = shell(quoted(program) + " " + command + " --help").output;
  const std::string options =
      help.substr(help.find("Options:"), help.find("\n\n", help.find("Options:")) - help.find("Options:"));
  Words words;
  const std::regex option(R"((^|[\s,])(--?[a-z][a-z0-9-]*))");
  for (std::sregex_iterator it(options.begin(), options.end(), option), end; it != end; ++it) words.insert((*it)[2]);
  return words;
}

TEST_F(Completions, DgxconvOffersEveryOptionOfEachHelpAndNoOther) {
  for (const char* command : {"", "to-pcx", "to-dgx", "to-png", "from-png", "info", "show"}) {
    const Words help = help_options(DGXCONV_PATH, command);
    ASSERT_FALSE(help.empty()) << command;
    for (Shell shell_kind : kShells) {
      EXPECT_EQ(offered(shell_kind, "dgxconv", std::string("dgxconv ") + command + (*command ? " -" : "-"), folder_),
                help)
          << name_of(shell_kind) << ": " << command;
    }
  }
}

// traxim and sympak take --help and --version alone, as their first argument: the completions
// offer those, each of which the program takes; sympak's names are its files' without extensions.
TEST_F(Completions, TraximAndSympakOfferWhatTheyTake) {
  const std::string traxim_help = shell(quoted(TRAXIM_PATH) + " --help").output;
  ASSERT_TRUE(traxim_help.starts_with("Usage: traxim [--help | --version]\n")) << traxim_help;
  for (const char* program_path : {TRAXIM_PATH, SYMPAK_PATH}) {
    const std::string program = fs::path(program_path).filename().string();
    for (const char* option : {"--help", "--version"}) {
      const CommandResult run = shell(quoted(program_path) + " " + option + " </dev/null");
      EXPECT_EQ(run.status, 0) << program << " " << option << ": " << run.output;
      EXPECT_TRUE(run.output.starts_with(std::string(option) == "--help" ? "Usage: " + program : program + " "))
          << run.output;
    }
    for (Shell shell_kind : kShells) {
      EXPECT_EQ(offered(shell_kind, program, program + " -", folder_), (Words{"--help", "--version"}))
          << name_of(shell_kind) << ": " << program;
    }
  }
  for (Shell shell_kind : kShells) {
    EXPECT_EQ(offered(shell_kind, "sympak", "sympak ", folder_), (Words{"MEDIA", "news"})) << name_of(shell_kind);
    EXPECT_EQ(offered(shell_kind, "sympak", "sympak MEDIA r", folder_), (Words{"radio"})) << name_of(shell_kind);
    EXPECT_EQ(offered(shell_kind, "sympak", "sympak MEDIA ", folder_), (Words{"TV", "radio"})) << name_of(shell_kind);
  }
}

}  // namespace
