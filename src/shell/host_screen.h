// The real terminal behind traxim: its presenter, and how to give the terminal back.
#pragma once
#include <memory>
#include <string>

#include "pc/presenter.h"

namespace shell {

// Null, with the reason in `error`, when there is no terminal to use.
std::unique_ptr<pc::Presenter> open_terminal(std::string& error);
// Idempotent; safe when no terminal was opened.
void restore_terminal();

}  // namespace shell
