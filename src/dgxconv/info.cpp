#include "dgxconv/info.h"

#include <cerrno>
#include <cstring>

#include "convert/file_formats.h"
#include "convert/messages.h"
#include "dgxconv/batch.h"
#include "dgxconv/host_files.h"
#include "dgxconv/printable.h"
#include "host_base/capitals.h"
#include "host_base/utf8.h"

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
  if (status.detail() != nullptr) object += ",\"reason\":" + json_string(status.detail());
  return object + "}";
}

template <typename T>
std::string json_number(bool known, T value) {
  return known ? std::to_string(value) : "null";
}

}  // namespace

std::string json_string(const std::string& text) {
  static const char* digits = "0123456789abcdef";
  std::string quoted = "\"";
  for (size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    const pc::host::Utf8Character character = pc::host::utf8_character(std::string_view(text).substr(i));
    const size_t length = character.whole() ? character.length : 0;
    if (length == 0) {
      quoted += std::string("\\udc") + digits[c >> 4] + digits[c & 15];
      ++i;
      continue;
    }
    if (c == '"' || c == '\\') {
      quoted += '\\';
      quoted += char(c);
    } else if (c == '\n') {
      quoted += "\\n";
    } else if (c == '\t') {
      quoted += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      quoted += std::string("\\u00") + digits[c >> 4] + digits[c & 15];
    } else {
      quoted.append(text, i, length);
    }
    i += length;
  }
  return quoted + "\"";
}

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

std::string info_json_line(const std::string& name, bool opened, const convert::FileInfo& info) {
  const convert::FileFormat* format = format_in_messages(opened ? info.format : nullptr, name);
  std::string line = "{\"file\":" + json_string(name);
  const convert::HeaderFacts& header = info.header;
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
  line +=
      ",\"warning\":" +
      (info.truncated ? json_message(convert::Status::failure(convert::message::kTruncatingLength), format) : "null");
  line += ",\"problem\":" + (info.problem.ok() ? std::string("null") : json_message(info.problem, format));
  return line + "}\n";
}

int run_info(const std::vector<std::string>& files, bool json, std::FILE* out, std::FILE* errors) {
  // Lines to standard output that it would swallow: held closed, it is /dev/null by now.
  if (std::string problem = descriptor_problem(fileno(out)); !problem.empty()) {
    std::fprintf(errors, "dgxconv: %s\n", problem.c_str());
    return 1;
  }
  bool any_problem = false;
  Workspace work;
  for (const std::string& name : files) {
    convert::FileInfo info;
    InputFile source(work.input);
    int error = source.open(name);
    if (error != 0) {
      info.problem = open_failure(error, convert::format_named(name));
    } else {
      info = convert::inspect_file(source, convert::format_named(name), work.page);
    }
    any_problem = any_problem || !info.problem.ok();
    std::string line = json ? info_json_line(name, error == 0, info) : info_text_line(name, error == 0, info);
    std::fputs(line.c_str(), out);
  }
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(errors, "dgxconv: standard output: %s\n", std::strerror(errno));
    return 1;
  }
  return any_problem ? 1 : 0;
}

}  // namespace dgxconv
