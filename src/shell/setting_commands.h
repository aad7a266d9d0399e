// The six commands of the "Modify Parameters" menu: each stores its setting and rewrites
// that setting's line of the settings panel at once.
#pragma once

namespace shell {

void set_output_bw640();
void set_output_color320();
void set_color_reversed();
void set_color_normal();
void set_view_input();
void set_view_none();

}  // namespace shell
