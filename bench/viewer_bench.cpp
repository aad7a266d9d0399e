// The viewer's scroll step on the terminal presenter, in each graphics kind: a 640x768 page
// in CGA 640x200 with its window of 170 lines and the hint texts, moved 128 lines, shown
// on a pseudo-terminal of 80x25 cells of 9x19 pixels as the program shows it (mode set
// through int 10h, present()). Per kind: the time present() takes and the bytes the
// terminal receives for one step. Beside it the same frame through the chafa command
// line (the anchor, on a pseudo-terminal of the same size) and through libchafa's own
// sixel encoder.
//
//   viewer_bench [PAGE.PCX] [STEPS]
#include <chafa.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "convert/byte_stream.h"
#include "convert/pcx_reader.h"
#include "pc/clock.h"
#include "pc/host/terminal.h"
#include "pc/machine.h"
#include "terminal_graphics/frame_scaler.h"
#include "terminal_graphics/png_encoder.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

constexpr int kWindowLines = 170;
constexpr int kStepLines = 128;
constexpr uint8_t kCgaMode = 0x06;
constexpr unsigned short kColumns = 80;
constexpr unsigned short kRows = 25;
constexpr unsigned short kWidthPixels = 720;   // 9 per cell
constexpr unsigned short kHeightPixels = 475;  // 19 per cell

struct Page {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> pixels;  // 0 or 1
};

Page load_page(const char* path) {
  std::ifstream file(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  if (bytes.size() < convert::kPcxHeaderBytes) return {};
  const auto geometry = convert::pcx_geometry(std::span<const uint8_t>(bytes).first(convert::kPcxHeaderBytes));
  if (!geometry.ok() || geometry.value().bits_per_pixel != 1) return {};
  std::vector<uint8_t> image(geometry.value().image_bytes());
  convert::MemorySource source(std::span<const uint8_t>(bytes).subspan(convert::kPcxHeaderBytes));
  if (!convert::decode_pcx_body(source, image).ok()) return {};
  Page page{int(geometry.value().page_width), int(geometry.value().page_height), {}};
  page.pixels.resize(size_t(page.width) * size_t(page.height));
  for (int y = 0; y < page.height; ++y) {
    for (int x = 0; x < page.width; ++x) {
      const uint8_t byte = image[size_t(y) * geometry.value().bytes_per_line + size_t(x / 8)];
      page.pixels[size_t(y) * size_t(page.width) + size_t(x)] = (byte >> (7 - x % 8)) & 1;
    }
  }
  return page;
}

// Characters as outlined boxes: the texts' pixels without a font.
void draw_text(pc::GraphicsScreen& screen, int x, int y, std::string text) {
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 7; ++column) {
        if (row == 0 || row == 6 || column == 0 || column == 6) screen.at(x + int(i) * 8 + column, y + row) = 1;
      }
    }
  }
  screen.texts.push_back({x, y, std::move(text), 1});
}

// The viewer's screen with the window at `line` of the page.
void draw_view(pc::GraphicsScreen& screen, const Page& page, int line) {
  screen.mode = kCgaMode;
  screen.width = 640;
  screen.height = 200;
  screen.palette[0] = 0x000000;
  screen.palette[1] = 0xFFFFFF;
  screen.pixels.assign(640 * 200, 0);
  screen.texts.clear();
  draw_text(screen, 0, 175, "FULLPAGE.PCX");
  draw_text(screen, 120, 175, "Press ESC to continue...");
  draw_text(screen, 0, 187, "Press cursor keys, page keys to scroll");
  for (int y = 0; y < kWindowLines && line + y < page.height; ++y) {
    for (int x = 0; x < 640 && x < page.width; ++x)
      screen.at(x, y) = page.pixels[size_t(line + y) * size_t(page.width) + size_t(x)];
  }
  screen.touch();
}

