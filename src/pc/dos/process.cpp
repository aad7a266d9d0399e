#include "pc/dos/process.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "host_base/fatal_signals.h"
#include "pc/dos/errors.h"
#include "pc/dos/far_strings.h"
#include "pc/dos/functions.h"
#include "pc/dos/host_names.h"
#include "pc/dos/services.h"
#include "pc/dos/state.h"

namespace pc::dos {

namespace {

constexpr uint16_t kEnvironmentStringMax = 4096;

// A DOS program name as the host file to run, through the drives' case-insensitive lookup.
uint16_t resolve_program(Machine& machine, std::string_view dos_path, std::string& host_path) {
  if (dos_path.empty()) return error::kFileNotFound;
  const ResolvedPath resolved = machine.dos().drives.resolve(dos_path);
  if (resolved.error != 0) return resolved.error;
  if (!resolved.exists) return error::kFileNotFound;
  if (resolved.entry.attributes & kAttributeDirectory) return error::kAccessDenied;
  host_path = resolved.host_path;
  return 0;
}

// A host file as DOS names it on drive C: (the host root), aliases included; empty when a
// folder on the way cannot be listed.
std::string dos_path_of_host(const std::string& host_path) {
  if (host_path.empty()) return {};
  std::error_code failure;
  const std::filesystem::path absolute = std::filesystem::weakly_canonical(host_path, failure);
  if (failure) return {};
  std::string dos_path = "C:";
  std::filesystem::path folder = "/";
  for (const auto& component : absolute.relative_path()) {
    std::vector<FolderEntry> entries;
    if (list_folder(folder.string(), entries) != 0) return {};
    auto match = std::find_if(entries.begin(), entries.end(),
                              [&](const FolderEntry& entry) { return entry.host_name == component.string(); });
    if (match == entries.end()) return {};
    dos_path += '\\' + match->dos_name;
    folder /= component;
  }
  return dos_path;
}

// The host files a child gets as its standard streams: those behind DOS handles 0 to 2;
// -1 (NUL or closed) becomes the host's null device in the child.
std::array<int, 3> standard_host_fds(Machine& machine) {
  std::array<int, 3> fds{};
  for (uint16_t handle = 0; handle < 3; ++handle) fds[handle] = machine.dos().files.host_descriptor(handle);
  return fds;
}

bool has_variable(const std::vector<std::string>& environment, std::string_view name) {
  return std::any_of(environment.begin(), environment.end(), [&](const std::string& entry) {
    return entry.size() > name.size() && entry[name.size()] == '=' &&
           equal_without_case(entry.substr(0, name.size()), name);
  });
}

// The tail a parameter block points at: a length byte, then text up to a CR. The length byte
// cannot describe a long tail, so the CR decides; a tail with no CR in its segment falls back
// to the length byte.
std::string read_tail(Machine& machine, uint16_t segment, uint16_t offset) {
  std::string text;
  for (uint32_t i = 1; i < 0x10000u - offset; ++i) {
    const uint8_t c = machine.read_byte(segment, uint16_t(offset + i));
    if (c == '\r') return text;
    text.push_back(char(c));
  }
  text.resize(std::min<size_t>(text.size(), machine.read_byte(segment, offset)));
  return text;
}

std::vector<std::string> read_environment(Machine& machine, uint16_t segment) {
  std::vector<std::string> strings;
  uint32_t offset = 0;
  while (offset < kEnvironmentBytes) {
    std::string entry = read_far_string(machine, segment, uint16_t(offset), kEnvironmentBytes - offset);
    if (entry.empty()) break;
    offset += uint32_t(entry.size()) + 1;
    strings.push_back(std::move(entry));
  }
  return strings;
}

struct ChildResult {
  uint16_t error = 0;        // DOS error of a failed load
  uint16_t return_code = 0;  // termination type << 8 | code
};

uint16_t load_error(int host_errno) {
  switch (host_errno) {
    case ENOEXEC: return 11;  // invalid format
    case ENOMEM:
    case E2BIG: return error::kInsufficientMemory;
    default: return error::from_errno(host_errno);
  }
}

// Signals of a fault in the program itself: they cannot wait in a mask.
bool is_fault(int number) {
  return number == SIGSEGV || number == SIGBUS || number == SIGILL || number == SIGFPE || number == SIGTRAP ||
         number == SIGSYS;
}

bool ignored(int number) {
  struct sigaction found {};
  return sigaction(number, nullptr, &found) == 0 && (found.sa_flags & SA_SIGINFO) == 0 && found.sa_handler == SIG_IGN;
}

// For the time a child runs, the signals that would end the program are held in its mask and
// taken as they come: each passed on to the child, which ends first (dosshell then puts back
// the library it was appending to), and the program ends by the first after it. Ctrl-C and
// Ctrl-\ are the child's alone, as under DOS: taken and dropped here, while the terminal gives
// them to the child itself. A signal ignored stays ignored, and one the program holds stays
// held for it. No action is changed on the way, so the child starts with the program's own,
// which exec turns into the defaults wherever the program catches; the one exception is a
// SIGCHLD that would have the child reaped before it is waited for.
class ChildSignals {
 public:
  ChildSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (int number : host::fatal_signals()) {
      if (!is_fault(number)) sigaddset(&held, number);
    }
    sigaddset(&held, SIGCHLD);
    sigprocmask(SIG_BLOCK, &held, &mask_);
    sigemptyset(&taken_);
    for (int number : host::fatal_signals()) {
      if (!is_fault(number) && !sigismember(&mask_, number)) sigaddset(&taken_, number);
    }
    sigaddset(&taken_, SIGCHLD);
    if (sigaction(SIGCHLD, nullptr, &child_end_) == 0 && reaps_unwaited(child_end_)) {
      struct sigaction waited {};
      waited.sa_handler = SIG_DFL;
      sigemptyset(&waited.sa_mask);
      child_end_changed_ = sigaction(SIGCHLD, &waited, nullptr) == 0;
    }
  }
  ~ChildSignals() { put_back(); }
  ChildSignals(const ChildSignals&) = delete;
  ChildSignals& operator=(const ChildSignals&) = delete;

