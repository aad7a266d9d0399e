// What TRAXIM's convert dialogue adds to a conversion: the whole command driven headless with its
// keys scripted (so every wait for a key ends at once), beside dgxconv's conversion of the same
// file in this process and dgxconv run as a program, both directions on one drawing.
//   convert_dialogue_bench [DRAWING.DGX] [REPEATS]      (default: samples/FULLPAGE.DGX, 200)
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dgxconv/batch.h"
#include "headless_presenter.h"
#include "host_base/key_words.h"
#include "pc/dos/client.h"
#include "pc/dos/files.h"
#include "pc/machine.h"
#include "shell/convert_command.h"
#include "shell/dos_streams.h"
#include "shell/globals.h"
#include "shell/startup.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double median_ms(std::vector<double> samples) {
  std::sort(samples.begin(), samples.end());
  return samples[samples.size() / 2];
}

double time_ms(const std::function<void()>& work) {
  const auto start = Clock::now();
  work();
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The keys of one conversion with the proposed output name: the input typed over "*.*", ESC out
// of the viewer when the input is viewed, YES to convert it, Enter on the proposal, YES to the
// summary, a key for message 28. The pauses let the 15-key buffer take the keys in batches and
// keep the message's flush from eating its key.
void script_conversion(pc::host::HeadlessPresenter& keys, const std::string& input, bool viewed) {
  for (int i = 0; i < 3; ++i) keys.push_key(pc::keys::kBackspace);
  keys.pause(1);
  keys.type(input);
  keys.pause(1);
  keys.push_key(pc::keys::kEnter);
  if (viewed) keys.push_key(pc::keys::kEscape);
  keys.push_key(pc::keys::for_ascii('y'));
  keys.pause(1);
  keys.push_keys({pc::keys::kEnter, pc::keys::for_ascii('y')});
  keys.pause(3);
  keys.push_key(pc::keys::kSpace);
}

int run_program(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read_bytes(const fs::path& path) {
  std::string bytes(fs::file_size(path), '\0');
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return {};
  const size_t got = std::fread(bytes.data(), 1, bytes.size(), file);
  std::fclose(file);
  bytes.resize(got);
  return bytes;
}

// The calls by name the dialogue makes through DOS, alone: the input looked for, opened by the check
// and by the load (the PCX steps: by the check, the load's header and the kit's loader), the output
// created and put in place. Each resolves its name one folder at a time from the drive's root.
void name_calls(int direction, const std::string& input, const std::string& output) {
  pc::dos::Client dos = shell::dos_client();
  dos.find_first(input, 0);
  for (int opens = direction == 0 ? 2 : 3; opens > 0; --opens) dos.close(dos.open(input, pc::dos::kAccessRead).handle);
  dos.close(dos.create(output).handle);
}

// Entries of the folders from the root down to folder: what the emulated DOS lists, with a stat
// of each, for every name it resolves there.
size_t entries_on_the_way(const fs::path& folder) {
  size_t count = 0;
  std::error_code ignored;
  for (fs::path at = folder;; at = at.parent_path()) {
    for (auto it = fs::directory_iterator(at, ignored); it != fs::directory_iterator(); it.increment(ignored)) ++count;
    if (at == at.root_path() || at.parent_path() == at) break;
  }
  return count;
}

struct Direction {
  const char* label;
  int convert_direction;
  std::string input;
  std::string output;
  dgxconv::Direction batch_direction;
  const char* batch_word;
};

// One direction, repeats times: the dialogue, dgxconv's codec on the same file in this process, the
// DOS name calls alone and dgxconv as a program; one row of medians. False when the dialogue went
// wrong.
bool measure(pc::host::HeadlessPresenter& presenter, const Direction& direction, bool viewed, int repeats,
             dgxconv::Workspace& workspace) {
  dgxconv::BatchSettings settings;  // TRAXIM's start settings, as both programs default to them
  settings.direction = direction.batch_direction;
  shell::settings.view_mode = viewed ? shell::ViewMode::input : shell::ViewMode::none;
  const std::string copy = "COPY" + direction.output.substr(direction.output.find('.'));
  std::vector<double> dialogue, codec, names, program;
  for (int i = 0; i < repeats; ++i) {
    script_conversion(presenter, direction.input, viewed);
    shell::dialogue.convert_direction = shell::Direction(direction.convert_direction);
    dialogue.push_back(time_ms(shell::convert_command));
    if (presenter.keys_left() != 0) {
      std::fprintf(stderr, "convert_dialogue_bench: the dialogue left keys unread\n");
      return false;
    }
    codec.push_back(time_ms([&] { dgxconv::convert_one(direction.input, copy, settings, workspace); }));
    names.push_back(time_ms([&] { name_calls(direction.convert_direction, direction.input, "NAMES.TMP"); }));
#ifdef DGXCONV_PATH
    program.push_back(time_ms([&] { run_program({DGXCONV_PATH, direction.batch_word, "-o", copy, direction.input}); }));
#endif
  }
  if (read_bytes(direction.output) != read_bytes(copy)) {
    std::fprintf(stderr, "convert_dialogue_bench: %s differs from dgxconv's\n", direction.output.c_str());
    return false;
  }
  const double added = median_ms(dialogue) - median_ms(codec);
  std::printf("| %-15s | %-6s | %9.3f | %16.3f | %8.3f | %15.3f | %13.3f | %16.3f |\n", direction.label,
              viewed ? "yes" : "no", median_ms(dialogue), median_ms(codec), added, median_ms(names),
              added - median_ms(names), program.empty() ? 0.0 : median_ms(program));
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path source = argc > 1 ? fs::path(argv[1]) : fs::path(SAMPLES_DIR) / "FULLPAGE.DGX";
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;
  const fs::path work = fs::temp_directory_path() / ("dialogue-bench-" + std::to_string(getpid()));
  fs::create_directories(work);
  fs::copy_file(source, work / "PAGE.DGX", fs::copy_options::overwrite_existing);
  fs::current_path(work);

  // The PCX the way back starts from, as dgxconv writes it.
  dgxconv::Workspace workspace;
  if (dgxconv::convert_one("PAGE.DGX", "BACK.PCX", dgxconv::BatchSettings{}, workspace).failed) {
    std::fprintf(stderr, "convert_dialogue_bench: %s does not convert\n", source.c_str());
    return 1;
  }

  pc::MachineConfig config = pc::MachineConfig::from_host();
  config.host_start_dir = work.string();
  pc::VirtualClock clock;
  pc::host::HeadlessPresenter presenter;
  pc::Machine machine(config, presenter, clock);
  pc::ScopedMachine scope(machine);
  shell::startup();

  const Direction directions[] = {
      {"drawing to PCX", 0, "PAGE.DGX", "PAGE.PCX", dgxconv::Direction::to_pcx, "to-pcx"},
      {"PCX to drawing", 1, "BACK.PCX", "BACK.DGX", dgxconv::Direction::to_dgx, "to-dgx"},
  };
  std::printf("%s, %d runs each, median ms; each DOS name call lists %zu entries on the way to the folder\n\n",
              source.filename().c_str(), repeats, entries_on_the_way(work));
  std::printf("| %-15s | %-6s | %9s | %16s | %8s | %15s | %13s | %16s |\n", "direction", "viewed", "dialogue",
              "dgxconv's codec", "added", "DOS name calls", "added beside", "dgxconv program");
  std::printf(
      "|-----------------|--------|-----------|------------------|----------|-----------------|---------------|--------"
      "----------|\n");
  for (const bool viewed : {false, true}) {
    for (const Direction& direction : directions) {
      if (!measure(presenter, direction, viewed, repeats, workspace)) return 1;
    }
  }
  std::error_code ignored;
  fs::current_path(fs::temp_directory_path(), ignored);
  fs::remove_all(work, ignored);
  return 0;
}
