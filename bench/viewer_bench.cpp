// The viewer's scroll step on the terminal presenter, in each graphics kind and window: a
// 640x768 page in CGA 640x200 with its window of 170 lines and the hint texts, moved 128
// lines, shown on a pseudo-terminal as the program shows it (mode set through int 10h,
// present()), the probe answered as a terminal of that kind would (a sixel one saying it
// shows images of any size, as foot and mlterm do). Per kind and window: the time present()
// takes and the bytes the terminal receives for one step; beside it libchafa's own encoder
// on the same canvas in the same run (for symbols: its choice among the same symbols).
//
//   viewer_bench [PAGE.PCX] [STEPS]
#include <chafa.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "one_bit_page.h"
#include "pc/clock.h"
#include "pc/host/graphics_face.h"
#include "pc/host/terminal.h"
#include "pc/machine.h"
#include "terminal_graphics/frame_scaler.h"
#include "terminal_graphics/symbol_matcher.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::duration;

// main() accepts only pages of at least kWindowLines + kStepLines = 298 lines, so that both scroll
// positions, 0 and 128, fill the whole window.
constexpr int kWindowLines = 170;
constexpr int kStepLines = 128;
constexpr uint8_t kCgaMode = 0x06;
constexpr int kSymbolCellPixels = 8;

using bench::load_page;
using bench::Page;

// Characters as outlined boxes: the texts' pixels without a font.
void draw_text(pc::GraphicsScreen& screen, int x, int y, std::string text) {
  // Each character takes 8 pixels across and its box fills 7, which leaves one dark column between
  // neighbours. Nothing here clips, so the caller has to choose x and y so that the text fits: the
  // longest hint has 38 characters and ends before x = 304.
  for (size_t i = 0; i < text.size(); ++i) {
    for (int row = 0; row < 7; ++row) {
      for (int column = 0; column < 7; ++column) {
        if (row == 0 || row == 6 || column == 0 || column == 6) screen.at(x + int(i) * 8 + column, y + row) = 1;
      }
    }
  }
  // The text is moved away only now, because the loop above still needs its length.
  screen.texts.push_back({x, y, std::move(text), 1});
}

// The viewer's screen with the window at `line` of the page.
void draw_view(pc::GraphicsScreen& screen, const Page& page, int line) {
  // The whole state of the screen is set on each call, so this works both on an empty
  // GraphicsScreen, as in main(), and on the machine's own screen between steps.
  screen.mode = kCgaMode;
  screen.width = 640;
  screen.height = 200;
  screen.palette[0] = 0x000000;
  screen.palette[1] = 0xFFFFFF;
  screen.pixels.assign(640 * 200, 0);
  // draw_text() appends to the list, so without this the hints of each earlier step would pile up
  // in it.
  screen.texts.clear();
  draw_text(screen, 0, 175, "FULLPAGE.PCX");
  draw_text(screen, 120, 175, "Press ESC to continue...");
  draw_text(screen, 0, 187, "Press cursor keys, page keys to scroll");
  // Rows 170 to 174 keep the 0 from assign() and separate the page from the hints, which start at
  // row 175. The bounds on the page's size keep the index inside its pixels.
  for (int y = 0; y < kWindowLines && line + y < page.height; ++y) {
    for (int x = 0; x < 640 && x < page.width; ++x)
      screen.at(x, y) = page.pixels[size_t(line + y) * size_t(page.width) + size_t(x)];
  }
  screen.touch();
}

// A terminal size in character cells, with the size of one cell in pixels. Both products have to
// fit the 16-bit pixel fields of winsize.
struct Window {
  const char* name;
  unsigned short columns;
  unsigned short rows;
  unsigned short cell_width;
  unsigned short cell_height;
};

