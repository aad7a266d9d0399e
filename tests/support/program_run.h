// Runs a built program in a temporary folder with bytes on its standard input, as a script
// would, and keeps what it wrote and its exit status.
#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace program_testing {

struct RunResult {
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
  int status = -1;     // exit status, or -1 when it did not exit normally
  int signal = 0;      // the signal that ended it; 0 when it exited
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::string input;  // standard input (a pipe, closed after these bytes)
  // Variables to set ("" value is set empty); nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> environment = {{"COMSPEC", std::nullopt}};
};

RunResult run_program(const std::string& program, const std::filesystem::path& folder, const RunOptions& options);

// Polls the condition every few milliseconds until it holds; false when the time is up.
bool wait_until(const std::function<bool()>& condition, std::chrono::seconds limit = std::chrono::seconds(20));

// A program started in the folder that runs on while the test acts on it; its input (which
// must fit a pipe's buffer) is all there and closed, its output goes to an unnamed file.
struct StartedProgram {
  pid_t pid = -1;
  int output_fd = -1;  // standard output and error together
};
StartedProgram start_program(const std::string& program, const std::filesystem::path& folder,
                             const RunOptions& options);
// Waits for it (killing it after 60 s) and gives what it wrote and how it ended.
RunResult finish_program(StartedProgram& started);
// Whether the process has ended, without reaping it.
bool has_ended(pid_t pid);
// A child process of pid (the first found), or -1.
pid_t child_of(pid_t pid);

// A named pipe in a folder, as the source a copy reads: the test holds its writing end, so
// the copy waits on it half-way for as long as the test wants.
class PipeSource {
 public:
  PipeSource(const std::filesystem::path& folder, const std::string& name);
  ~PipeSource();
  PipeSource(const PipeSource&) = delete;
  PipeSource& operator=(const PipeSource&) = delete;
  // Opens the writing end once a reader has opened the pipe; false after 20 s without one.
  bool wait_for_reader();
  // Writes the bytes and waits until the reader has taken them all.
  bool feed(const std::string& bytes);
  // Writes a byte now and then until the process has ended (a reader that waits for data
  // sees the note of a signal only once a read returns); false after 20 s.
  bool feed_until_ended(pid_t pid);
  void close_writer();

 private:
  std::filesystem::path path_;
  int fd_ = -1;
};

// A fresh folder under the system's temporary folder, removed again by the destructor.
class TemporaryFolder {
 public:
  TemporaryFolder();
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;
  const std::filesystem::path& path() const { return path_; }
  void write(const std::string& name, const std::string& bytes) const;
  std::optional<std::string> read(const std::string& name) const;  // nullopt when missing
  std::vector<std::string> names() const;                          // sorted

 private:
  std::filesystem::path path_;
};

// Output split at the LF CR every line of the program ends with; a last piece without one
// is kept as it is.
std::vector<std::string> output_lines(const std::string& output);

}  // namespace program_testing
