// Signals sent from outside to a program that has the terminal raw (traxim on curses,
// sympak waiting for a key): every signal that ends a program by default leaves the
// terminal as found and ends it with that signal's status; a stop leaves the terminal as
// found while stopped and the program's own modes come back when the shell continues it.
#include <gtest/gtest.h>
#include <signal.h>

#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

using namespace std::chrono_literals;
using e2e::ProgramExit;
using e2e::TmuxSession;

struct RawProgram {
  const char* name;
  const char* path;
  const char* waiting;                                     // shown once it waits for a key with the terminal raw
  std::optional<ProgramExit> (*quit)(const TmuxSession&);  // ends it with status 0
};

void PrintTo(const RawProgram& program, std::ostream* out) { *out << program.name; }

const RawProgram kPrograms[] = {
    {"traxim", TRAXIM_PATH, "Convert DIAGRIX to PCX or PCX to DIAGRIX",
     [](const TmuxSession& session) { return e2e::quit_traxim(session, e2e::TraximExit::quit_menu); }},
    {"sympak", SYMPAK_PATH, "Press any key to continue, ESC to quit.",
     [](const TmuxSession& session) {
       session.send_key("Escape");
       return session.wait_for_exit();
     }},
};

struct SignalCase {
  std::string name;
  int number;
};

void PrintTo(const SignalCase& signal, std::ostream* out) {
  *out << "SIG" << signal.name << " (" << signal.number << ")";
}

// signal(7): the default action of each of these ends the program (Term or Core).
std::vector<SignalCase> fatal_signals() {
  return {{"HUP", SIGHUP},   {"INT", SIGINT},   {"QUIT", SIGQUIT},     {"ILL", SIGILL},           {"TRAP", SIGTRAP},
          {"ABRT", SIGABRT}, {"BUS", SIGBUS},   {"FPE", SIGFPE},       {"USR1", SIGUSR1},         {"SEGV", SIGSEGV},
          {"USR2", SIGUSR2}, {"PIPE", SIGPIPE}, {"ALRM", SIGALRM},     {"TERM", SIGTERM},         {"STKFLT", SIGSTKFLT},
          {"XCPU", SIGXCPU}, {"XFSZ", SIGXFSZ}, {"VTALRM", SIGVTALRM}, {"PROF", SIGPROF},         {"POLL", SIGPOLL},
          {"PWR", SIGPWR},   {"SYS", SIGSYS},   {"RTMIN", SIGRTMIN},   {"RTMIN_5", SIGRTMIN + 5}, {"RTMAX", SIGRTMAX}};
}

// The words of `stty -a`, without the bracket the pane's report closes with.
std::vector<std::string> mode_words(const std::string& modes) {
  std::vector<std::string> words;
  std::istringstream stream(modes);
  for (std::string word; stream >> word;) {
    if (word != "]") words.push_back(word);
  }
  return words;
}

// The modes a pane's terminal has before any program changes them.
const std::vector<std::string>& modes_as_found() {
  static const std::vector<std::string> modes = [] {
    TmuxSession session({"true"});
    const auto ended = session.wait_for_exit();
    return ended ? mode_words(ended->terminal_modes) : std::vector<std::string>{};
  }();
  return modes;
}

bool wait_for_raw(const TmuxSession& session) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  do {
    if (session.terminal_modes().find(" -icanon ") != std::string::npos) return true;
    std::this_thread::sleep_for(20ms);
  } while (std::chrono::steady_clock::now() < deadline);
  return false;
}

void expect_terminal_as_found(const TmuxSession& session, const std::string& modes) {
  ASSERT_FALSE(modes_as_found().empty());
  EXPECT_EQ(mode_words(modes), modes_as_found()) << modes;
  EXPECT_EQ(session.pane_format("#{alternate_on}"), "0") << "still on the alternate screen";
  EXPECT_EQ(session.pane_format("#{cursor_flag}"), "1") << "cursor left hidden";
}

// No core files from the signals whose default dumps one.
std::vector<std::string> without_core_dumps(const char* path) {
  return {"/bin/sh", "-c", "ulimit -c 0; exec \"$0\"", path};
}

class FatalSignal : public testing::TestWithParam<std::tuple<RawProgram, SignalCase>> {};

TEST_P(FatalSignal, LeavesTheTerminalAsFoundAndEndsWithTheSignalsStatus) {
  const auto& [program, signal] = GetParam();
  TmuxSession session(without_core_dumps(program.path));
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for(program.waiting)) << session.capture();
  ASSERT_TRUE(wait_for_raw(session)) << session.terminal_modes();
  const pid_t pid = session.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, signal.number), 0);
  const auto ended = session.wait_for_exit();
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 128 + signal.number);
  expect_terminal_as_found(session, ended->terminal_modes);
}

std::string signal_test_name(const testing::TestParamInfo<FatalSignal::ParamType>& test) {
  return std::string(std::get<0>(test.param).name) + "_" + std::get<1>(test.param).name;
}

INSTANTIATE_TEST_SUITE_P(Signals, FatalSignal,
                         testing::Combine(testing::ValuesIn(kPrograms), testing::ValuesIn(fatal_signals())),
                         signal_test_name);

class StopSignal : public testing::TestWithParam<RawProgram> {};

// bash with job control runs the program in a process group of its own, as an interactive
// shell does, so that SIGTSTP stops it; the shell's `read` ends only at a cooked Enter.
TEST_P(StopSignal, TerminalAsFoundWhileStoppedAndRawAgainAfterFg) {
  const RawProgram& program = GetParam();
  TmuxSession session({"bash", "-c", "set -m; \"$0\"; echo \"[stopped $?]\"; read -r _; fg", program.path});
  ASSERT_TRUE(session.started());
  ASSERT_TRUE(session.wait_for(program.waiting)) << session.capture();
  ASSERT_TRUE(wait_for_raw(session)) << session.terminal_modes();
  const pid_t pid = session.program_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGTSTP), 0);
  ASSERT_TRUE(session.wait_for("[stopped 148]")) << session.capture();
  expect_terminal_as_found(session, session.terminal_modes());

  session.send_key("Enter");
  ASSERT_TRUE(wait_for_raw(session)) << session.capture();
  ASSERT_TRUE(session.wait_for(program.waiting)) << session.capture();
  const auto ended = program.quit(session);
  ASSERT_TRUE(ended) << session.capture();
  EXPECT_EQ(ended->status, 0);
  expect_terminal_as_found(session, ended->terminal_modes);
}

std::string program_test_name(const testing::TestParamInfo<RawProgram>& test) { return test.param.name; }

INSTANTIATE_TEST_SUITE_P(Programs, StopSignal, testing::ValuesIn(kPrograms), program_test_name);

}  // namespace
