#include "dgxconv/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/file_formats.h"
#include "convert/messages.h"
#include "dgxconv/host_files.h"
#include "host_files/dos_errors.h"

namespace dgxconv {

namespace {

// "-" is no file's name: lines say what it stands for.
std::string system_line(const std::string& input, const std::string& file, int error) {
  return "dgxconv: " + printable_name(input) + ": " + (file == "-" ? "standard output" : printable_name(file)) + ": " +
         std::strerror(error) + "\n";
}

// A descriptor's problem names it already: "-" needs no name beside it.
std::string problem_line(const std::string& input, const std::string& output, const std::string& problem) {
  return "dgxconv: " + printable_name(input) + ": " + (output == "-" ? "" : printable_name(output) + ": ") + problem +
         "\n";
}

// Output groups: inputs with the same output, in input order; groups in order of first input.
std::vector<std::vector<size_t>> group_by_output(const std::vector<std::string>& outputs) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::string, size_t> group_of;
  for (size_t i = 0; i < outputs.size(); ++i) {
    auto [place, added] = group_of.try_emplace(outputs[i], groups.size());
    if (added) groups.emplace_back();
    groups[place->second].push_back(i);
  }
  return groups;
}

}  // namespace

const convert::FileFormat* format_in_messages(const convert::FileFormat* found, const std::string& name) {
  return found != nullptr ? found : convert::format_named(name);
}

const char* message_image(const convert::FileFormat* format) {
  return format == nullptr ? convert::kPcxFile.message_image : format->message_image;
}

std::string message_line(const std::string& input, const convert::Status& status, const convert::FileFormat* format) {
  std::string reason = status.detail() == nullptr ? "" : std::string(": ") + status.detail();
  return "dgxconv: " + printable_name(input) + ": " + convert::message_text(status.code(), message_image(format)) +
         reason + "\n";
}

convert::Status open_failure(int error, const convert::FileFormat* format) {
  using convert::Status;
  namespace dos = host_files::dos_error;
  switch (dos::from_errno(error)) {
    // TRAXIM's name entry finds no such file, whichever part of the name is missing.
    case dos::kFileNotFound:
    case dos::kPathNotFound: return Status::failure(convert::message::kFileNotFound);
    case dos::kAccessDenied:
      return error == EISDIR ? Status::failure_because(dos::kAccessDenied, "a folder")
                             : Status::failure(dos::kAccessDenied);
    case dos::kTooManyOpenFiles: return Status::failure(dos::kTooManyOpenFiles);
    default: break;
  }
  // The file is there but would not open (a terminal that is no one's, a device gone): what
  // the system said, not a "not found" or a format error that would send the user astray.
  const char* reason = strerrordesc_np(error);
  const int code = format == nullptr ? convert::kDrawingFile.cannot_open : format->cannot_open;
  return Status::failure_because(code, reason != nullptr ? reason : "Unknown error");
}

std::string output_name_for(const std::string& input, Direction direction) {
  size_t slash = input.rfind('/');
  std::string name = slash == std::string::npos ? input : input.substr(slash + 1);
  size_t dot = name.find('.');
  if (dot != std::string::npos && dot != 0) name.resize(dot);
  for (char& c : name) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return name + direction.output->extension;
}

