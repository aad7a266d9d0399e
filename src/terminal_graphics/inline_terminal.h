// The terminal for pictures written into its output by a command that is no full-screen
// program: the graphics probe made once, on the terminal that standard output is, before
// the first picture; the window measured for each one; every part written whole, so that a
// signal that ends the program leaves no sequence half-sent, the colours reset and the
// cursor below the picture, and a stop (Ctrl-Z) does the same and draws the part again on
// continuing. The tty's modes are changed only inside the probe, which puts them back.
#pragma once
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

#include "pc/graphics_screen.h"
#include "terminal_graphics/inline_pictures.h"
#include "terminal_graphics/symbols_output.h"

namespace pc::host {

// The most bytes a part's cleanup may have: the signal handlers hold it in a fixed buffer.
inline constexpr size_t kPartCleanupCapacity = 64;

class InlineTerminal {
 public:
  // `out` is a terminal (the caller has checked): standard output.
  explicit InlineTerminal(int out);
  ~InlineTerminal();
  InlineTerminal(const InlineTerminal&) = delete;
  InlineTerminal& operator=(const InlineTerminal&) = delete;

  // Draws the screen below the cursor and leaves the cursor at the start of the line after
  // it. 0, or the errno of a write that failed.
  int show(const GraphicsScreen& screen);
  // Text as it is, between pictures.
  int write_text(std::string_view text);

  // The window as a picture would get it now (the probe made if it was not yet).
  InlineWindow window();

 private:
  // The probe's protocol, asked for at the first picture and held for every one after.
  const PixelProtocol* probed_pixels();
  GraphicsProbe probed() const;
  int write_piece(const InlinePiece& piece);

  int out_;
  std::optional<const PixelProtocol*> pixels_;  // null inside: symbols
  std::optional<PixelLimit> largest_image_;     // as the probe heard it
  ColourSupport colours_;
  bool attributes_ = true;
  SymbolSet symbol_set_;
  std::unique_ptr<SymbolsRenderer> symbols_;  // made at the first picture in symbols
};

// The descriptor the graphics probe can read the terminal's answers from, for the terminal
// `out` is: /dev/tty where `out` is this session's terminal, else standard input where it
// is that terminal (the caller closes it when it is not standard input); -1 when neither
// is, so the terminal cannot be asked (a terminal of another session's keys are not ours).
int probe_descriptor_for(int out);

}  // namespace pc::host