// A pseudo-terminal whose output a thread reads and counts.
class CountingTerminal {
 public:
  CountingTerminal() {
    winsize size{};
    size.ws_row = kRows;
    size.ws_col = kColumns;
    size.ws_xpixel = kWidthPixels;
    size.ws_ypixel = kHeightPixels;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::thread([this] {
      char buffer[65536];
      pollfd entry{master_, POLLIN, 0};
      while (!stop_) {
        if (poll(&entry, 1, 20) <= 0) continue;
        const ssize_t count = read(master_, buffer, sizeof buffer);
        if (count <= 0) break;
        bytes_ += size_t(count);
      }
    });
  }
  ~CountingTerminal() {
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool open() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  // Bytes received so far, once nothing more has come for a moment.
  size_t settled_bytes() {
    size_t seen = bytes_;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      if (bytes_ == seen) return seen;
      seen = bytes_;
    }
  }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<size_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

struct Measure {
  double median_ms = 0;
  double mean_ms = 0;
  size_t step_bytes = 0;   // median over the steps
  size_t first_bytes = 0;  // the first frame, the screen cleared before it
  bool ok = false;
};

double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Scroll steps through the terminal presenter, its terminal the pseudo-terminal.
Measure measure_presenter(const char* kind, const Page& page, int steps) {
  Measure result;
  CountingTerminal terminal;
  if (!terminal.open()) return result;
  const int saved_in = dup(STDIN_FILENO);
  const int saved_out = dup(STDOUT_FILENO);
  std::fflush(stdout);
  dup2(terminal.slave(), STDIN_FILENO);
  dup2(terminal.slave(), STDOUT_FILENO);
  setenv("TRAXIM_GRAPHICS", kind, 1);
  setenv("TERM", "xterm-256color", 1);
  {
    std::string error;
    auto presenter = pc::host::make_terminal_presenter(error);
    if (presenter) {
      pc::SystemClock clock;
      pc::Machine machine(pc::MachineConfig::from_host(), *presenter, clock);
      pc::ScopedMachine scope(machine);
      pc::Cpu& cpu = machine.cpu();
      cpu.ax = kCgaMode;
      machine.raise(0x10, cpu);
      const size_t before = terminal.settled_bytes();
      draw_view(machine.graphics(), page, 0);
      presenter->present(machine);
      result.first_bytes = terminal.settled_bytes() - before;
      std::vector<double> times;
      std::vector<double> bytes;
      for (int step = 1; step <= steps; ++step) {
        draw_view(machine.graphics(), page, step % 2 ? kStepLines : 0);
        const size_t start_bytes = terminal.settled_bytes();
        const auto start = Clock::now();
        presenter->present(machine);
        times.push_back(duration<double, std::milli>(Clock::now() - start).count());
        bytes.push_back(double(terminal.settled_bytes() - start_bytes));
      }
      result.median_ms = median(times);
      for (double t : times) result.mean_ms += t / double(times.size());
      result.step_bytes = size_t(median(bytes));
      result.ok = true;
    }
  }
  pc::host::terminal_restore();
  std::fflush(stdout);
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  return result;
}

bool write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(bytes.data(), std::streamsize(bytes.size()));
  return bool(file);
}

// One run of the chafa command line on the pseudo-terminal: wall time and bytes.
Measure measure_command(const std::vector<std::string>& arguments, int runs) {
  Measure result;
  std::vector<double> times;
  std::vector<double> bytes;
  for (int run = 0; run < runs; ++run) {
    CountingTerminal terminal;
    if (!terminal.open()) return result;
    const size_t before = terminal.settled_bytes();
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
      dup2(terminal.slave(), STDIN_FILENO);
      dup2(terminal.slave(), STDOUT_FILENO);
      dup2(terminal.slave(), STDERR_FILENO);
      std::vector<char*> argv;
      for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
      argv.push_back(nullptr);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    times.push_back(duration<double, std::milli>(Clock::now() - start).count());
    bytes.push_back(double(terminal.settled_bytes() - before));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return result;
  }
  result.median_ms = median(times);
  for (double t : times) result.mean_ms += t / double(times.size());
  result.step_bytes = size_t(median(bytes));
  result.ok = true;
  return result;
}

// libchafa's sixel encoder on the same canvas, which has to find the palette itself.
Measure measure_libchafa_sixel(const pc::host::IndexedFrame& frame, int runs) {
  Measure result;
  const std::vector<uint8_t> rgba = pc::host::rgba_pixels(frame);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  const char* mlterm[] = {"TERM=mlterm", nullptr};
  ChafaTermInfo* sixel_info = chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(mlterm));
  chafa_term_info_supplement(info, sixel_info);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = Clock::now();
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, CHAFA_PIXEL_MODE_SIXELS);
    chafa_canvas_config_set_geometry(config, kColumns, kRows - 1);
    chafa_canvas_config_set_cell_geometry(config, kWidthPixels / kColumns, kHeightPixels / kRows);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), frame.width, frame.height,
                                 frame.width * 4);
    GString* out = chafa_canvas_print(canvas, info);
    times.push_back(duration<double, std::milli>(Clock::now() - start).count());
    result.step_bytes = out->len;
    g_string_free(out, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
  }
  chafa_term_info_unref(sixel_info);
  chafa_term_info_unref(info);
  result.median_ms = median(times);
  result.ok = true;
  return result;
}

