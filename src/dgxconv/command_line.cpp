/*
 * Declares dgxconv's subcommands, options and help with CLI11 and binds the parsed values to the
 * fields of one Options object. Small validator builders give refusals in the program's own words;
 * their type names (N, DIR, {a,b}) also reach the shell completions, which tell a value's kind by
 * them. Options common to the converting subcommands are added by shared helpers, so they behave
 * alike. Because exactly one subcommand is required, several can bind the same field without
 * overwriting one another. The subcommand names set here are matched again when the extensions a
 * subcommand reads are looked up.
 */
#include "dgxconv/command_line.h"

#include <sys/stat.h>

#include <algorithm>
#include <thread>

#include "convert/file_formats.h"
#include "dgxconv/batch.h"

namespace dgxconv {

namespace {

// Digits only, in decimal: "1.5", "+2" and "4k" are no whole number, though a number parser
// would take a part of them.
CLI::Validator whole_number(unsigned low, unsigned high, std::string what) {
  // The lambda copies low, high and what, since the option keeps the validator and runs it at
  // parsing, after this call has returned. It must be attached with transform: CLI11's check hands
  // the function a copy, so the rewritten text would be lost.
  return CLI::Validator(
      [=](std::string& text) {
        // At most 9 digits keeps the value at 999999999 or less, which fits a 32-bit unsigned
        // long, so stoul cannot throw.
        bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
        unsigned long value = digits ? std::stoul(text) : 0;
        // digits is tested again because bad text leaves value at 0, which would pass where low is
        // 0, as for --threshold. With 1 to 1024, "0064" becomes "64" and "2000" gets the message.
        if (digits && value >= low && value <= high) {
          text = std::to_string(value);  // CLI11 would read a leading 0 as octal
          return std::string();
        }
        return "wants a whole number" + what + " from " + std::to_string(low) + " to " + std::to_string(high) +
               ", not \"" + text + "\"";
      },
      "N");
}

// A folder that is there, said in the program's words rather than the parser's.
CLI::Validator existing_folder() {
  return CLI::Validator(
      [](std::string& name) {
        // Tested before stat, which would fail on an empty name and give a message that names
        // nothing.
        if (name.empty()) return std::string("needs a folder name");
        struct stat status;
        // stat follows links, so a link to a folder is accepted.
        if (::stat(name.c_str(), &status) != 0) return "no such folder: " + name;
        if (!S_ISDIR(status.st_mode)) return name + " is a file, not a folder";
        return std::string();
      },
      "DIR");
}

CLI::Validator one_of(std::vector<std::string> words) {
  std::string list;
  std::string set;
  for (size_t i = 0; i < words.size(); ++i) {
    // list is for the message and set for the type name: two words give "bw640 or color320" and
    // "bw640,color320", three give "a, b or c". The completions split set at its commas and end it
    // at the first closing brace, so no word may hold either.
    list += (i == 0 ? "" : i + 1 == words.size() ? " or " : ", ") + words[i];
    set += (i == 0 ? "" : ",") + words[i];
  }
  return CLI::Validator(
      [=](std::string& word) {
        if (std::find(words.begin(), words.end(), word) != words.end()) return std::string();
        return "wants " + list + ", not \"" + word + "\"";
      },
      "{" + set + "}");
}

void add_output_options(CLI::App& command, Options& options, const std::string& input_help, const char* kind) {
  // An empty name (an unset shell variable) must not fall back to the default output name.
  auto* recursive = command.add_flag("-r,--recursive", options.recursive,
                                     std::string("a folder stands for every ") + kind + " below it");
  // CLI11 records an exclusion on both options, so naming each pair once is enough, but the option
  // named must already exist: hence -r, then -o, then -d. -r and -d may be given together, while
  // -o goes with neither.
  auto* file =
      command.add_option("-o,--output", options.output_file, "output file (one input only)")
          ->excludes(recursive)
          ->check(CLI::Validator(
              [](std::string& name) { return name.empty() ? std::string("needs a file name") : std::string(); },
              "FILE"));
  command.add_option("-d,--directory", options.output_folder, "folder for the outputs")
      ->excludes(file)
      ->check(existing_folder());
  command.add_option("-j,--jobs", options.jobs, "conversions run in parallel, 1 to 1024 (default: processors)")
      ->transform(whole_number(1, 1024, " of jobs"));
  command.add_flag("-q,--quiet", options.quiet, "no progress line and no summary: only the inputs' own lines");
  command.add_flag("--json", options.json,
                   "a JSON object per input on standard output: input, output, status, problem");
  command.add_option("inputs", options.inputs, input_help)->required();
}

void add_pcx_options(CLI::App& command, Options& options, const std::string& input_help, const char* kind) {
  // With neither flag both fields stay false, which the help gives the meaning of --reversed.
  auto* reversed = command.add_flag("--reversed", options.reversed, "black and white exchanged (default)");
  command.add_flag("--normal", options.normal, "colours as drawn")->excludes(reversed);
  add_output_options(command, options, input_help, kind);
}

constexpr const char* kFooter =
    "Each output is named after its input (up to the first '.', in capitals, with .PCX, .PNG or\n"
    ".DGX) in the -d folder or the current directory; with -r, a folder stands for the files of\n"
    "the subcommand's kind below it, each output in the same folder under -d, or beside its input.\n"
    "On a terminal a progress line shows while a run lasts; a run of more than one input ends with\n"
    "a summary on standard error. Exit status: 0 all converted, 1 any failed (info: any file with a\n"
    "problem; show: any file not shown), 2 usage.\n"
    "\n"
    "Examples:\n"
    "  dgxconv to-png -r -d png archive\n"
    "      every drawing below archive as a PNG image in the same folder below png, with progress\n"
    "  dgxconv info -r --json archive | jq -r 'select(.problem) | .file'\n"
    "      the files below archive that have a problem\n"
    "  dgxconv to-pcx -r --json -q archive 2>/dev/null | jq -r 'select(.status == \"failed\") | .input'\n"
    "      the drawings that could not be converted, one a line";

// A subcommand's help ends with examples of it.
std::string examples(std::initializer_list<std::pair<const char*, const char*>> lines) {
  // Each pair becomes two lines, the command indented by 2 and its explanation by 6, as in
  // kFooter; the text ends without a newline.
  std::string text = "Examples:";
  for (const auto& [command, what] : lines) text += std::string("\n  ") + command + "\n      " + what;
  return text;
}

}  // namespace

// app keeps references to the fields of options and owns the subcommands, so options must outlive
// the parsing, and the returned pointers are good only as long as app.
Subcommands define_command_line(CLI::App& app, Options& options) {
  // hardware_concurrency may return 0 where the count is unknown, so at least one job is kept.
  // This is set before parsing, so -j overrides it.
  options.jobs = std::max(1u, std::thread::hardware_concurrency());
  app.set_version_flag("--version", std::string("dgxconv ") + TRAXIM_VERSION);
  app.require_subcommand(1);
  app.footer(kFooter);
  Subcommands commands{};
  commands.to_pcx = app.add_subcommand("to-pcx", "drawings (.DGX) to PCX images");
  commands.to_pcx->add_option("--type", options.type, "bw640: 1 bit, 640x200; color320: 2 bits, 320x200")
      ->check(one_of({"bw640", "color320"}));
  add_pcx_options(*commands.to_pcx, options, "drawing files (and folders, with -r)", "drawing (.DGX)");
  commands.to_pcx->footer(examples({
      {"dgxconv to-pcx -d ../pcx *.DGX", "the drawings here as PCX images in ../pcx"},
      {"dgxconv to-pcx -r -d pcx archive", "the tree of drawings below archive mirrored below pcx"},
      {"dgxconv to-pcx --type color320 -o - PLAN.DGX > plan.pcx", "a 2-bit image to standard output"},
  }));
  commands.to_dgx = app.add_subcommand("to-dgx", "one-plane PCX images of 1 or 2 bits to drawings");
  add_pcx_options(*commands.to_dgx, options, "PCX files (and folders, with -r)", "PCX image (.PCX)");
  commands.to_dgx->footer(examples({
      {"dgxconv to-dgx -r scans", "a drawing beside each PCX image below scans"},
      {"dgxconv to-dgx --normal -o PAGE.DGX page.pcx", "set pixels drawn, not exchanged"},
  }));
  commands.to_png = app.add_subcommand("to-png", "drawings (.DGX) to 1-bit grey PNG images, drawn black on white");
  commands.to_png->add_flag("--negative", options.negative, "drawn white on black");
  add_output_options(*commands.to_png, options, "drawing files (and folders, with -r)", "drawing (.DGX)");
  commands.to_png->footer(examples({
      {"dgxconv to-png -r -d png archive", "every drawing below archive as a PNG image below png"},
      {"dgxconv to-png -r --json archive 2>/dev/null | jq -r 'select(.status == \"failed\") | .input'",
       "the drawings that failed, one a line"},
  }));
  commands.from_png = app.add_subcommand("from-png", "PNG images of any kind to drawings");
  commands.from_png->add_flag("--negative", options.negative, "light drawing on a dark image: drawn where not darker");
  commands.from_png
      ->add_option("--threshold", options.threshold, "drawn where the luminance (0-255) is below it (default 128)")
      ->transform(whole_number(0, 255, ""));
  add_output_options(*commands.from_png, options, "PNG files (and folders, with -r)", "PNG image (.PNG)");
  commands.from_png->footer(examples({
      {"dgxconv from-png --threshold 100 -o PAGE.DGX scan.png", "pixels darker than 100 drawn"},
      {"dgxconv from-png -r -d drawings scans", "the PNG images below scans as drawings below drawings"},
  }));
  // info and show take no -o, -d or -j, so they do not go through add_output_options; info
  // declares its own -r, --json and -q on the same fields, with help that fits it.
  commands.info = app.add_subcommand("info", "what each drawing, PCX or PNG file holds, and its first problem");
  commands.info->add_flag("-r,--recursive", options.recursive,
                          "a folder stands for every drawing, PCX and PNG file below it, by content or name");
  commands.info->add_flag("--json", options.json, "one JSON object per line");
  commands.info->add_flag("-q,--quiet", options.quiet, "no progress line");
  commands.info->add_option("files", options.inputs, "files to look at (and folders, with -r)")->required();
  commands.info->footer(examples({
      {"dgxconv info -r archive > report.txt", "a line for every file below archive"},
      {"dgxconv info -r --json archive | jq -r 'select(.problem) | .file'", "the files that have a problem"},
  }));
  commands.show = app.add_subcommand("show", "each drawing, PCX or PNG file drawn in the terminal, its name under it");
  commands.show->add_option("files", options.inputs, "files to show")->required();
  commands.show->footer(examples({
      {"dgxconv show *.DGX", "the drawings here, one after another"},
      {"TRAXIM_GRAPHICS=symbols dgxconv show PLAN.PCX", "drawn in characters, whatever the terminal can do"},
  }));
  return commands;
}

std::vector<std::string> input_extensions(const CLI::App& subcommand) {
  const std::string& name = subcommand.get_name();
  // A name not listed gives nullptr and so the extensions of every format, which info and show
  // rely on. A converting subcommand renamed in define_command_line but not here would silently
  // get the same.
  const Direction* direction = name == "to-pcx"     ? &Direction::to_pcx
                               : name == "to-dgx"   ? &Direction::to_dgx
                               : name == "to-png"   ? &Direction::to_png
                               : name == "from-png" ? &Direction::from_png
                                                    : nullptr;
  if (direction != nullptr) return {direction->input->extension};
  std::vector<std::string> every;
  for (const convert::FileFormat* format : convert::file_formats()) every.push_back(format->extension);
  return every;
}

}  // namespace dgxconv
