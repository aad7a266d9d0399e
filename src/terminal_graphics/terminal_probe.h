// What the terminal can show of a graphics screen, asked once before curses starts: its
// answers to a kitty graphics query and to DA1, the environment, and the cell size.
#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace pc::host {

enum class GraphicsKind {
  symbols,  // character symbols, through curses
  sixel,
  kitty,  // the kitty graphics protocol
};

std::string_view graphics_kind_name(GraphicsKind kind);

// The largest image a terminal shows whole, in pixels; 0 where it sets no limit.
struct PixelLimit {
  int width = 0;
  int height = 0;
  bool operator==(const PixelLimit&) const = default;
};

// TRAXIM_GRAPHICS: "sixel", "kitty" or "symbols"; anything else means ask the terminal.
std::optional<GraphicsKind> graphics_override(const char* value);

// The bytes the probe sends: the kitty query (a one-pixel image it asks about without
// storing) and then DA1, which every terminal answers, so the replies end with it.
inline constexpr std::string_view kProbeQuery = "\033_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\033\\\033[c";

// Where DA1 lists sixel, the probe asks next for the largest sixel image (XTSMGRAPHICS, xterm
// clips at its maxGraphicSize) and DA1 again, so the replies end with it once more.
inline constexpr std::string_view kSixelLimitQuery = "\033[?2;4;0S\033[c";

// What came back while the probe waited, sorted out.
struct ProbeReplies {
  bool answered = false;  // the DA1 reply arrived
  bool kitty = false;     // the kitty query was answered OK
  bool sixel = false;     // DA1 lists sixel graphics (attribute 4)
  std::string other;      // everything else, in order: keys typed meanwhile
  // The XTSMGRAPHICS reply for the largest sixel image.
  std::optional<PixelLimit> sixel_limit;
};
ProbeReplies parse_probe_replies(std::string_view bytes);

// Where no override applies: none of the pixel kinds inside tmux (it keeps no pixels on
// redraw) or on a terminal of text alone, which is not asked either (the Linux console
// would print the kitty query); kitty over sixel where both answer, symbols otherwise.
struct ProbeSetting {
  std::optional<GraphicsKind> forced;  // TRAXIM_GRAPHICS
  bool in_tmux = false;                // TMUX is set
  bool text_terminal = false;          // TERM is linux... or dumb
};
// The kind to use; null when the terminal has to be asked.
std::optional<GraphicsKind> graphics_without_asking(const ProbeSetting& setting);
GraphicsKind graphics_from_replies(const ProbeReplies& replies);

// The setting as the environment gives it.
ProbeSetting probe_setting_from_environment();

struct GraphicsProbe {
  GraphicsKind kind = GraphicsKind::symbols;
  std::string typeahead;  // keys that arrived during the probe, for curses to read first
  // What a sixel terminal answered to XTSMGRAPHICS for the largest sixel image; none where
  // it did not say.
  std::optional<PixelLimit> largest_image;
};

// Decides the kind, asking the terminal on `in`/`out` (both the tty, in its own modes)
// when the setting leaves it open: the query is sent in raw mode and the replies read
// until DA1's or `timeout_ms`. The tty's modes are put back before it returns.
GraphicsProbe probe_terminal(int in, int out, const ProbeSetting& setting, int timeout_ms = 500);

// The size of one character cell in pixels (TIOCGWINSZ); 0 x 0 when the terminal does not
// say, which leaves only symbols.
struct CellPixels {
  int width = 0;
  int height = 0;
  bool known() const { return width > 0 && height > 0; }
};
CellPixels cell_pixels(int fd);

}  // namespace pc::host
