#include "dgxconv/batch.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "convert/file_formats.h"
#include "convert/messages.h"
#include "dgxconv/host_files.h"
#include "dgxconv/inputs.h"
#include "dgxconv/report.h"
#include "host_base/capitals.h"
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
  return pc::host::capitals(name) + direction.output->extension;
}

// A set output_file wins over the folder and gives every input the same path, so run_batch then
// converts just the first. With neither set, the bare name is relative to the current folder, not
// to the input's.
std::string output_path_for(const std::string& input, const BatchSettings& settings) {
  if (!settings.output_file.empty()) return settings.output_file;
  std::string name = output_name_for(input, settings.direction);
  if (settings.output_folder.empty()) return name;
  std::string folder = settings.output_folder;
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

namespace {

InputOutcome failure(std::string line, InputProblem problem) {
  InputOutcome outcome;
  outcome.lines.push_back(std::move(line));
  outcome.failed = true;
  outcome.problem = std::move(problem);
  return outcome;
}

InputProblem problem_of(const convert::Status& status, const convert::FileFormat* format) {
  return {status.code(), convert::message_text(status.code(), message_image(format)),
          status.detail() == nullptr ? "" : status.detail(), ""};
}

InputOutcome message_failure(const std::string& input, const convert::Status& status,
                             const convert::FileFormat* format) {
  return failure(message_line(input, status, format), problem_of(status, format));
}

// The outcome of an output that was not written, with its line.
InputOutcome commit_failure(const std::string& input, const std::string& output, const OutputCommit& commit,
                            const convert::FileFormat* made_format) {
  switch (commit.kind) {
    case OutputCommit::Kind::not_made: {
      // The output and the system's reason beside TRAXIM's message: "nodir/x: 23 - Can't open
      // PCX file: No such file or directory" (PNG file for a PNG).
      const std::string text = convert::message_text(made_format->cannot_open, message_image(made_format));
      return failure(problem_line(input, output, text + (commit.reason.empty() ? "" : ": " + commit.reason)),
                     {made_format->cannot_open, text, commit.reason, ""});
    }
    case OutputCommit::Kind::another_input:
      return failure(problem_line(input, output, commit.reason + " " + printable_name(commit.other_input)),
                     {0, commit.reason, "", commit.other_input});
    case OutputCommit::Kind::write_failed:
      return failure(system_line(input, output, commit.error), {0, std::strerror(commit.error), "", ""});
    case OutputCommit::Kind::refused:
    case OutputCommit::Kind::written: break;
  }
  return failure(problem_line(input, output, commit.reason), {0, commit.reason, "", ""});
}

std::string json_problem(const InputProblem& problem) {
  std::string object = "{\"code\":" + (problem.code == 0 ? std::string("null") : std::to_string(problem.code)) +
                       ",\"message\":" + json_string(problem.message);
  if (!problem.reason.empty()) object += ",\"reason\":" + json_string(problem.reason);
  if (!problem.other_input.empty()) object += ",\"other_input\":" + json_string(problem.other_input);
  return object + "}";
}

}  // namespace

std::string outcome_json_line(const std::string& input, const std::string& output, const InputOutcome& outcome) {
  std::string line = "{\"input\":" + json_string(input);
  line += ",\"output\":" + (output.empty() ? std::string("null") : json_string(output));
  line += std::string(",\"status\":") + (outcome.failed ? "\"failed\"" : "\"converted\"");
  line += ",\"warning\":";
  if (outcome.warned) {
    line += "{\"code\":" + std::to_string(convert::message::kTruncatingLength) +
            ",\"message\":" + json_string(std::string(convert::message_text(convert::message::kTruncatingLength))) +
            "}";
  } else {
    line += "null";
  }
  line += ",\"problem\":" + (outcome.failed ? json_problem(outcome.problem) : std::string("null"));
  return line + "}\n";
}

InputOutcome convert_one(const std::string& input, const std::string& output, const BatchSettings& settings,
                         Workspace& work, RunInputs* run_inputs) {
  const convert::FileFormat* read_format = settings.direction.input;
  const convert::FileFormat* made_format = settings.direction.output;
  // A descriptor is looked at before the input is opened, which could otherwise take its number.
  if (std::optional<int> descriptor = descriptor_named(output)) {
    std::string problem = descriptor_problem(*descriptor);
    if (!problem.empty()) return failure(problem_line(input, output, problem), {0, problem, "", ""});
  }
  InputFile source(work.input);
  if (int error = source.open(input)) return message_failure(input, open_failure(error, read_format), read_format);
  OutputFile sink(output, work.output);
  sink.keep_apart_from(source.identity(), run_inputs);
  const convert::ConversionReport report =
      convert::convert_file(source, sink, *read_format, *made_format, settings.conversion, work.page);
  const bool system_error = report.status.code() == convert::message::kSystemError;
  const int system_errno = system_error ? report.status.errno_value() : 0;
  InputOutcome outcome;
  if (!report.status.ok() && !system_error) {
    outcome = message_failure(input, report.status, read_format);
  } else if (const OutputCommit commit = !system_error       ? sink.commit()
                                         : system_errno != 0 ? OutputCommit::write_failed(system_errno)
                                                             : OutputCommit{};
             !commit.ok()) {
    outcome = commit_failure(input, output, commit, made_format);
  }
  // The warning comes first: it was found while reading, before anything failed.
  if (report.truncated) {
    outcome.warned = true;
    outcome.lines.insert(
        outcome.lines.begin(),
        message_line(input, convert::Status::failure(convert::message::kTruncatingLength), read_format));
  }
  return outcome;
}

namespace {

// A later input whose output an earlier one wrote would silently replace it: it is refused instead.
InputOutcome shared_output(const std::string& input, const std::string& holder, const std::string& output) {
  return failure("dgxconv: " + printable_name(input) + ": " + printable_name(output) + " is the output of " +
                     printable_name(holder) + " already; not converted\n",
                 {0, "output is an earlier input's already; not converted", "", holder});
}

// A walk that found no file of the kind: said, so a user sees a wrong subcommand, but no failure.
InputOutcome nothing_found(const std::string& folder, const BatchSettings& settings) {
  const convert::FileFormat& kind = *settings.direction.input;
  const std::string what =
      (kind.kind == std::string_view("drawing") ? std::string("drawings") : kind.kind + std::string(" images")) + " (" +
      kind.extension + ")";
  InputOutcome outcome;
  outcome.lines.push_back("dgxconv: no " + what + " found in " + printable_name(folder) + "\n");
  return outcome;
}

bool short_of_descriptors(const InputOutcome& outcome) {
  const InputProblem& problem = outcome.problem;
  return outcome.failed && (problem.code == host_files::dos_error::kTooManyOpenFiles ||
                            (problem.code == 0 &&
                             (problem.message == std::strerror(EMFILE) || problem.message == std::strerror(ENFILE))));
}

// Jobs convert side by side; one that found the descriptor table full, which other jobs may
// have held, tries again alone, once they are done and before they go on, so that its outcome
// is the one a single job has.
class DescriptorTurns {
 public:
  explicit DescriptorTurns(unsigned jobs) : jobs_(jobs) {}

  template <typename Attempt>
  InputOutcome outcome_of(const Attempt& attempt) {
    if (jobs_ == 1) return attempt();
    begin_shared();
    InputOutcome outcome = attempt();
    end_shared();
    if (!short_of_descriptors(outcome)) return outcome;
    begin_alone();
    outcome = attempt();
    end_alone();
    return outcome;
  }

 private:
  void begin_shared() {
    std::unique_lock guard(lock_);
    changed_.wait(guard, [&] { return !alone_ && wanting_alone_ == 0; });
    ++sharing_;
  }
  void end_shared() {
    bool wake = false;
    {
      std::lock_guard guard(lock_);
      wake = --sharing_ == 0 && wanting_alone_ > 0;
    }
    if (wake) changed_.notify_all();
  }
  void begin_alone() {
    std::unique_lock guard(lock_);
    ++wanting_alone_;
    changed_.wait(guard, [&] { return !alone_ && sharing_ == 0; });
    --wanting_alone_;
    alone_ = true;
  }
  void end_alone() {
    {
      std::lock_guard guard(lock_);
      alone_ = false;
    }
    changed_.notify_all();
  }

  const unsigned jobs_;
  std::mutex lock_;
  std::condition_variable changed_;
  unsigned sharing_ = 0;
  unsigned wanting_alone_ = 0;
  bool alone_ = false;
};

// Of inputs that share an output, each waits for the one before it: it is converted only when
// none before it wrote the output, whatever the order the jobs end in.
InputOutcome outcome_of(size_t index, const Input& input, const BatchSettings& settings, Workspace& work,
                        InputList& inputs, RunInputs& run_inputs, DescriptorTurns& turns) {
  if (input.folder_error != 0) {
    return message_failure(input.name, open_failure(input.folder_error, nullptr), nullptr);
  }
  if (input.empty_tree) return nothing_found(input.name, settings);
  if (input.output_of) {
    if (const std::optional<size_t> holder = inputs.holder_after(*input.output_of)) {
      inputs.settle(index, holder);
      return shared_output(input.name, inputs.name(*holder), input.output);
    }
  }
  InputOutcome outcome =
      turns.outcome_of([&] { return convert_one(input.name, input.output, settings, work, &run_inputs); });
  inputs.settle(index, outcome.failed ? std::nullopt : std::optional<size_t>(index));
  return outcome;
}

// Lines to standard output that it would swallow: held closed, it is /dev/null by now.
bool results_can_be_written(std::FILE* results, std::FILE* errors) {
  std::string problem = descriptor_problem(fileno(results));
  if (problem.empty()) return true;
  std::fprintf(errors, "dgxconv: %s\n", problem.c_str());
  return false;
}

}  // namespace

int run_batch(const std::vector<std::string>& names, const BatchSettings& settings, std::FILE* errors,
              std::FILE* results) {
  if (results != nullptr && !results_can_be_written(results, errors)) return 1;
  const RunClock clock;
  const InputRequest request{names, settings.recursive};
  const bool trees = std::any_of(names.begin(), names.end(),
                                 [&](const std::string& name) { return is_tree(name, settings.recursive); });
  InputList inputs;
  // A tree is walked while the first of its files are converted.
  std::thread finder;
  if (!trees) find_inputs(request, &settings, inputs);
  RunInputs run_inputs(inputs);
  RunReport report(errors, report_style(errors, settings.quiet), clock, [&] { return inputs.found(); });
  RunTally tally;

  std::mutex report_lock;
  std::map<size_t, InputOutcome> waiting;
  size_t next_to_report = 0;
  auto finish = [&](size_t index, InputOutcome outcome) {
    std::lock_guard guard(report_lock);
    const bool counted = !inputs.wait_for(index)->empty_tree;
    if (counted) report.completed(outcome.failed);
    waiting.emplace(index, std::move(outcome));
    // Lines go out in input order as soon as every earlier input is done.
    for (auto done = waiting.find(next_to_report); done != waiting.end(); done = waiting.find(++next_to_report)) {
      report.write(done->second.lines);
      const Input& input = *inputs.wait_for(next_to_report);
      if (!input.empty_tree) {
        if (results != nullptr) std::fputs(outcome_json_line(input.name, input.output, done->second).c_str(), results);
        tally.count(done->second);
      }
      waiting.erase(done);
    }
  };

  // A job that finds no free descriptor fails its input: a low limit gets fewer jobs instead,
  // and under one that leaves no room for a tree's walk beside a job the walk comes first.
  const unsigned wanted = trees ? settings.jobs : std::min<unsigned>(settings.jobs, unsigned(names.size()));
  const unsigned threads = jobs_descriptors_allow(std::max(1u, wanted), trees ? 1 : 0);
  if (trees && descriptors_free(kDescriptorsPerJob + 1)) {
    finder = std::thread([&] { find_inputs(request, &settings, inputs); });
  } else if (trees) {
    find_inputs(request, &settings, inputs);
  }
  DescriptorTurns turns(threads);
  std::atomic<size_t> next_input{0};
  auto worker = [&] {
    Workspace work;
    for (size_t index = next_input++; const Input* input = inputs.wait_for(index); index = next_input++)
      finish(index, outcome_of(index, *input, settings, work, inputs, run_inputs, turns));
  };
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& thread : pool) thread.join();
  if (finder.joinable()) finder.join();

  const bool summary = !settings.quiet && (trees || tally.inputs() > 1);
  report.end(summary ? tally.summary_lines(clock.seconds()) : std::vector<std::string>());
  std::fflush(errors);
  int status = tally.failed > 0 ? 1 : 0;
  if (results != nullptr && (std::fflush(results) != 0 || std::ferror(results))) {
    std::fprintf(errors, "dgxconv: standard output: %s\n", std::strerror(errno));
    status = 1;
  }
  return status;
}

}  // namespace dgxconv