// A pseudo-terminal whose output a thread reads and counts, answering the graphics probe
// as a terminal of `kind` would.
class CountingTerminal {
 public:
  CountingTerminal(const Window& window, pc::host::GraphicsKind kind) : kind_(kind) {
    winsize size{};
    size.ws_row = window.rows;
    size.ws_col = window.columns;
    // The window's size in pixels lets a program work out the cell size from the terminal itself:
    // 80 columns of 9 pixels give 720, 25 rows of 19 give 475.
    size.ws_xpixel = window.columns * window.cell_width;
    size.ws_ypixel = window.rows * window.cell_height;
    // When this fails no thread starts and slave_ stays -1, so open() is false and
    // measure_presenter() returns a result that is not ok.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    reader_ = std::thread([this] { read(); });
  }
  ~CountingTerminal() {
    // The reader has to finish before the descriptors close, or it could poll a number that is no
    // longer its own. It sees the flag after at most one poll timeout of 20 ms, unless output
    // keeps it busy for one more pass.
    stop_ = true;
    if (reader_.joinable()) reader_.join();
    if (slave_ >= 0) close(slave_);
    if (master_ >= 0) close(master_);
  }
  bool open() const { return slave_ >= 0; }
  int slave() const { return slave_; }
  // Bytes received so far, once nothing more has come for a moment.
  size_t settled_bytes() {
    // The count is settled when it did not change during one pause of 15 ms, so a call takes at
    // least that long and belongs outside a timed stretch. It is a running total since the
    // terminal opened; callers subtract two of them to get one frame.
    size_t seen = bytes_;
    for (;;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(15));
      if (bytes_ == seen) return seen;
      seen = bytes_;
    }
  }

 private:
  // Runs on the reader thread for the life of the terminal. It has to keep draining the master
  // side, since a writer on the slave side blocks once the pseudo-terminal's buffer is full.
  void read() {
    char buffer[65536];
    std::string asked;  // what came before the first frame, where the probe's queries are
    pollfd entry{master_, POLLIN, 0};
    while (!stop_) {
      if (poll(&entry, 1, 20) <= 0) continue;
      const ssize_t count = ::read(master_, buffer, sizeof buffer);
      if (count <= 0) break;
      bytes_ += size_t(count);
      // Once more than 4096 unanswered bytes have gathered, the output is taken to be frames, and
      // it is only counted from then on, without searching it for queries.
      if (asked.size() > 4096) continue;
      // Text is collected across reads because a query may arrive split between two of them.
      asked.append(buffer, size_t(count));
      answer(asked);
    }
  }
  void answer(std::string& asked) {
    using pc::host::GraphicsKind;
    // ESC [ c asks for the primary device attributes. Its arrival triggers the reply, and what
    // came before it tells which other queries were sent along. Each pass erases the text up to
    // and including these three bytes, so one query is answered once.
    for (size_t at; (at = asked.find("\033[c")) != std::string::npos;) {
      // This is xterm's query for the largest sixel image. It is answered only if it was asked,
      // ahead of the attributes, with success and 8192 by 8192 pixels.
      const bool limit_asked = asked.substr(0, at).find("\033[?2;4;0S") != std::string::npos;
      std::string reply;
      // The kitty reply confirms the graphics query with id 31 and then gives the attributes. In
      // the sixel reply below, attribute 4 announces sixel graphics; the symbols reply has
      // neither, which leaves text cells only.
      if (kind_ == GraphicsKind::kitty) reply = "\033_Gi=31;OK\033\\\033[?62;22c";
      if (kind_ == GraphicsKind::sixel) reply = limit_asked ? "\033[?2;0;8192;8192S\033[?63;4c" : "\033[?63;4c";
      if (kind_ == GraphicsKind::symbols) reply = "\033[?62;22c";
      (void)!write(master_, reply.data(), reply.size());
      asked.erase(0, at + 3);
    }
  }

  pc::host::GraphicsKind kind_;
  int master_ = -1;
  int slave_ = -1;
  // Written by the reader thread and polled by the measuring thread, hence atomic, as is the stop
  // flag.
  std::atomic<size_t> bytes_{0};
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

struct Measure {
  double median_ms = 0;
  size_t step_bytes = 0;   // median over the steps
  size_t first_bytes = 0;  // the first frame, the window cleared before it
  // Stays false when no terminal or presenter could be had; shown() then prints a dash and main()
  // counts the goals as not met.
  bool ok = false;
};

