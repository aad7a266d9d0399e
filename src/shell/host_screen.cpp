/*
 * Forwards to the host's terminal presenter, passing its error text through.
 */
#include "shell/host_screen.h"

#include "pc/host/terminal.h"

namespace shell {

std::unique_ptr<pc::Presenter> open_terminal(std::string& error) { return pc::host::make_terminal_presenter(error); }

}  // namespace shell
