// Permission checks as a user that the permissions bind. Root reads and writes any file, and
// the CI runs the tests as root: there the checks run as "nobody", elsewhere as the tests' own
// user, so a refusal is checked on every machine rather than skipped on some.
#pragma once
#include <filesystem>
#include <functional>
#include <string>

namespace testing_support {

// Under root, gives the folder and everything in it to nobody, so that the modes a test sets
// bind their owner and the checks can reach the folder; elsewhere the folder is already the
// user's own.
void hand_to_unprivileged(const std::filesystem::path& folder);

// Makes this process that user: no supplementary groups, its group, its uid, and with them
// none of root's capabilities. For a child about to exec; false (errno set) when refused.
bool become_unprivileged();

// Runs `check` in a child process that has become that user. The failures of its EXPECTs and
// ASSERTs, a throw, a crash, or the user refused are failures of the running test.
void run_unprivileged(const std::function<void()>& check);

// A path of the program that user can run: the program itself for the tests' own user; under
// root a copy in a folder of nobody's, as the build may lie in a home only root enters.
std::string unprivileged_program(const std::string& program);

}  // namespace testing_support
