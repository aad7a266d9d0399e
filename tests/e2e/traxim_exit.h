// The ways out of TRAXIM from its menu bar, for every end-to-end test that ends it.
#pragma once
#include <optional>
#include <string_view>

#include "tmux_session.h"

namespace e2e {

// ESC on the menu bar, then the exit question once it shows; false when it does not.
bool ask_traxim_to_exit(const TmuxSession& session);

// Answers the exit question with `answer` ("y", "Y") and waits for the shell's prompt; how
// TRAXIM ended, none when it did not end in time.
std::optional<ProgramExit> answer_exit_question(const TmuxSession& session, std::string_view answer = "y");

enum class TraximExit {
  escape_then_yes,  // ESC on the bar, YES at the exit question
  quit_menu,        // Q, then E (Exit to DOS), which asks nothing
};

// From the menu bar to the shell's prompt; none when the question or the end did not come.
std::optional<ProgramExit> quit_traxim(const TmuxSession& session, TraximExit way = TraximExit::escape_then_yes);

}  // namespace e2e