std::string output_path_for(const std::string& input, const BatchSettings& settings) {
  if (!settings.output_file.empty()) return settings.output_file;
  std::string name = output_name_for(input, settings.direction);
  if (settings.output_folder.empty()) return name;
  std::string folder = settings.output_folder;
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

namespace {

// The line for an output that was not written; nothing for one that was.
std::optional<std::string> commit_line(const std::string& input, const std::string& output, const OutputCommit& commit,
                                       const convert::FileFormat* made_format) {
  switch (commit.kind) {
    case OutputCommit::Kind::written: return std::nullopt;
    case OutputCommit::Kind::not_made:
      // The output and the system's reason beside TRAXIM's message: "nodir/x: 23 - Can't open
      // PCX file: No such file or directory" (PNG file for a PNG).
      return problem_line(input, output,
                          convert::message_text(made_format->cannot_open, message_image(made_format)) +
                              (commit.reason.empty() ? "" : ": " + commit.reason));
    case OutputCommit::Kind::refused: return problem_line(input, output, commit.reason);
    case OutputCommit::Kind::another_input:
      return problem_line(input, output, commit.reason + " " + printable_name(commit.other_input));
    case OutputCommit::Kind::write_failed: return system_line(input, output, commit.error);
  }
  return std::nullopt;
}

InputOutcome failure(std::string line) {
  InputOutcome outcome;
  outcome.lines.push_back(std::move(line));
  outcome.failed = true;
  return outcome;
}

}  // namespace

InputOutcome convert_one(const std::string& input, const std::string& output, const BatchSettings& settings,
                         Workspace& work, RunInputs* run_inputs) {
  const convert::FileFormat* read_format = settings.direction.input;
  const convert::FileFormat* made_format = settings.direction.output;
  // A descriptor is looked at before the input is opened, which could otherwise take its number.
  if (std::optional<int> descriptor = descriptor_named(output)) {
    std::string problem = descriptor_problem(*descriptor);
    if (!problem.empty()) return failure(problem_line(input, output, problem));
  }
  InputFile source(work.input);
  if (int error = source.open(input))
    return failure(message_line(input, open_failure(error, read_format), read_format));
  OutputFile sink(output, work.output);
  sink.keep_apart_from(source.identity(), run_inputs);
  const convert::ConversionReport report =
      convert::convert_file(source, sink, *read_format, *made_format, settings.conversion, work.page);
  InputOutcome outcome;
  if (report.truncated) {
    outcome.lines.push_back(
        message_line(input, convert::Status::failure(convert::message::kTruncatingLength), read_format));
  }
  const bool system_error = report.status.code() == convert::message::kSystemError;
  if (!report.status.ok() && !system_error) {
    outcome.lines.push_back(message_line(input, report.status, read_format));
    outcome.failed = true;
    return outcome;
  }
  const int system_errno = system_error ? report.status.errno_value() : 0;
  const OutputCommit commit = !system_error       ? sink.commit()
                              : system_errno != 0 ? OutputCommit::write_failed(system_errno)
                                                  : OutputCommit{};
  if (std::optional<std::string> line = commit_line(input, output, commit, made_format)) {
    outcome.lines.push_back(std::move(*line));
    outcome.failed = true;
  }
  return outcome;
}

// A later input that names an earlier one's output would silently replace what was just
// written: it is refused instead.
InputOutcome shared_output(const std::string& input, const std::string& first_input, const std::string& output) {
  InputOutcome outcome;
  outcome.lines.push_back("dgxconv: " + printable_name(input) + ": " + printable_name(output) + " is the output of " +
                          printable_name(first_input) + " already; not converted\n");
  outcome.failed = true;
  return outcome;
}

int run_batch(const std::vector<std::string>& inputs, const BatchSettings& settings, std::FILE* errors) {
  std::vector<std::string> outputs;
  outputs.reserve(inputs.size());
  for (const std::string& input : inputs) outputs.push_back(output_path_for(input, settings));
  std::vector<std::vector<size_t>> groups = group_by_output(outputs);
  RunInputs run_inputs(inputs);

  std::vector<std::optional<InputOutcome>> outcomes(inputs.size());
  std::mutex report_lock;
  size_t next_to_report = 0;
  bool any_failed = false;
  auto finish = [&](size_t index, InputOutcome outcome) {
    std::lock_guard guard(report_lock);
    outcomes[index] = std::move(outcome);
    // Lines go out in input order as soon as every earlier input is done.
    while (next_to_report < inputs.size() && outcomes[next_to_report]) {
      for (const std::string& line : outcomes[next_to_report]->lines) std::fputs(line.c_str(), errors);
      any_failed = any_failed || outcomes[next_to_report]->failed;
      outcomes[next_to_report].reset();
      ++next_to_report;
    }
  };

  std::atomic<size_t> next_group{0};
  auto worker = [&] {
    Workspace work;
    for (size_t group = next_group++; group < groups.size(); group = next_group++) {
      const std::vector<size_t>& members = groups[group];
      finish(members[0], convert_one(inputs[members[0]], outputs[members[0]], settings, work, &run_inputs));
      for (size_t i = 1; i < members.size(); ++i)
        finish(members[i], shared_output(inputs[members[i]], inputs[members[0]], outputs[members[i]]));
    }
  };
  // A job that finds no free descriptor fails its input: a low limit gets fewer jobs instead.
  unsigned threads = jobs_descriptors_allow(std::max(1u, std::min<unsigned>(settings.jobs, unsigned(groups.size()))));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  std::fflush(errors);
  return any_failed ? 1 : 0;
}

}  // namespace dgxconv
