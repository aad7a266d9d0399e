/*
 * Menu commands that each put one fixed value into the shared settings and redraw its text through
 * one helper, so stored and shown values change together.
 */
#include "shell/setting_commands.h"

#include "shell/globals.h"

namespace shell {

namespace {

// The texts of one setting are padded to one width, so the new one erases the old.
template <typename Setting>
void store_and_show(Setting& setting, Setting value, const char* const (&texts)[2], int row) {
  setting = value;
  // Only the value column is rewritten; the label startup wrote at column 0 stays.
  settings_write(row, kValueColumn, setting_text(texts, value));
}

}  // namespace

void set_output_bw640() {
  store_and_show(settings.output_type, OutputType::black_and_white_640, output_type_text, kOutputTypeRow);
}
void set_output_color320() {
  store_and_show(settings.output_type, OutputType::colour_320, output_type_text, kOutputTypeRow);
}
// Takes effect at the next pcx_to_drawing, which reverses the page before writing it.
void set_color_reversed() {
  store_and_show(settings.output_color, OutputColor::reversed, output_color_text, kOutputColorRow);
}
void set_color_normal() {
  store_and_show(settings.output_color, OutputColor::as_drawn, output_color_text, kOutputColorRow);
}
// Makes preview_question show the image before asking; startup sets the same value.
void set_view_input() { store_and_show(settings.view_mode, ViewMode::input, view_mode_text, kViewModeRow); }
void set_view_none() { store_and_show(settings.view_mode, ViewMode::none, view_mode_text, kViewModeRow); }

}  // namespace shell