  // In the child, before it becomes the program: the mask and the SIGCHLD action it would
  // have had without us. Until exec, a handler of the program acts as the default would
  // (FatalSignalCatcher's handlers run only in the process that installed them).
  void for_the_child() const {
    if (child_end_changed_) sigaction(SIGCHLD, &child_end_, nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }

  // Passes on each signal that comes until the child has ended, and returns with the child
  // not yet reaped, so that its id cannot be another's while signals are sent to it.
  void pass_on_until_end(pid_t pid) {
    for (;;) {
      siginfo_t info{};
      const int number = sigwaitinfo(&taken_, &info);
      if (number == SIGCHLD && has_ended(pid)) break;
      if (number < 0 && errno != EINTR) {  // cannot wait here: only for the end, as a last resort
        wait_for_end(pid);
        break;
      }
      if (number > 0 && number != SIGCHLD) pass_on(number, pid);
    }
    take_leftovers();
  }

  // After the child: the program's own mask again, and the end by a signal that came.
  void end_if_caught() {
    const int number = passed_;
    if (number != 0) {
      std::fflush(nullptr);  // while a broken pipe's SIGPIPE still waits
      raise(number);         // waits in the mask for the program's own action, which may put the terminal back
    }
    put_back();
    if (number != 0) host::end_by_signal(number);
  }

 private:
  static bool reaps_unwaited(const struct sigaction& action) {
    return (action.sa_flags & SA_NOCLDWAIT) != 0 ||
           ((action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_IGN);
  }

  static bool has_ended(pid_t pid) {
    siginfo_t info{};
    int result = 0;
    do result = waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    while (result < 0 && errno == EINTR);
    return result < 0 || info.si_pid == pid;
  }

  static void wait_for_end(pid_t pid) {
    siginfo_t info{};
    while (waitid(P_PID, id_t(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
  }

  void pass_on(int number, pid_t pid) {
    if (number == SIGINT || number == SIGQUIT || ignored(number)) return;
    if (passed_ == 0) passed_ = number;
    kill(pid, number);
  }

  // What came once the child had ended: Ctrl-C and Ctrl-\ were still the child's, the end
  // of the child is known, and any other signal is the program's to end by.
  void take_leftovers() {
    sigset_t pending;
    if (sigpending(&pending) != 0) return;
    bool any = false;
    for (int number = 1; number < NSIG && !any; ++number) {
      any = sigismember(&taken_, number) == 1 && sigismember(&pending, number) == 1;
    }
    const timespec now{};
    while (any) {
      const int number = sigtimedwait(&taken_, nullptr, &now);
      if (number < 0) break;
      if (number == SIGCHLD || number == SIGINT || number == SIGQUIT || ignored(number)) continue;
      if (passed_ == 0) passed_ = number;
    }
  }

  void put_back() {
    if (put_back_) return;
    put_back_ = true;
    if (child_end_changed_) sigaction(SIGCHLD, &child_end_, nullptr);
    sigprocmask(SIG_SETMASK, &mask_, nullptr);
  }

  sigset_t mask_{};   // the program's own
  sigset_t taken_{};  // held here, for the time the child runs
  struct sigaction child_end_ {};
  bool child_end_changed_ = false;
  int passed_ = 0;
  bool put_back_ = false;
};

// The child's end as 4Dh gives it: an exit is type 0 with its code; an end by a signal is
// type 1 (DOS's end by Ctrl-C or Break: ended from outside, not by its own call) with the
// host's signal number in place of a code.
uint16_t return_code_of(int status) {
  if (WIFSIGNALED(status)) return uint16_t(kEndedBySignal << 8 | (WTERMSIG(status) & 0xFF));
  return uint16_t(kEndedByExit << 8 | (WEXITSTATUS(status) & 0xFF));
}

// Runs a host program directly: no shell sees its name or its arguments. The child's
// standard handles are the host files behind DOS handles 0 to 2, so a redirection made
// with dup2 reaches it. Load failures travel back through a close-on-exec pipe.
ChildResult run_child(const std::string& host_path, const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::array<int, 3>& standard_fds) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
  envp.push_back(nullptr);

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return {error::kInsufficientMemory, 0};
  std::fflush(nullptr);
  ChildSignals signals;
  const pid_t pid = fork();
  if (pid == 0) {
    signals.for_the_child();
    // Move the sources out of the way first, so that one dup2 cannot close another's source.
    std::array<int, 3> sources{};
    for (int i = 0; i < 3; ++i) {
      sources[i] =
          standard_fds[i] < 0 ? open("/dev/null", O_RDWR | O_CLOEXEC) : fcntl(standard_fds[i], F_DUPFD_CLOEXEC, 10);
    }
    for (int i = 0; i < 3; ++i) {
      if (sources[i] >= 0) dup2(sources[i], i);
    }
    execve(host_path.c_str(), argv.data(), envp.data());
    const int failure = errno;
    [[maybe_unused]] ssize_t written = write(report[1], &failure, sizeof failure);
    _exit(127);
  }
  close(report[1]);
  ChildResult result;
  if (pid < 0) {
    result.error = error::kInsufficientMemory;
  } else {
    signals.pass_on_until_end(pid);
    // The child has ended, so its end of the pipe is closed: the read cannot wait.
    int failure = 0;
    ssize_t got = 0;
    do got = read(report[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (got == sizeof failure) {
      result.error = load_error(failure);
    } else {
      result.return_code = return_code_of(status);
    }
  }
  close(report[0]);
  signals.end_if_caught();
  return result;
}

// int 0x21 AH=4Bh AL=00h: load and execute DS:DX with the parameter block at ES:BX
// (environment segment, far tail, two FCBs that a host program has no use for).
void exec_program(Machine& machine, Cpu& cpu) {
  if (cpu.al() != function::kLoadAndExecute) return fail(cpu, error::kInvalidFunction);
  ProcessState& process = machine.dos().process;
  process.ensure_loaded();
  const std::string dos_path = read_far_path(machine, cpu.ds, cpu.dx);
  std::string host_path;
  if (const uint16_t code = resolve_program(machine, dos_path, host_path)) return fail(cpu, code);

  uint16_t environment_segment = machine.read_word(cpu.es, cpu.bx);
  if (environment_segment == 0) environment_segment = kEnvironmentSegment;
  const uint16_t tail_offset = machine.read_word(cpu.es, uint16_t(cpu.bx + 2));
  const uint16_t tail_segment = machine.read_word(cpu.es, uint16_t(cpu.bx + 4));

  std::vector<std::string> arguments{host_path};
  for (std::string& word : tail_arguments(read_tail(machine, tail_segment, tail_offset)))
    arguments.push_back(std::move(word));
  const ChildResult result =
      run_child(host_path, arguments, read_environment(machine, environment_segment), standard_host_fds(machine));
  if (result.error != 0) return fail(cpu, result.error);
  process.child_return_code = result.return_code;
  succeed(cpu);
}

// int 0x21 AH=4Dh: the last child's return code, AH its termination type (0 an exit, 1 an
// end by a signal, whose number AL holds); DOS hands it out once.
void child_return_code(Machine& machine, Cpu& cpu) {
  ProcessState& process = machine.dos().process;
  cpu.ax = process.child_return_code;
  process.child_return_code = 0;
  succeed(cpu);
}

// int 0x21 AH=4Ch: terminate with the return code in AL. DOS closes every handle first, so
// outputs still open are completed, not left as hidden temporary files.
void terminate(Machine& machine, Cpu& cpu) {
  machine.dos().files.close_all();
  std::fflush(nullptr);
  std::exit(cpu.al());
}

// int 0x21 AH=62h (and the older 51h): the running program's prefix segment.
void get_prefix(Machine& machine, Cpu& cpu) {
  machine.dos().process.ensure_loaded();
  cpu.bx = kPspSegment;
  succeed(cpu);
}

}  // namespace

std::string bundled_shell_host_path(const MachineConfig& config) {
  if (config.program_dir.empty()) return {};
  return (std::filesystem::path(config.program_dir) / std::string(kShellProgramName)).string();
}

std::vector<std::string> tail_arguments(std::string_view tail) {
  std::vector<std::string> words;
  size_t position = 0;
  while (position < tail.size()) {
    while (position < tail.size() && (tail[position] == ' ' || tail[position] == '\t')) ++position;
    const size_t start = position;
    while (position < tail.size() && tail[position] != ' ' && tail[position] != '\t') ++position;
    if (position > start) words.emplace_back(tail.substr(start, position - start));
  }
  return words;
}

ProcessState::ProcessState(const MachineConfig& config, Machine& machine) : config_(config), machine_(&machine) {}

void ProcessState::ensure_loaded() {
  if (loaded_) return;
  loaded_ = true;
  write_environment();
  write_prefix();
}

void ProcessState::set_command_tail(std::string_view tail) {
  tail_.assign(tail.substr(0, kPspTailEnd - kPspTailOffset - 1));
  if (loaded_) write_prefix();
}

void ProcessState::write_environment() {
  environment_.clear();
  // COMSPEC first, as DOS sets it, when the host gives none: the interpreter beside us.
  if (!has_variable(config_.environment, "COMSPEC")) {
    const std::string shell = dos_path_of_host(bundled_shell_host_path(config_));
    if (!shell.empty()) environment_.push_back("COMSPEC=" + shell);
  }
  uint32_t used = 0;
  for (const std::string& entry : environment_) used += uint32_t(entry.size()) + 1;
  for (const std::string& entry : config_.environment) {
    if (entry.empty() || entry.size() > kEnvironmentStringMax) continue;
    if (used + entry.size() + 2 > kEnvironmentBytes) continue;  // what does not fit is left out
    environment_.push_back(entry);
    used += uint32_t(entry.size()) + 1;
  }
  uint32_t offset = 0;
  for (const std::string& entry : environment_) {
    for (char c : entry) machine_->write_byte(kEnvironmentSegment, uint16_t(offset++), uint8_t(c));
    machine_->write_byte(kEnvironmentSegment, uint16_t(offset++), 0);
  }
  machine_->write_byte(kEnvironmentSegment, uint16_t(offset), 0);
}

void ProcessState::write_prefix() {
  machine_->write_byte(kPspSegment, 0, 0xCD);  // INT 20h, where every prefix begins
  machine_->write_byte(kPspSegment, 1, 0x20);
  machine_->write_word(kPspSegment, kPspEnvironmentOffset, kEnvironmentSegment);
  machine_->write_byte(kPspSegment, kPspTailLengthOffset, uint8_t(std::min<size_t>(tail_.size(), 127)));
  uint16_t offset = kPspTailOffset;
  for (char c : tail_) machine_->write_byte(kPspSegment, offset++, uint8_t(c));
  machine_->write_byte(kPspSegment, offset, '\r');
}

void add_process_services(FunctionTable& table) {
  table[function::kExec] = exec_program;
  table[function::kTerminate] = terminate;
  table[function::kChildReturnCode] = child_return_code;
  table[function::kOldProgramPrefix] = get_prefix;
  table[function::kProgramPrefix] = get_prefix;
}

}  // namespace pc::dos
