/*
 * Prints lines of facts about the inputs, as text or as JSON objects, and turns the problems met
 * into the exit status. Inputs pass through a list, which a second thread fills when a folder tree
 * has to be walked, while the calling thread takes them in order, inspects each file and writes
 * its line. One workspace serves all files in turn, so its buffers are reused from one to the
 * next.
 */
#include "dgxconv/info.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <thread>

#include "convert/file_formats.h"
#include "convert/messages.h"
#include "dgxconv/batch.h"
#include "dgxconv/host_files.h"
#include "dgxconv/printable.h"
#include "dgxconv/report.h"

namespace dgxconv {

namespace {

const char* kind_name(const convert::FileFormat* format) { return format == nullptr ? "unknown" : format->kind; }

std::string message_of(const convert::Status& status, const convert::FileFormat* format) {
  std::string text = convert::message_text(status.code(), message_image(format));
  if (status.detail() != nullptr) text += std::string(": ") + status.detail();
  return text;
}

std::string json_message(const convert::Status& status, const convert::FileFormat* format) {
  std::string object = "{\"code\":" + std::to_string(status.code()) +
                       ",\"message\":" + json_string(convert::message_text(status.code(), message_image(format)));
  // The reason key is left out when there is no detail, unlike the keys of info_json_line, which
  // are written as null.
  if (status.detail() != nullptr) object += ",\"reason\":" + json_string(status.detail());
  return object + "}";
}

template <typename T>
std::string json_number(bool known, T value) {
  // The caller works out value even when known is false, so it passes value_or(0) for an empty
  // optional; that 0 is never printed, null is.
  return known ? std::to_string(value) : "null";
}

struct InfoLine {
  std::string text;
  bool problem;  // a warning is none
};

// An input's line; none for a file of a tree that is no drawing, PCX or PNG by its content or
// its name.
std::optional<InfoLine> info_line(const Input& input, bool json, Workspace& work) {
  convert::FileInfo info;
  const convert::FileFormat* named = convert::format_named(input.name);
  // An input that already carries a folder error is not opened; the error goes straight into its
  // problem.
  int error = input.folder_error;
  if (error == 0) {
    InputFile source(work.input);
    error = source.open(input.name);
    if (error == 0) info = convert::inspect_file(source, named, work.page);
  }
  if (error != 0) info.problem = open_failure(error, named);
  if (input.in_tree && input.folder_error == 0 && info.format == nullptr && named == nullptr) return std::nullopt;
  const bool opened = error == 0;
  return InfoLine{json ? info_json_line(input.name, opened, info) : info_text_line(input.name, opened, info),
                  !info.problem.ok()};
}

}  // namespace

std::string info_text_line(const std::string& name, bool opened, const convert::FileInfo& info) {
  const convert::FileFormat* format = format_in_messages(opened ? info.format : nullptr, name);
  std::string line = printable_name(name) + ": ";
  if (!opened) return line + message_of(info.problem, format) + "\n";
  const convert::HeaderFacts& header = info.header;
  line += kind_name(info.format);
  if (header.has_geometry) {
    line += ", " + std::to_string(header.cells_across) + "x" + std::to_string(header.cell_rows) + " cells, " +
            std::to_string(header.width) + "x" + std::to_string(header.height) + " pixels";
  }
  // A depth of 0 means not known and leaves this part out; 1 gives "1 bit per pixel", 4 gives "4
  // bits per pixel".
  if (header.bits_per_pixel != 0) {
    line +=
        ", " + std::to_string(header.bits_per_pixel) + (header.bits_per_pixel == 1 ? " bit" : " bits") + " per pixel";
  }
  if (header.horizontal_resolution) {
    line += ", resolution " + std::to_string(*header.horizontal_resolution) + "x" +
            std::to_string(*header.vertical_resolution);
  }
  if (info.drawn_cells)
    line += ", " + std::to_string(*info.drawn_cells) + (*info.drawn_cells == 1 ? " drawn cell" : " drawn cells");
  if (info.truncated) line += "; warning " + std::string(convert::message_text(convert::message::kTruncatingLength));
  if (!info.problem.ok()) line += "; " + message_of(info.problem, format);
  return line + "\n";
}

// Writes the same set of keys for each file, with null for what is not known, so a program reading
// the lines need not test whether a key is there.
std::string info_json_line(const std::string& name, bool opened, const convert::FileInfo& info) {
  const convert::FileFormat* format = format_in_messages(opened ? info.format : nullptr, name);
  std::string line = "{\"file\":" + json_string(name);
  const convert::HeaderFacts& header = info.header;
  // null says the file could not be opened; "unknown" says it was, but no format was found for it.
  line += ",\"kind\":" + (opened ? json_string(kind_name(info.format)) : std::string("null"));
  line += ",\"cells_across\":" + json_number(header.has_geometry, header.cells_across);
  line += ",\"cell_rows\":" + json_number(header.has_geometry, header.cell_rows);
  line += ",\"width\":" + json_number(header.has_geometry, header.width);
  line += ",\"height\":" + json_number(header.has_geometry, header.height);
  line += ",\"bits_per_pixel\":" + json_number(header.bits_per_pixel != 0, header.bits_per_pixel);
  line += ",\"horizontal_resolution\":" +
          json_number(header.horizontal_resolution.has_value(), header.horizontal_resolution.value_or(0));
  line += ",\"vertical_resolution\":" +
          json_number(header.vertical_resolution.has_value(), header.vertical_resolution.value_or(0));
  line += ",\"drawn_cells\":" + json_number(info.drawn_cells.has_value(), info.drawn_cells.value_or(0));
  // The truncation is wrapped in a failure status only to share json_message; info.problem is left
  // alone, so a warning does not change the exit status.
  line +=
      ",\"warning\":" +
      (info.truncated ? json_message(convert::Status::failure(convert::message::kTruncatingLength), format) : "null");
  line += ",\"problem\":" + (info.problem.ok() ? std::string("null") : json_message(info.problem, format));
  return line + "}\n";
}

int run_info(const InputRequest& request, bool json, bool quiet, std::FILE* out, std::FILE* errors) {
  // Lines to standard output that it would swallow: held closed, it is /dev/null by now.
  if (std::string problem = descriptor_problem(fileno(out)); !problem.empty()) {
    std::fprintf(errors, "dgxconv: %s\n", problem.c_str());
    return 1;
  }
  const RunClock clock;
  InputList inputs;
  const bool trees = std::any_of(request.names.begin(), request.names.end(),
                                 [&](const std::string& name) { return is_tree(name, request.recursive); });
  std::thread finder;
  if (trees) {
    // The thread holds references to request and inputs, so no path may leave the function before
    // the join below.
    finder = std::thread([&] { find_inputs(request, nullptr, inputs); });
  } else {
    find_inputs(request, nullptr, inputs);
  }
  // On a terminal the lines are the progress.
  ReportStyle style = report_style(errors, quiet);
  style.progress = style.progress && ::isatty(fileno(out)) != 1;
  RunReport report(errors, style, clock, [&] { return inputs.found(); });
  bool any_problem = false;
  Workspace work;
  // Inputs are taken by index, so the lines keep the order of the list; a null pointer ends the
  // loop.
  for (size_t index = 0; const Input* input = inputs.wait_for(index); ++index) {
    if (input->empty_tree) {
      report.write({"dgxconv: no files found in " + printable_name(input->name) + "\n"});
      continue;
    }
    const std::optional<InfoLine> line = info_line(*input, json, work);
    // Called before a skipped file is dropped, so files of a tree that get no line still count as
    // completed, without a problem.
    report.completed(line && line->problem);
    if (!line) continue;
    any_problem = any_problem || line->problem;
    std::fputs(line->text.c_str(), out);
  }
  if (finder.joinable()) finder.join();
  report.end({});
  // The results of fputs are not looked at above: ferror remembers a failed write, and fflush
  // brings out one for lines still buffered. A full disk thus ends in 1 even when each file was
  // fine.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(errors, "dgxconv: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return any_problem ? 1 : 0;
}

}  // namespace dgxconv
