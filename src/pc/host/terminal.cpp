#include "pc/host/terminal.h"

#include <curses.h>
#include <term.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "host_base/cp437.h"
#include "host_base/no_color.h"
#include "pc/bios_data_area.h"
#include "pc/host/curses_keys.h"
#include "pc/host/graphics_face.h"
#include "pc/host/mouse_reports.h"
#include "pc/machine.h"

namespace pc::host {

namespace {

constexpr int kCtrlC = 3;
// curses has waited its escape delay before it gives an ESC it could not match; the rest
// of a sequence it could not name has come by then, or comes within this wait per byte.
constexpr int kSequenceByteWaitMs = 25;
constexpr int kSizePollMs = 500;

// curses gives a terminal that hung up as no key, at once, for ever: a program waiting for
// one would spin. It ends as the hangup signal ends it, also where none comes (SIGHUP
// ignored, or a terminal that is not the controlling one).
void end_if_hung_up(int status) {
  if (status == ERR && terminal_hung_up()) terminal_end_hung_up();
}

bool capability_present(const char* value) { return value != nullptr && value != reinterpret_cast<const char*>(-1); }

// DOS shows a thin cursor near the bottom of the cell for the usual underline shapes.
int cursor_shape_for(const CursorState& state) {
  const int first = state.first_line & 0x0F;
  return state.last_line - first <= 2 ? 3 : 1;
}

}  // namespace

std::unique_ptr<TerminalPresenter> TerminalPresenter::create(std::string& error) {
  auto session = TerminalSession::open(error);
  if (!session) return nullptr;
  return std::unique_ptr<TerminalPresenter>(new TerminalPresenter(std::move(session)));
}

TerminalPresenter::TerminalPresenter(std::unique_ptr<TerminalSession> session) : session_(std::move(session)) {
  set_up_colours();
  const char* term = std::getenv("TERM");
  graphics_ = std::make_unique<GraphicsFace>(session_->graphics(), terminal_colours_, symbol_set_from_environment(),
                                             session_->largest_image());
  // The Linux console has a cursor-shape sequence of its own and ignores DECSCUSR.
  cursor_shape_supported_ = term == nullptr || std::strncmp(term, "linux", 5) != 0;
}

TerminalPresenter::~TerminalPresenter() = default;

void TerminalPresenter::set_up_colours() {
  // Under NO_COLOR the machine has a monochrome adapter; starting colours at all would
  // make curses paint every cell white on black explicitly.
  if (no_color_requested() || !has_colors() || start_color() == ERR) {
    terminal_colours_ = {false, 0, 0};
    return;
  }
  terminal_colours_ = {true, COLORS, COLOR_PAIRS};
  for (const PairColours& entry : pair_table(terminal_colours_))
    init_pair(entry.pair, entry.foreground, entry.background);
}

bool TerminalPresenter::large_enough() const { return LINES >= kTextRows && COLS >= kTextColumns; }

void TerminalPresenter::forget_screen() {
  clearok(curscr, TRUE);
  werase(stdscr);
  shadow_.invalidate();
  cursor_.known = false;
}

// Nothing of the program fits: say so and wait for a resize. Ctrl-C ends the program
// here, since the program cannot be seen to be asked.
void TerminalPresenter::wait_for_large_window() {
  while (!large_enough() && terminal_active()) {
    werase(stdscr);
    curs_set(0);
    char size_line[64];
    std::snprintf(size_line, sizeof size_line, "Now %d x %d.", COLS, LINES);
    const char* message[] = {"Please make this window", "at least 80 x 25 characters.", size_line, "Ctrl-C quits."};
    for (int row = 0; row < 4; ++row) mvwaddnstr(stdscr, row, 0, message[row], COLS);
    wrefresh(stdscr);
    wtimeout(stdscr, kSizePollMs);
    wint_t input = 0;
    const int status = wget_wch(stdscr, &input);
    end_if_hung_up(status);
    if (status == OK && input == kCtrlC) {
      terminal_restore();
      std::fputs("Stopped: the terminal window was smaller than 80 x 25 characters.\n", stderr);
      std::exit(130);
    }
  }
  forget_screen();
}

void TerminalPresenter::draw_cell(int index, uint8_t character, uint8_t attribute, const ColourSupport& support) {
  const CellStyle style = style_for_attribute(attribute, support);
  attr_t attributes = A_NORMAL;
  if (style.bold) attributes |= A_BOLD;
  if (style.blink) attributes |= A_BLINK;
  if (style.reverse) attributes |= A_REVERSE;
  if (style.underline) attributes |= A_UNDERLINE;
  const wchar_t glyph[2] = {style.blank ? L' ' : wchar_t(kCp437[character]), L'\0'};
  cchar_t cell;
  setcchar(&cell, glyph, attributes, text_pair(style), nullptr);
  // Writing the bottom-right cell reports ERR (the cursor cannot advance) yet shows it.
  mvwadd_wch(stdscr, index / kTextColumns, index % kTextColumns, &cell);
}

void TerminalPresenter::send_cursor_shape(int shape) {
  if (!cursor_shape_supported_) return;
  const char* format = tigetstr("Ss");
  if (capability_present(format)) {
    putp(tiparm(format, shape));
    return;
  }
  // screen-256color has no Ss; tmux and xterm still understand DECSCUSR.
  char sequence[16];
  std::snprintf(sequence, sizeof sequence, "\033[%d q", shape);
  putp(sequence);
}

void TerminalPresenter::place_cursor(const CursorState& state) {
  ShownCursor wanted{true, state.visible, state.row, state.column,
                     state.visible ? cursor_shape_for(state) : cursor_.shape};
  if (!wanted.visible) {
    if (!cursor_.known || cursor_.visible) curs_set(0);
    cursor_ = wanted;
    return;
  }
  if (!cursor_.known || !cursor_.visible) curs_set(1);
  if (!cursor_.known || cursor_.shape != wanted.shape) send_cursor_shape(wanted.shape);
  wmove(stdscr, state.row, state.column);
  cursor_ = wanted;
}

void TerminalPresenter::present_graphics(const Machine& machine) {
  if (!graphics_->active()) graphics_->enter();
  if (!large_enough()) {
    graphics_->forget();
    wait_for_large_window();
  }
  graphics_->show(machine.graphics(), machine.monochrome());
}

void TerminalPresenter::present(const Machine& machine) {
  if (!terminal_active()) return;
  if (machine.graphics_mode()) {
    present_graphics(machine);
    return;
  }
  if (!large_enough()) wait_for_large_window();
  ColourSupport support = terminal_colours_;
  if (machine.monochrome()) support.colour = false;
  if (support.colour != shown_in_colour_) {
    shadow_.invalidate();
    shown_in_colour_ = support.colour;
  }
  const std::vector<int> changed = shadow_.update(machine.displayed_text());
  const CursorState cursor = cursor_state(machine);
  const ShownCursor wanted{true, cursor.visible, cursor.row, cursor.column,
                           cursor.visible ? cursor_shape_for(cursor) : cursor_.shape};
  if (changed.empty() && wanted == cursor_) return;
  const auto cells = machine.displayed_text();
  for (int index : changed) draw_cell(index, cells[size_t(index) * 2], cells[size_t(index) * 2 + 1], support);
  // Drawing moved curses' cursor: put it back, even when its state did not change.
  place_cursor(cursor);
  wnoutrefresh(stdscr);
  doupdate();
  std::fflush(stdout);
}

void TerminalPresenter::present_busy(const Machine& machine) {
  if (terminal_active() && large_enough()) present(machine);
}

// A code curses has no name of its own for is a key of the terminfo entry's extended set
// (kLFT5, kUP3, kpADD...): its sequence means what the byte decoder says it means.
std::optional<uint16_t> TerminalPresenter::word_for_key_code(int code) {
  if (auto word = word_for_curses_key(code)) return word;
  const auto known = bound_keys_.find(code);
  if (known != bound_keys_.end()) return known->second;
  std::optional<uint16_t> word;
  if (char* sequence = keybound(code, 0)) {
    const std::string_view bytes(sequence);
    const DecodedKey key = decode_key(bytes, true);
    if (key.length == bytes.size()) word = key.word;
    std::free(sequence);
  }
  bound_keys_[code] = word;
  return word;
}

// Keys curses names come as its codes; every other character goes to the byte decoder,
// which says when an ESC or a sequence is a whole key. Once no more comes within the wait,
// what is there is taken as it stands: a lone ESC is Escape. A mouse report ends the wait
// with no key, as a character without a PC key does; read_mouse gives it.
std::optional<uint16_t> TerminalPresenter::read_key(const Machine& machine, int wait_ms) {
  if (!terminal_active()) return std::nullopt;
  if (auto key = typed_.take(false)) return key;
  for (;;) {
    const int wait = typed_.empty() ? wait_ms : typed_.lone_escape() ? 0 : kSequenceByteWaitMs;
    wtimeout(stdscr, wait);
    wint_t input = 0;
    const int status = wget_wch(stdscr, &input);
    end_if_hung_up(status);
    if (status == ERR) return typed_.take(true);
    if (status == KEY_CODE_YES) {
      // ESC before a key curses names is Alt with it in some terminals (ESC ESC [A): the
      // PC word of the key itself. A sequence the key cuts short is dropped.
      typed_.clear();
      if (input == KEY_RESIZE) {
        // In graphics stdscr stays untouched, or reading a key would paint it over the frame.
        if (graphics_->active()) {
          graphics_->forget();
        } else {
          forget_screen();
        }
        present(machine);
        return std::nullopt;
      }
      return word_for_key_code(int(input));
    }
    std::string character;
    append_utf8(character, char32_t(input));
    typed_.append(character);
    if (auto key = typed_.take(false)) return key;
    if (typed_.empty()) return std::nullopt;  // a character or sequence without a PC key
  }
}

std::optional<MouseEvent> TerminalPresenter::read_mouse() {
  while (auto report = typed_.take_mouse()) {
    const auto event = mouse_event_for(*report);
    if (!event) continue;
    if (event->action == MouseEvent::Action::press) buttons_held_ |= uint8_t(1 << event->button);
    if (event->action == MouseEvent::Action::release)
      buttons_held_ = event->button == MouseEvent::kEveryButton ? 0 : uint8_t(buttons_held_ & ~(1 << event->button));
    terminal_mouse_buttons_held(buttons_held_ != 0);
    return event;
  }
  return std::nullopt;
}

void TerminalPresenter::speaker(bool on, uint32_t frequency_hz) {
  if (on && frequency_hz > 0 && terminal_active()) beep();
}

void TerminalPresenter::teletype(const Machine&, uint8_t character) {
  if (character == '\a' && terminal_active()) beep();
}

// The BIOS has recorded the mode by now, so the machine tells which kind it is.
void TerminalPresenter::video_mode_set(const Machine& machine, uint8_t) {
  if (!terminal_active()) return;
  if (machine.graphics_mode()) {
    graphics_->enter();
  } else if (graphics_->active()) {
    graphics_->leave();
    forget_screen();
  }
}

void TerminalPresenter::release_display_cleared() {
  if (!terminal_active()) return;
  terminal_restore();
  // The host's own screen is back: clear it with the terminal's sequence for that.
  const char* clear = tigetstr("clear");
  if (capability_present(clear)) tputs(clear, 1, [](int byte) { return std::putchar(byte); });
  std::fflush(stdout);
}

std::unique_ptr<TerminalPresenter> make_terminal_presenter(std::string& error) {
  return TerminalPresenter::create(error);
}

}  // namespace pc::host
