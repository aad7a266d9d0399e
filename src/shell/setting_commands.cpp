#include "shell/setting_commands.h"

#include "shell/globals.h"

namespace shell {

namespace {

// The texts of one setting are padded to one width, so the new one erases the old.
void store_and_show(int16_t& setting, int16_t value, const char* const* texts, int row) {
  setting = value;
  settings_write(row, kValueColumn, texts[value]);
}

}  // namespace

void set_output_bw640() { store_and_show(settings.output_type, 1, output_type_text, kOutputTypeRow); }
void set_output_color320() { store_and_show(settings.output_type, 0, output_type_text, kOutputTypeRow); }
void set_color_reversed() { store_and_show(settings.output_color, 1, output_color_text, kOutputColorRow); }
void set_color_normal() { store_and_show(settings.output_color, 0, output_color_text, kOutputColorRow); }
void set_view_input() { store_and_show(settings.view_mode, 1, view_mode_text, kViewModeRow); }
void set_view_none() { store_and_show(settings.view_mode, 0, view_mode_text, kViewModeRow); }

}  // namespace shell
