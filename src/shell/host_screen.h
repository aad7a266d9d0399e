// The real terminal behind traxim: its presenter, which also gives the terminal back.
#pragma once
#include <memory>
#include <string>

#include "pc/presenter.h"

namespace shell {

// Null, with the reason in `error`, when there is no terminal to use.
std::unique_ptr<pc::Presenter> open_terminal(std::string& error);

}  // namespace shell