std::string cell(const Measure& m, bool bytes) {
  if (!m.ok) return "-";
  char text[32];
  if (bytes) {
    std::snprintf(text, sizeof text, "%.1f KB", double(m.step_bytes) / 1024);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms", m.median_ms);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  const char* page_path = argc > 1 ? argv[1] : TRAXIM_SAMPLES_DIR "/FULLPAGE.PCX";
  const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 60;
  const Page page = load_page(page_path);
  if (page.width != 640 || page.height < kWindowLines + kStepLines) {
    std::fprintf(stderr, "viewer_bench: %s is not a 1-bit page 640 pixels wide of at least %d lines\n", page_path,
                 kWindowLines + kStepLines);
    return 1;
  }

  // The frame after the step, as files for the command line.
  pc::GraphicsScreen screen;
  draw_view(screen, page, kStepLines);
  const std::string folder = std::filesystem::temp_directory_path().string();
  const std::string canvas_png = folder + "/viewer_bench_canvas_" + std::to_string(getpid()) + ".png";
  const std::string screen_png = folder + "/viewer_bench_screen_" + std::to_string(getpid()) + ".png";
  const pc::host::IndexedFrame canvas =
      pc::host::scale_screen(screen, pc::host::letterboxed_canvas(kColumns, kRows - 1, 9, 19, 6));
  const pc::host::IndexedFrame whole = pc::host::scale_screen(screen, pc::host::filled_canvas(640, 200));
  const bool files =
      write_file(canvas_png, pc::host::png_image(canvas)) && write_file(screen_png, pc::host::png_image(whole));

  struct Row {
    const char* kind;
    std::vector<std::string> command;
    double goal_ms;
    double goal_kb;
    Measure ours;
    Measure anchor;
  };
  const std::vector<std::string> pixels = {"-s", "80x24", "--scale", "max", "--dither", "none", "--animate", "off"};
  std::vector<Row> rows = {
      {"sixel", {"chafa", "-f", "sixels"}, 16, 30, {}, {}},
      {"kitty", {"chafa", "-f", "kitty"}, 0, 100, {}, {}},
      {"symbols",
       {"chafa", "-f", "symbols", "-s", "80x25", "--stretch", "-c", "16", "--symbols", "block+border+space", "--dither",
        "none", "--animate", "off", screen_png},
       16,
       10,
       {},
       {}},
  };
  for (Row& row : rows) {
    if (row.command.size() == 3) {
      row.command.insert(row.command.end(), pixels.begin(), pixels.end());
      row.command.push_back(canvas_png);
    }
    row.ours = measure_presenter(row.kind, page, steps);
    if (files) row.anchor = measure_command(row.command, 10);
  }
  const Measure library_sixel = measure_libchafa_sixel(canvas, 20);
  std::remove(canvas_png.c_str());
  std::remove(screen_png.c_str());

  std::printf("One scroll step (%d lines) of %s (%dx%d) in CGA 640x200, 80x24 cells of 9x19 pixels,\n", kStepLines,
              page_path, page.width, page.height);
  std::printf("median of %d steps through the terminal presenter; the chafa command line on the same frame.\n\n",
              steps);
  std::printf("| kind | time per frame | bytes per frame | first frame | goal | chafa command line | its bytes |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  bool met = true;
  for (const Row& row : rows) {
    char goal[64];
    if (row.goal_ms > 0) {
      std::snprintf(goal, sizeof goal, "<= %.0f ms, <= %.0f KB", row.goal_ms, row.goal_kb);
    } else {
      std::snprintf(goal, sizeof goal, "<= %.0f KB", row.goal_kb);
    }
    char first[32];
    std::snprintf(first, sizeof first, "%.1f KB", double(row.ours.first_bytes) / 1024);
    std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", row.kind, cell(row.ours, false).c_str(),
                cell(row.ours, true).c_str(), first, goal, cell(row.anchor, false).c_str(),
                cell(row.anchor, true).c_str());
    met = met && row.ours.ok && (row.goal_ms == 0 || row.ours.median_ms <= row.goal_ms) &&
          double(row.ours.step_bytes) <= row.goal_kb * 1024 &&
          (!row.anchor.ok || row.ours.median_ms <= row.anchor.median_ms);
  }
  std::printf("\nlibchafa's own sixel encoder on the same canvas: %s, %s\n", cell(library_sixel, false).c_str(),
              cell(library_sixel, true).c_str());
  if (!files || !rows[0].anchor.ok) std::printf("(the chafa command line did not run: is Debian's chafa installed?)\n");
  std::printf("goals %s\n", met ? "met" : "NOT met");
  return 0;
}
