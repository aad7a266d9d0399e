// dgxconv: converts drawings to PCX and PNG and those images to drawings in batches, with TRAXIM's
// exact output, and tells what files are.
#include <CLI/CLI.hpp>

#include <cstdio>
#include <optional>
#include <string>
#include <thread>

#include "dgxconv/batch.h"
#include "dgxconv/host_files.h"
#include "dgxconv/info.h"

namespace {

constexpr int kUsageError = 2;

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

void add_output_options(CLI::App& command, Options& options, const char* input_help) {
  // An empty name (an unset shell variable) must not fall back to the default output name.
  auto* file = command.add_option("-o,--output", options.output_file, "output file (one input only)")
                   ->check(CLI::Validator(
                       [](std::string& name) { return name.empty() ? std::string("needs a file name") : std::string(); },
                       "FILE"));
  command.add_option("-d,--directory", options.output_folder, "folder for the outputs")
      ->excludes(file)
      ->check(CLI::ExistingDirectory);
  command.add_option("-j,--jobs", options.jobs, "conversions run in parallel (default: processors)")
      ->check(CLI::Range(1u, 1024u));
  command.add_option("inputs", options.inputs, input_help)->required();
}

void add_pcx_options(CLI::App& command, Options& options, const char* input_help) {
  auto* reversed = command.add_flag("--reversed", options.reversed, "black and white exchanged (default)");
  command.add_flag("--normal", options.normal, "colours as drawn")->excludes(reversed);
  add_output_options(command, options, input_help);
}

// The first word that is no option, when it names no subcommand: CLI11 would only say that
// one is required.
std::optional<std::string> unknown_subcommand(CLI::App& app, int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string word = argv[i];
    if (word.starts_with("-")) continue;
    for (const CLI::App* command : app.get_subcommands({})) {
      if (command->check_name(word)) return std::nullopt;
    }
    return word;
  }
  return std::nullopt;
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
  dgxconv::hold_closed_standard_descriptors();
  CLI::App app{"Converts DIAGRIX drawings to PCX and PNG images and such images to drawings.", "dgxconv"};
  app.set_version_flag("--version", std::string("dgxconv ") + TRAXIM_VERSION);
  app.require_subcommand(1);
  Options options;
  CLI::App* to_pcx = app.add_subcommand("to-pcx", "drawings (.DGX) to PCX images");
  to_pcx->add_option("--type", options.type, "bw640: 1 bit, 640x200; color320: 2 bits, 320x200")
      ->check(CLI::IsMember({"bw640", "color320"}));
  add_pcx_options(*to_pcx, options, "drawing files");
  CLI::App* to_dgx = app.add_subcommand("to-dgx", "one-plane PCX images of 1 or 2 bits to drawings");
  add_pcx_options(*to_dgx, options, "PCX files");
  CLI::App* to_png = app.add_subcommand("to-png", "drawings (.DGX) to 1-bit grey PNG images, drawn black on white");
  to_png->add_flag("--negative", options.negative, "drawn white on black");
  add_output_options(*to_png, options, "drawing files");
  CLI::App* from_png = app.add_subcommand("from-png", "PNG images of any kind to drawings");
  from_png->add_flag("--negative", options.negative, "light drawing on a dark image: drawn where not darker");
  from_png->add_option("--threshold", options.threshold, "drawn where the luminance (0-255) is below it (default 128)")
      ->check(CLI::Range(0u, 255u));
  add_output_options(*from_png, options, "PNG files");
  CLI::App* info = app.add_subcommand("info", "what each drawing, PCX or PNG file holds, and its first problem");
  info->add_flag("--json", options.json, "one JSON object per line");
  info->add_option("files", options.inputs, "files to look at")->required();
  app.footer(
      "Each output is named after its input (up to the first '.', in capitals, with .PCX, .PNG or\n"
      ".DGX) in the -d folder or the current directory. Exit status: 0 all converted, 1 any failed\n"
      "(info: any file with a problem), 2 usage.");

  try {
    app.parse(argc, argv);
    if (!info->parsed() && !options.output_file.empty() && options.inputs.size() > 1) {
      throw CLI::ValidationError("-o", "takes one input only");
    }
  } catch (const CLI::ParseError& error) {
    if (error.get_exit_code() != 0 && app.get_subcommands().empty()) {
      if (std::optional<std::string> word = unknown_subcommand(app, argc, argv)) {
        std::fprintf(stderr, "dgxconv: %s: unknown subcommand; the subcommands are %s\nRun with --help for more information.\n",
                     word->c_str(), subcommand_list(app).c_str());
        return kUsageError;
      }
    }
    int status = app.exit(error);
    return status == 0 ? 0 : kUsageError;
  }

  if (info->parsed()) return dgxconv::run_info(options.inputs, options.json, stdout, stderr);
  dgxconv::BatchSettings settings;
  settings.direction = to_pcx->parsed()   ? dgxconv::Direction::to_pcx
                       : to_dgx->parsed() ? dgxconv::Direction::to_dgx
                       : to_png->parsed() ? dgxconv::Direction::to_png
                                          : dgxconv::Direction::from_png;
  settings.png.rule.negative = options.negative;
  settings.png.rule.threshold = options.threshold;
  settings.conversion.output_type =
      options.type == "color320" ? convert::OutputType::colour : convert::OutputType::black_and_white;
  settings.conversion.reversed = !options.normal;
  settings.output_file = options.output_file;
  settings.output_folder = options.output_folder;
  settings.jobs = options.jobs;
  return dgxconv::run_batch(options.inputs, settings, stderr);
}