// Takes a copy because it sorts. With an even count it gives the upper of the two middle values:
// the 21st smallest of 40.
double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Scroll steps through the terminal presenter, its terminal the pseudo-terminal.
Measure measure_presenter(pc::host::GraphicsKind kind, const Window& window, const Page& page, int steps) {
  Measure result;
  CountingTerminal terminal(window, kind);
  if (!terminal.open()) return result;
  // The presenter is run on this process's own standard input and output, so both are kept here
  // and put back at the end.
  const int saved_in = dup(STDIN_FILENO);
  const int saved_out = dup(STDOUT_FILENO);
  // Table text still in stdio's buffer has to leave before the switch, or it would end up in the
  // pseudo-terminal and be counted there.
  std::fflush(stdout);
  dup2(terminal.slave(), STDIN_FILENO);
  dup2(terminal.slave(), STDOUT_FILENO);
  // The three settings make the run independent of the terminal the benchmark was started from.
  // They stay changed for the rest of the process.
  unsetenv("TRAXIM_GRAPHICS");
  unsetenv("TMUX");
  setenv("TERM", "xterm-256color", 1);
  {
    // The inner block ends the presenter and the machine while the pseudo-terminal is still
    // standard output, so what they write on closing does not reach the real one.
    std::string error;
    auto presenter = pc::host::make_terminal_presenter(error);
    if (presenter) {
      pc::SystemClock clock;
      pc::Machine machine(pc::MachineConfig::from_host(), *presenter, clock);
      pc::ScopedMachine scope(machine);
      pc::Cpu& cpu = machine.cpu();
      // AH = 0 selects the BIOS function that sets a video mode, and AL = 6 is CGA 640x200 in two
      // colours.
      cpu.ax = kCgaMode;
      machine.raise(0x10, cpu);
      // Waiting here keeps the output of the probe and the mode change out of the first frame's
      // count.
      const size_t before = terminal.settled_bytes();
      draw_view(machine.graphics(), page, 0);
      presenter->present(machine);
      result.first_bytes = terminal.settled_bytes() - before;
      std::vector<double> times;
      std::vector<double> bytes;
      for (int step = 1; step <= steps; ++step) {
        draw_view(machine.graphics(), page, step % 2 ? kStepLines : 0);
        // Drawing and settling come before the clock starts, so the time is that of present()
        // alone, with the previous frame fully drained.
        const size_t start_bytes = terminal.settled_bytes();
        const auto start = Clock::now();
        presenter->present(machine);
        times.push_back(duration<double, std::milli>(Clock::now() - start).count());
        bytes.push_back(double(terminal.settled_bytes() - start_bytes));
      }
      result.median_ms = median(times);
      result.step_bytes = size_t(median(bytes));
      result.ok = true;
    }
  }
  // This and the flush come before the descriptors are put back, so that any remaining output
  // still goes to the pseudo-terminal.
  pc::host::terminal_restore();
  std::fflush(stdout);
  dup2(saved_in, STDIN_FILENO);
  dup2(saved_out, STDOUT_FILENO);
  close(saved_in);
  close(saved_out);
  return result;
}

