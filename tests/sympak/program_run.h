// Runs a built program in a temporary folder with bytes on its standard input, as a script
// would, and keeps what it wrote and its exit status.
#pragma once
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace sympak_testing {

struct RunResult {
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error
  int status = -1;     // exit status, or -1 when it did not exit normally
};

struct RunOptions {
  std::vector<std::string> arguments;
  std::string input;  // standard input (a pipe, closed after these bytes)
  // Variables to set ("" value is set empty); nullopt removes the variable.
  std::map<std::string, std::optional<std::string>> environment = {{"COMSPEC", std::nullopt}};
};

RunResult run_program(const std::string& program, const std::filesystem::path& folder, const RunOptions& options);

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
  std::vector<std::string> names() const;  // sorted

 private:
  std::filesystem::path path_;
};

// Output split at the LF CR every line of the program ends with; a last piece without one
// is kept as it is.
std::vector<std::string> output_lines(const std::string& output);

}  // namespace sympak_testing
