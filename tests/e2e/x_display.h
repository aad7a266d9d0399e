// The pieces of a test that runs xterm under a private Xvfb: programs found on PATH, started
// with posix_spawn in an environment of their own, waited for and stopped, and the server
// started on a display of its own.
#pragma once
#include <spawn.h>
#include <sys/types.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace e2e {

// Whether PATH holds an executable of that name.
bool in_path(const std::string& name);

// This process's environment without the entries that start with any of `prefixes`.
std::vector<std::string> environment_without(std::initializer_list<std::string_view> prefixes);

// The program (looked up on PATH) started with `arguments` in `environment`; -1 when it
// cannot be.
pid_t spawn(const std::vector<std::string>& arguments, const std::vector<std::string>& environment,
            const posix_spawn_file_actions_t* actions = nullptr);
// Its exit status once it ends; -1 when it ended by a signal.
int wait_for_exit(pid_t pid);
// SIGTERM, then waits for it; nothing for pid <= 0.
void stop(pid_t pid);
// The program's exit status, its output dropped; -1 when it cannot start.
int quietly(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);

// Xvfb on `display` with one screen of `screen` ("1024x768x24"), its pid in `server` (also
// when it fails, for the caller to stop). With a display named, -displayfd only says when
// the server is ready: true once it has, within 10 s.
bool start_xvfb(int display, const std::string& screen, const std::vector<std::string>& environment, pid_t& server);

}  // namespace e2e