// libchafa's own encoder on the canvas the presenter draws for `window`: the same pixels
// in, its sixel or kitty bytes, or its symbols among ours, out.
Measure measure_libchafa(pc::host::GraphicsKind kind, const Window& window, const pc::GraphicsScreen& screen,
                         int runs) {
  using pc::host::GraphicsKind;
  Measure result;
  int columns = 0;
  int rows = 0;
  int cell_width = window.cell_width;
  int cell_height = window.cell_height;
  pc::host::IndexedFrame frame;
  ChafaSymbolMap* symbols = nullptr;
  if (kind == GraphicsKind::symbols) {
    const pc::host::CellBox box = pc::host::symbol_box(window.columns, window.rows);
    columns = box.columns;
    rows = box.rows;
    // Symbols are matched on pictures of 8x8 pixels, so the canvas has 8 pixels a cell whatever
    // the window's real cells are: 80 columns make 640 pixels.
    cell_width = cell_height = kSymbolCellPixels;
    frame = pc::host::scale_screen(screen, pc::host::filled_canvas(columns * cell_width, rows * cell_height));
    symbols = chafa_symbol_map_new();
    for (const pc::host::SymbolPicture& picture : pc::host::symbol_pictures(pc::host::SymbolSet::blocks_and_borders))
      chafa_symbol_map_add_by_range(symbols, picture.glyph, picture.glyph);
    chafa_symbol_map_add_by_range(symbols, U' ', U' ');
  } else {
    columns = window.columns;
    // The rows left free below pixel graphics are taken off here, so that libchafa fills the same
    // area.
    rows = window.rows - pc::host::kRowsLeftBelowPixels;
    // Sixel data comes in bands six pixels high, hence the 6; kitty images have no such step.
    const pc::host::WindowCanvas placed =
        pc::host::window_canvas(columns, rows, cell_width, cell_height, kind == GraphicsKind::sixel ? 6 : 1, {});
    frame = pc::host::scale_screen(screen, placed.canvas);
  }
  const std::vector<uint8_t> rgba = pc::host::rgba_pixels(frame);
  ChafaTermInfo* info = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  const char* term = kind == GraphicsKind::kitty ? "TERM=xterm-kitty" : "TERM=mlterm";
  // A list made for the purpose, ended by null, is used instead of the process's environment,
  // where measure_presenter() has set TERM to another terminal.
  const char* environment[] = {term, nullptr};
  ChafaTermInfo* detected = chafa_term_db_detect(chafa_term_db_get_default(), const_cast<gchar**>(environment));
  // Fills in only the sequences that the fallback lacks, such as those for images.
  chafa_term_info_supplement(info, detected);
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    // The clock covers setting up, drawing and encoding. Scaling and the conversion to RGBA were
    // done once before the loop, and freeing comes after the time is taken.
    const auto start = Clock::now();
    ChafaCanvasConfig* config = chafa_canvas_config_new();
    chafa_canvas_config_set_pixel_mode(config, kind == GraphicsKind::sixel   ? CHAFA_PIXEL_MODE_SIXELS
                                               : kind == GraphicsKind::kitty ? CHAFA_PIXEL_MODE_KITTY
                                                                             : CHAFA_PIXEL_MODE_SYMBOLS);
    chafa_canvas_config_set_geometry(config, columns, rows);
    chafa_canvas_config_set_cell_geometry(config, cell_width, cell_height);
    chafa_canvas_config_set_canvas_mode(config, CHAFA_CANVAS_MODE_TRUECOLOR);
    chafa_canvas_config_set_dither_mode(config, CHAFA_DITHER_MODE_NONE);
    if (symbols != nullptr) {
      chafa_canvas_config_set_symbol_map(config, symbols);
      chafa_canvas_config_set_preprocessing_enabled(config, FALSE);
    }
    ChafaCanvas* canvas = chafa_canvas_new(config);
    chafa_canvas_draw_all_pixels(canvas, CHAFA_PIXEL_RGBA8_UNASSOCIATED, rgba.data(), frame.width, frame.height,
                                 frame.width * 4);
    GString* out = chafa_canvas_print(canvas, info);
    times.push_back(duration<double, std::milli>(Clock::now() - start).count());
    // Each run encodes the same pixels with the same settings, so the last length stands for all
    // of them.
    result.step_bytes = out->len;
    g_string_free(out, TRUE);
    chafa_canvas_unref(canvas);
    chafa_canvas_config_unref(config);
  }
  if (symbols != nullptr) chafa_symbol_map_unref(symbols);
  chafa_term_info_unref(detected);
  chafa_term_info_unref(info);
  result.median_ms = median(times);
  result.ok = true;
  return result;
}

std::string kilobytes(size_t bytes) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f KB", double(bytes) / 1024);
  return text;
}

