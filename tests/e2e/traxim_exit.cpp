#include "traxim_exit.h"

#include <thread>

namespace e2e {

namespace {

// A key sent sooner after an ESC would arrive with it as one Alt key, and the pull-downs and
// the question drop the keys typed before they wait.
void settle() { std::this_thread::sleep_for(150ms); }

}  // namespace

bool ask_traxim_to_exit(const TmuxSession& session) {
  session.send_key("Escape");
  settle();
  return session.wait_for("Exit to DOS?");
}

std::optional<ProgramExit> answer_exit_question(const TmuxSession& session, std::string_view answer) {
  session.send_text(answer);
  return session.wait_for_exit(5s);
}

std::optional<ProgramExit> quit_traxim(const TmuxSession& session, TraximExit way) {
  if (way == TraximExit::quit_menu) {
    session.send_text("q");
    if (!session.wait_for("│Exit to DOS│")) return std::nullopt;
    settle();
    session.send_text("e");
    return session.wait_for_exit(5s);
  }
  if (!ask_traxim_to_exit(session)) return std::nullopt;
  return answer_exit_question(session);
}

}  // namespace e2e
