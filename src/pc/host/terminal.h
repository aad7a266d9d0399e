// The ncursesw presenter: the displayed text page on the real terminal, its keys as BIOS
// words, the bell for the speaker. The only code that draws with curses.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "host_base/key_decoder.h"
#include "pc/host/screen_shadow.h"
#include "pc/host/terminal_session.h"
#include "pc/presenter.h"
#include "pc/text_screen.h"
#include "terminal_graphics/cell_style.h"

namespace pc::host {

class GraphicsFace;

class TerminalPresenter final : public Presenter {
 public:
  // Opens the terminal; null, with the reason in `error`, when there is none to use.
  static std::unique_ptr<TerminalPresenter> create(std::string& error);
  ~TerminalPresenter() override;

  void present(const Machine& machine) override;
  // A window too small to show the screen is left as it is: nothing may stop busy work.
  void present_busy(const Machine& machine) override;
  std::optional<uint16_t> read_key(const Machine& machine, int wait_ms) override;
  std::optional<MouseEvent> read_mouse() override;
  void speaker(bool on, uint32_t frequency_hz) override;
  void teletype(const Machine& machine, uint8_t character) override;
  void video_mode_set(const Machine& machine, uint8_t mode) override;
  void release_display_cleared() override;

 private:
  explicit TerminalPresenter(std::unique_ptr<TerminalSession> session);

  struct ShownCursor {
    bool known = false;
    bool visible = false;
    int row = 0;
    int column = 0;
    int shape = 0;  // DECSCUSR number
    bool operator==(const ShownCursor&) const = default;
  };

  void set_up_colours();
  bool large_enough() const;
  void wait_for_large_window();
  void forget_screen();
  void draw_cell(int index, uint8_t character, uint8_t attribute, const ColourSupport& support);
  void place_cursor(const CursorState& state);
  void send_cursor_shape(int shape);
  std::optional<uint16_t> word_for_key_code(int code);
  void present_graphics(const Machine& machine);

  std::unique_ptr<TerminalSession> session_;
  std::unique_ptr<GraphicsFace> graphics_;
  ScreenShadow shadow_;
  ColourSupport terminal_colours_;
  bool shown_in_colour_ = true;
  ShownCursor cursor_;
  KeyBytes typed_;  // what curses gave as characters and the decoder has not yet taken
  std::map<int, std::optional<uint16_t>> bound_keys_;  // terminfo's extended keys, decoded
  uint8_t buttons_held_ = 0;                           // by the mouse events handed over
  bool cursor_shape_supported_ = true;
};

// What a program's main calls: the terminal presenter, or null with the reason in `error`.
std::unique_ptr<TerminalPresenter> make_terminal_presenter(std::string& error);

}  // namespace pc::host
