// dgxconv's work: output names as TRAXIM proposes them, one conversion per input, many in parallel.
#pragma once
#include <cstdio>
#include <string>
#include <vector>

#include "convert/conversion.h"
#include "convert/file_format.h"
#include "convert/png_file.h"
#include "dgxconv/printable.h"

namespace dgxconv {

// A conversion: the format every input is read as, and the one its output is written in.
struct Direction {
  const convert::FileFormat* input;
  const convert::FileFormat* output;
  static const Direction to_pcx, to_dgx, to_png, from_png;  // the subcommands
};
inline constexpr Direction Direction::to_pcx{&convert::kDrawingFile, &convert::kPcxFile};
inline constexpr Direction Direction::to_dgx{&convert::kPcxFile, &convert::kDrawingFile};
inline constexpr Direction Direction::to_png{&convert::kDrawingFile, &convert::kPngFile};
inline constexpr Direction Direction::from_png{&convert::kPngFile, &convert::kDrawingFile};

struct BatchSettings {
  Direction direction = Direction::to_pcx;
  convert::ConversionSettings conversion;
  std::string output_file;    // -o: the one input's output
  std::string output_folder;  // -d: where outputs go instead of the current directory
  unsigned jobs = 1;
  bool recursive = false;  // -r: a folder stands for the files of the input kind below it
  bool quiet = false;      // no progress line and no summary: the inputs' lines alone
};

// The input's file name up to its first '.' (unless that is its first character), in capitals,
// with the extension of the direction's output format (".PCX", ".PNG", ".DGX").
std::string output_name_for(const std::string& input, Direction direction);
std::string output_path_for(const std::string& input, const BatchSettings& settings);

// What the messages about a file name: the format its content was found to be (found), else the
// one its name says (nullptr for none). info's and show's lines.
const convert::FileFormat* format_in_messages(const convert::FileFormat* found, const std::string& name);

// The image the messages about a file of that format (nullptr: unknown) name: PNG for a PNG,
// else TRAXIM's PCX.
const char* message_image(const convert::FileFormat* format);

// The line on standard error for an input and a message about a file of that format, the
// reason after it where there is one: "dgxconv: PLAN.DGX: 21 - Format error in DIAGRIX file",
// "dgxconv: scan.png: 24 - Format error in PNG file: invalid signature".
std::string message_line(const std::string& input, const convert::Status& status, const convert::FileFormat* format);

// The message for an input of that format that cannot be opened (errno error), by the DOS error
// it is: a missing file or path (a loop of links, a name too long) is "not found", one there
// that may not be read "access denied" (a folder too, as DOS has it, said after the message), a
// full descriptor table "too many files"; any other failure the format's "can't open" (23 for an
// image, 22 for a drawing or a format unknown) with the system's text.
convert::Status open_failure(int error, const convert::FileFormat* format);

// Why an input failed, as --json and the summary tell it.
struct InputProblem {
  int code = 0;             // TRAXIM's message code; 0 where the line is the system's or the run's own
  std::string message;      // the code's text ("21 - Format error in DIAGRIX file"), or the line's
  std::string reason;       // said after the message, where there is more to say
  std::string other_input;  // the input the message is about, where it names one
};

struct InputOutcome {
  std::vector<std::string> lines;  // for standard error, each ending in '\n'
  bool failed = false;
  bool warned = false;   // warning 33: converted all the same
  InputProblem problem;  // when failed
};

// An input's outcome as one JSON object on a line, in the form of `info --json`: input, output,
// status ("converted" or "failed"), warning and problem (null, or code, message and the rest).
std::string outcome_json_line(const std::string& input, const std::string& output, const InputOutcome& outcome);

// Buffers one worker reuses from input to input.
struct Workspace {
  std::vector<uint8_t> input;
  std::vector<uint8_t> page;
  std::vector<uint8_t> output;
};

class RunInputs;

// run_inputs, when given, are all the inputs of the run: an output that is the file of any of
// them is refused.
InputOutcome convert_one(const std::string& input, const std::string& output, const BatchSettings& settings,
                         Workspace& work, RunInputs* run_inputs = nullptr);

// Converts every input (with settings.recursive, every file of a folder's tree) and writes their
// lines to errors in input order, with a progress line while a run on a terminal lasts and a
// summary after a run of more than one input; with results, a JSON line for each input there.
// The exit status (0 or 1). Of inputs that share an output only the first is converted; the
// others fail with a line.
int run_batch(const std::vector<std::string>& inputs, const BatchSettings& settings, std::FILE* errors,
              std::FILE* results = nullptr);

}  // namespace dgxconv
