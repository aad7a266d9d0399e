// dgxconv: converts drawings to PCX and PNG and those images to drawings in batches, with TRAXIM's
// exact output, tells what files are and shows them in the terminal.
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "dgxconv/batch.h"
#include "dgxconv/info.h"
#include "dgxconv/show_program.h"
#include "host_files/standard_descriptors.h"

namespace {

constexpr int kUsageError = 2;
constexpr const char* kMoreInformation = "dgxconv: Run with --help for more information.\n";

struct Options {
  std::string type = "bw640";
  bool reversed = false;
  bool normal = false;
  bool negative = false;
  unsigned threshold = convert::kDefaultPngThreshold;
  bool json = false;
  std::string output_file;
  std::string output_folder;
  unsigned jobs = std::max(1u, std::thread::hardware_concurrency());
  std::vector<std::string> inputs;
};

// Digits only, in decimal: "1.5", "+2" and "4k" are no whole number, though a number parser
// would take a part of them.
CLI::Validator whole_number(unsigned low, unsigned high, std::string what) {
  return CLI::Validator(
      [=](std::string& text) {
        bool digits = !text.empty() && text.size() <= 9 && text.find_first_not_of("0123456789") == std::string::npos;
        unsigned long value = digits ? std::stoul(text) : 0;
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
        if (name.empty()) return std::string("needs a folder name");
        struct stat status;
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

void add_output_options(CLI::App& command, Options& options, const char* input_help) {
  // An empty name (an unset shell variable) must not fall back to the default output name.
  auto* file =
      command.add_option("-o,--output", options.output_file, "output file (one input only)")
          ->check(CLI::Validator(
              [](std::string& name) { return name.empty() ? std::string("needs a file name") : std::string(); },
              "FILE"));
  command.add_option("-d,--directory", options.output_folder, "folder for the outputs")
      ->excludes(file)
      ->check(existing_folder());
  command.add_option("-j,--jobs", options.jobs, "conversions run in parallel, 1 to 1024 (default: processors)")
      ->transform(whole_number(1, 1024, " of jobs"));
  command.add_option("inputs", options.inputs, input_help)->required();
}

void add_pcx_options(CLI::App& command, Options& options, const char* input_help) {
  auto* reversed = command.add_flag("--reversed", options.reversed, "black and white exchanged (default)");
  command.add_flag("--normal", options.normal, "colours as drawn")->excludes(reversed);
  add_output_options(command, options, input_help);
}

std::string subcommand_list(CLI::App& app);

CLI::App* subcommand_named(CLI::App& app, const std::string& word) {
  for (CLI::App* command : app.get_subcommands({})) {
    if (command->check_name(word)) return command;
  }
  return nullptr;
}

// What is wrong with the words before the subcommand, where CLI11 would say only that one is
// required, or list an option there among arguments it did not expect (in reverse order):
// the first word that is neither the subcommand nor dgxconv's own --help or --version.
std::optional<std::string> problem_before_subcommand(CLI::App& app, int argc, char** argv) {
  CLI::App* named = nullptr;
  for (int i = 1; i < argc && named == nullptr; ++i) named = subcommand_named(app, argv[i]);
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (subcommand_named(app, word) != nullptr) return std::nullopt;
    if (!word.starts_with("-") || word == "-") {
      return word + ": unknown subcommand; the subcommands are " + subcommand_list(app);
    }
    std::string name = word.substr(0, word.find('='));
    if (app.get_option_no_throw(name) != nullptr) continue;
    std::vector<CLI::App*> commands = app.get_subcommands({});
    if (named != nullptr) commands.insert(commands.begin(), named);
    for (CLI::App* command : commands) {
      if (command->get_option_no_throw(name) != nullptr) {
        return name + ": options go after the subcommand, as in: dgxconv " + command->get_name() + " " + name + " ...";
      }
    }
    return name + ": no such option";
  }
  return std::nullopt;
}

// The first argument a subcommand did not expect, in the order given.
std::optional<std::string> unexpected_argument(CLI::App& app) {
  for (CLI::App* command : app.get_subcommands()) {
    std::vector<std::string> extras = command->remaining();
    if (extras.empty()) continue;
    const std::string& word = extras.front();
    if (word.starts_with("-") && word != "-") {
      return word.substr(0, word.find('=')) + ": no such option for " + command->get_name();
    }
    return word + ": not expected";
  }
  return std::nullopt;
}

// CLI11's text for a line of ours: the arguments it quotes masked, "inputs is required" said
// as a user would.
std::string usage_text(const CLI::Error& error) {
  std::string text = error.what();
  constexpr std::string_view kRequired = " is required";
  if (dynamic_cast<const CLI::RequiredError*>(&error) != nullptr && text.ends_with(kRequired) &&
      (text.starts_with("inputs") || text.starts_with("files"))) {
    return "no " + text.substr(0, text.size() - kRequired.size()) + " given";
  }
  // "--jobs: 1 required UINT:N missing": an option given last, without its value.
  size_t colon = text.find(": ");
  if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr && colon != std::string::npos &&
      text.ends_with(" missing") && text.find(" required ", colon) != std::string::npos) {
    return dgxconv::printable_name(text.substr(0, colon)) + ": wants a value";
  }
  // "Could not convert: --json = maybe": a flag given a value it cannot take.
  constexpr std::string_view kNotConverted = "Could not convert: ";
  size_t equals = text.find(" = ");
  if (dynamic_cast<const CLI::ConversionError*>(&error) != nullptr && text.starts_with(kNotConverted) &&
      equals != std::string::npos) {
    return dgxconv::printable_name(text.substr(kNotConverted.size(), equals - kNotConverted.size())) +
           ": takes no value, not \"" + dgxconv::printable_name(text.substr(equals + 3)) + "\"";
  }
  return dgxconv::printable_name(text);
}

std::string subcommand_list(CLI::App& app) {
  std::string list;
  std::vector<CLI::App*> commands = app.get_subcommands({});
  for (size_t i = 0; i < commands.size(); ++i) {
    if (i > 0) list += i + 1 == commands.size() ? " and " : ", ";
    list += commands[i]->get_name();
  }
  return list;
}

}  // namespace

int main(int argc, char** argv) {
  host_files::hold_standard_descriptors();
  CLI::App app{"Converts DIAGRIX drawings to PCX and PNG images and such images to drawings.", "dgxconv"};
  app.set_version_flag("--version", std::string("dgxconv ") + TRAXIM_VERSION);
  app.require_subcommand(1);
  // Every line of the program starts with its name, CLI11's own too.
  app.failure_message([](const CLI::App*, const CLI::Error& error) {
    return "dgxconv: " + usage_text(error) + "\n" + kMoreInformation;
  });
  Options options;
  CLI::App* to_pcx = app.add_subcommand("to-pcx", "drawings (.DGX) to PCX images");
  to_pcx->add_option("--type", options.type, "bw640: 1 bit, 640x200; color320: 2 bits, 320x200")
      ->check(one_of({"bw640", "color320"}));
  add_pcx_options(*to_pcx, options, "drawing files");
  CLI::App* to_dgx = app.add_subcommand("to-dgx", "one-plane PCX images of 1 or 2 bits to drawings");
  add_pcx_options(*to_dgx, options, "PCX files");
  CLI::App* to_png = app.add_subcommand("to-png", "drawings (.DGX) to 1-bit grey PNG images, drawn black on white");
  to_png->add_flag("--negative", options.negative, "drawn white on black");
  add_output_options(*to_png, options, "drawing files");
  CLI::App* from_png = app.add_subcommand("from-png", "PNG images of any kind to drawings");
  from_png->add_flag("--negative", options.negative, "light drawing on a dark image: drawn where not darker");
  from_png->add_option("--threshold", options.threshold, "drawn where the luminance (0-255) is below it (default 128)")
      ->transform(whole_number(0, 255, ""));
  add_output_options(*from_png, options, "PNG files");
  CLI::App* info = app.add_subcommand("info", "what each drawing, PCX or PNG file holds, and its first problem");
  info->add_flag("--json", options.json, "one JSON object per line");
  info->add_option("files", options.inputs, "files to look at")->required();
  CLI::App* show = app.add_subcommand("show", "each drawing, PCX or PNG file drawn in the terminal, its name under it");
  show->add_option("files", options.inputs, "files to show")->required();
  app.footer(
      "Each output is named after its input (up to the first '.', in capitals, with .PCX, .PNG or\n"
      ".DGX) in the -d folder or the current directory. Exit status: 0 all converted, 1 any failed\n"
      "(info: any file with a problem; show: any file not shown), 2 usage.");

  try {
    app.parse(argc, argv);
    if (!info->parsed() && !show->parsed() && !options.output_file.empty() && options.inputs.size() > 1) {
      throw CLI::ValidationError("-o", "takes one input only");
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() != 0) {
      std::optional<std::string> line = problem_before_subcommand(app, argc, argv);
      if (!line && dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) line = unexpected_argument(app);
      if (line) {
        std::fprintf(stderr, "dgxconv: %s\n%s", dgxconv::printable_name(*line).c_str(), kMoreInformation);
        return kUsageError;
      }
    }
    int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }

  if (info->parsed()) return dgxconv::run_info(options.inputs, options.json, stdout, stderr);
  if (show->parsed()) {
    if (!isatty(STDOUT_FILENO)) {
      std::fputs(dgxconv::kShowNeedsATerminal, stderr);
      return kUsageError;
    }
    return dgxconv::run_show_program(options.inputs, stderr);
  }
  dgxconv::BatchSettings settings;
  settings.direction = to_pcx->parsed()   ? dgxconv::Direction::to_pcx
                       : to_dgx->parsed() ? dgxconv::Direction::to_dgx
                       : to_png->parsed() ? dgxconv::Direction::to_png
                                          : dgxconv::Direction::from_png;
  settings.conversion.png.negative = options.negative;
  settings.conversion.png.threshold = options.threshold;
  settings.conversion.output_type =
      options.type == "color320" ? convert::OutputType::colour : convert::OutputType::black_and_white;
  settings.conversion.reversed = !options.normal;
  settings.output_file = options.output_file;
  settings.output_folder = options.output_folder;
  settings.jobs = options.jobs;
  return dgxconv::run_batch(options.inputs, settings, stderr);
}
