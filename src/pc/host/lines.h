// The line-mode presenter: teletype output as UTF-8 lines on standard output, keys from
// the terminal (raw only while a key is awaited) or, when standard input is not one, as bytes.
#pragma once
#include <cstdint>
#include <cstdio>
#include <optional>

#include "host_base/key_decoder.h"
#include "pc/presenter.h"

namespace pc::host {

class LinesPresenter final : public Presenter {
 public:
  // Reads keys from input_fd and writes to output; a terminal on input_fd is put into raw
  // mode only while a key is awaited, and put back on every way out, on every signal that
  // ends the program and while a SIGTSTP has it stopped.
  explicit LinesPresenter(int input_fd = 0, std::FILE* output = stdout);
  ~LinesPresenter() override;
  LinesPresenter(const LinesPresenter&) = delete;
  LinesPresenter& operator=(const LinesPresenter&) = delete;

  void present(const Machine& machine) override;
  // From a pipe or file a key check (a wait no longer than the BIOS check's) sees nothing, so
  // scripted keys answer only the questions the program waits on; end of input reads as ESC,
  // and so does input that cannot be read at all.
  std::optional<uint16_t> read_key(const Machine& machine, int wait_ms) override;
  void speaker(bool on, uint32_t frequency_hz) override;
  void teletype(const Machine& machine, uint8_t character) override;
  // A mode set clears the screen, as the BIOS does: ESC [H ESC [2J.
  void video_mode_set(const Machine& machine, uint8_t mode) override;

  bool input_is_terminal() const { return terminal_; }

 private:
  std::optional<uint16_t> read_terminal_key(int wait_ms);
  std::optional<uint16_t> read_piped_key();
  // Appends what the input has within wait_ms (-1: block); false at end of input.
  bool fill(int wait_ms);
  bool mark_end_of_input();  // false, for fill to return

  int input_fd_;
  std::FILE* output_;
  bool terminal_;
  bool end_of_input_ = false;
  KeyBytes typed_;  // read and not yet taken as keys
};

}  // namespace pc::host
