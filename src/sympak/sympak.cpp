#include "sympak/sympak.h"

#include "host_base/capitals.h"
#include "sympak/building.h"
#include "sympak/command_line.h"
#include "sympak/messages.h"
#include "sympak/runtime.h"
#include "sympak/text_file.h"

namespace sympak {

namespace {

constexpr int kSymbolLimit = 144;

bool library_exists() { return file_exists(state().library_name + ".LIB"); }

// Every COPY command names the library, so a name COPY would split ends the program here.
void refuse_unusable_library() {
  const std::string& library = state().library_name;
  if (fits_copy_command(library)) return;
  print_library_name_unusable(library);
  program_end();
}

// Where the name of argument 1 begins: past its leading blanks and dots, which the look for
// an extension has always skipped, except that dots a '\' follows make up a folder of a path
// (".\", "..\") and stay. npos when nothing but blanks and dots is there.
size_t name_start(const std::string& name) {
  size_t start = name.find_first_not_of(". ");
  if (start == std::string::npos || name[start] != '\\') return start;
  while (start > 0 && name[start - 1] == '.') --start;
  return start;
}

// Where the extension begins: the first '.' or blank from the name's start on, where dots
// that make up a folder of the path (also after a drive or a '\') are part of the name.
// npos when there is none.
size_t extension_start(const std::string& name, size_t position) {
  bool component_start = true;
  for (; position < name.size(); ++position) {
    const char c = name[position];
    if (c == ' ') return position;
    if (c == '\\' || c == ':') {
      component_start = true;
      continue;
    }
    if (c == '.') {
      const size_t dots_end = name.find_first_not_of('.', position);
      if (!component_start || dots_end == std::string::npos || name[dots_end] != '\\') return position;
      position = dots_end - 1;  // the '\' after the dots comes next
      continue;
    }
    component_start = false;
  }
  return std::string::npos;
}

// Argument 1 from its name's start up to its extension; true when more than dots and blanks
// followed (an extension was typed). Blanks and dots alone are no name.
bool extension_typed(std::string& name) {
  const size_t start = name_start(name);
  if (start == std::string::npos) {
    name.clear();
    return false;
  }
  const size_t end = extension_start(name, start);
  const bool more = end != std::string::npos && name.find_first_not_of(". ", end) != std::string::npos;
  name = name.substr(start, end == std::string::npos ? std::string::npos : end - start);
  return more;
}

void print_confirmation() {
  print_line("Is this correct? Press any key to continue, ESC to quit.");
  print_line();
}

}  // namespace

ProgramState& state() {
  static ProgramState program;
  return program;
}

const std::string& ProgramState::argument(size_t number) const {
  static const std::string empty;
  return number >= 1 && number <= arguments.size() ? arguments[number - 1] : empty;
}

void sympak_main(const std::string& command_tail) {
  ProgramState& program = state();
  program.arguments = split_command_line(command_tail);
  program.library_name = pc::host::capitals(program.argument(1));
  if (extension_typed(program.library_name)) {
    print_extension_notice();
    program_end();
  }
  if (program.library_name.empty()) show_help();
  if (program.argument(2).empty()) rebuild_library();
  add_symbols();
}

void add_symbols() {
  ProgramState& program = state();
  const std::string& library = program.library_name;
  print_banner();
  print_activity(kFormat1Activity);
  refuse_unusable_library();
  for (size_t i = 0; i < program.symbol_names.size(); ++i)
    program.symbol_names[i] = pc::host::capitals(program.argument(i + 2));
  if (!symbol_exists(program.symbol_names[0])) {
    print_first_symbol_missing(program.symbol_names[0]);
    program_end();
  }
  print_line("Starting library maintenance for " + library + ".LIB");
  program.symbol_count = 0;
  if (library_exists()) {
    print_line("We will add the following symbol files to the library " + library + ".LIB:");
  } else {
    print_line("We are creating a new library called " + library + ".LIB");
    print_line("We will start library " + library + ".LIB with the following symbol files:");
  }
  std::string listed = program.symbol_names[0] + ".SYM";
  print_line(listed);
  program.symbol_count = 1;
  for (size_t i = 1; i < program.symbol_names.size(); ++i) {
    const std::string& name = program.symbol_names[i];
    if (name.empty()) break;
    if (!symbol_exists(name)) {
      print_not_found(name);
      continue;
    }
    print_line(name + ".SYM");
    listed += " " + name + ".SYM";
    ++program.symbol_count;
  }
  print_line("  ");
  print_confirmation();
  if (read_key() == kEscape) program_end();
  print_line("We are adding " + std::to_string(program.symbol_count) + " symbols to library " + library + ".LIB.");
  const bool appending = library_exists();
  const std::string library_file = library + ".LIB";
  const ShellResult result =
      appending ? run_append(format_1_command(true), library_file, false) : run_shell(format_1_command(false));
  if (!result.ok()) {
    // One command carries every symbol, and a failed one leaves the library as it was (an
    // append is cut back), so none of them is in the library.
    print_not_added(listed, library_file, result);
    program.not_added = program.symbol_count;
    program.symbol_count = 0;
  }
  print_line();
  if (!library_exists()) end_without_library();
  print_report("We have added " + std::to_string(program.symbol_count) + " symbols to library " + library_file + ".  ",
               program.not_added, library_file);
  program_end();
}

void rebuild_library() {
  ProgramState& program = state();
  const std::string& library = program.library_name;
  const std::string text_name = library + ".TXT";
  print_banner();
  print_activity(kFormat2Activity);
  refuse_unusable_library();
  if (!file_exists(text_name)) {
    print_text_file_missing(library);
    program_end();
  }
  print_line("Starting library maintenance for " + library + ".LIB.");
  if (library_exists()) {
    print_line("We will recreate an existing library " + library + ".LIB. ");
  } else {
    print_line("We are creating a new library called " + library + ".LIB.");
  }
  print_line("We will build library " + library + ".LIB with the following symbol files:");
  print_line();

  program.symbol_count = 0;
  std::string line = read_text_line(text_name);
  if (text_file_at_end()) {
    print_text_file_empty(library);
    program_end();
  }
  std::string names;  // the line's list, each name after a blank
  // The names of one line, from 6.4 on; false when the list is complete.
  auto take_names = [&]() {
    size_t position = 0;
    for (;;) {
      const std::string name = pc::host::capitals(next_name(line, position));
      if (name.empty()) {
        print_line(names);
        names.clear();
        return true;
      }
      if (name == "*") return true;  // the rest of the line is skipped, the list kept
      if (name == "*END") return false;
      if (symbol_exists(name)) {
        names += " " + name;
        if (++program.symbol_count > kSymbolLimit) {
          close_text_file();
          print_limit_box();
          program_end();
        }
      } else {
        print_not_found(name);
      }
      if (escape_pressed()) program_end();
    }
  };
  for (;;) {
    if (escape_pressed()) program_end();
    if (line.size() >= 4 && line.compare(0, 4, "*END") == 0) break;
    if ((line.empty() || line[0] != '*') && !take_names()) break;
    line = read_text_line("");
    if (text_file_at_end()) break;
  }
  close_text_file();
  print_line();
  print_line("We will build library " + library + ".LIB with " + std::to_string(program.symbol_count) + " symbols.");
  print_confirmation();
  if (read_key() == kEscape) program_end();
  build_library();
}

}  // namespace sympak