std::string shown(const Measure& m, bool bytes) {
  if (!m.ok) return "-";
  char text[32];
  if (bytes) {
    return kilobytes(m.step_bytes);
  } else {
    std::snprintf(text, sizeof text, "%.2f ms", m.median_ms);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  using pc::host::GraphicsKind;
  const char* page_path = argc > 1 ? argv[1] : TRAXIM_SAMPLES_DIR "/FULLPAGE.PCX";
  // atoi() gives 0 for text that is no number; the lower bound turns that, and negative counts,
  // into one step.
  const int steps = argc > 2 ? std::max(1, std::atoi(argv[2])) : 40;
  const Page page = load_page(page_path);
  if (page.width != 640 || page.height < kWindowLines + kStepLines) {
    std::fprintf(stderr, "viewer_bench: %s is not a 1-bit page 640 pixels wide of at least %d lines\n", page_path,
                 kWindowLines + kStepLines);
    return 1;
  }
  pc::GraphicsScreen screen;
  draw_view(screen, page, kStepLines);

  constexpr double kGoalMs = 16;
  const Window small{"80x25", 80, 25, 9, 19};
  const Window medium{"160x50", 160, 50, 9, 19};
  const Window large{"240x67", 240, 67, 9, 19};
  const Window full_hd{"1920x1080 px (192x54 of 10x20)", 192, 54, 10, 20};
  const struct {
    GraphicsKind kind;
    Window window;
    double goal_kb;  // 0: none
  } rows[] = {
      {GraphicsKind::symbols, small, 0},   {GraphicsKind::symbols, medium, 0},  {GraphicsKind::symbols, large, 0},
      {GraphicsKind::sixel, small, 0},     {GraphicsKind::sixel, medium, 0},    {GraphicsKind::sixel, large, 0},
      {GraphicsKind::kitty, small, 0},     {GraphicsKind::kitty, medium, 0},    {GraphicsKind::kitty, large, 0},
      {GraphicsKind::sixel, full_hd, 150}, {GraphicsKind::kitty, full_hd, 100},
  };

  std::printf("One scroll step (%d lines) of %s (%dx%d) in CGA 640x200, cells of 9x19 pixels unless said,\n",
              kStepLines, page_path, page.width, page.height);
  std::printf("median of %d steps through the terminal presenter; libchafa's own encoder on the same canvas.\n\n",
              steps);
  std::printf(
      "| kind | window | time per frame | bytes per frame | first frame | libchafa, same canvas | its bytes | goal "
      "|\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  bool met = true;
  for (const auto& row : rows) {
    const Measure ours = measure_presenter(row.kind, row.window, page, steps);
    const Measure peer = measure_libchafa(row.kind, row.window, screen, 10);
    char goal[64];
    if (row.goal_kb > 0) {
      std::snprintf(goal, sizeof goal, "<= %.0f ms, <= %.0f KB, <= libchafa", kGoalMs, row.goal_kb);
    } else {
      std::snprintf(goal, sizeof goal, "<= %.0f ms, <= libchafa", kGoalMs);
    }
    std::printf("| %s | %s | %s | %s | %s | %s | %s | %s |\n",
                std::string(pc::host::graphics_kind_name(row.kind)).c_str(), row.window.name,
                shown(ours, false).c_str(), shown(ours, true).c_str(), kilobytes(ours.first_bytes).c_str(),
                shown(peer, false).c_str(), shown(peer, true).c_str(), goal);
    // One miss in any row settles the result for the whole table. Where a size goal is set, the
    // larger of the first frame and the median step has to fit: 150 KB is 153600 bytes. libchafa
    // is compared by time, not by bytes.
    met = met && ours.ok && ours.median_ms <= kGoalMs &&
          (row.goal_kb == 0 || double(std::max(ours.step_bytes, ours.first_bytes)) <= row.goal_kb * 1024) &&
          (!peer.ok || ours.median_ms <= peer.median_ms);
  }
  std::printf("\ngoals %s\n", met ? "met" : "NOT met");
  // The exit status does not depend on the goals; only an unsuitable page gives 1.
  return 0;
}
