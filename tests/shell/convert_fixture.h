// The convert command on a fresh machine started (and TRAXIM started up) in a private folder:
// files written there, keys scripted, and every screen the program showed while it waited for
// a key, from which the messages it gave are read.
#pragma once
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_base/key_words.h"
#include "shell/conversion_state.h"
#include "shell/convert_command.h"
#include "shell/directory_dialogues.h"
#include "shell/globals.h"
#include "shell/startup.h"
#include "shell_fixture.h"
#include "test_machine.h"
#include "textui/keyboard.h"
#include "textui/window.h"

namespace convert_testing {

namespace fs = std::filesystem;
namespace keys = pc::keys;
using Bytes = std::vector<uint8_t>;

// A numbered message as its box showed it: the text and the extra line.
struct Shown {
  std::string text;
  std::string extra;
  bool operator==(const Shown&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Shown& shown) {
  return out << '{' << shown.text << " | " << shown.extra << '}';
}

using Lines = std::vector<std::string>;

inline std::vector<Lines> screens;
inline pc::Machine* recorded = nullptr;
// Something a test does once, at the first wait for a key whose screen the trigger accepts.
inline std::function<bool(const Lines&)> wait_trigger;
inline std::function<void()> wait_action;

// Each distinct screen the program showed while it waited for a key.
inline void record_screen() {
  Lines lines = pc::screen_lines(*recorded);
  if (screens.empty() || screens.back() != lines) screens.push_back(lines);
  if (wait_action && wait_trigger(lines)) {
    const std::function<void()> action = std::move(wait_action);
    wait_action = nullptr;
    action();
  }
}

inline bool shows(const Lines& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// count screen columns of a shown line from column start: one code point per cell.
inline std::string columns(const std::string& line, size_t start, size_t count) {
  std::string out;
  size_t column = 0;
  for (size_t i = 0; i < line.size();) {
    size_t length = 1;
    const auto lead = static_cast<unsigned char>(line[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    if (column >= start && column < start + count) out += line.substr(i, length);
    i += length;
    ++column;
  }
  return out;
}

inline std::string trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// A private start folder whose parts are valid 8.3 names, so DOS shows them as they are.
struct StartFolder {
  StartFolder() {
    std::string pattern = (fs::temp_directory_path() / "cvXXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) parent = pattern;
    path = parent / "start";
    fs::create_directories(path);
  }
  ~StartFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::recursive_directory_iterator(parent, ignored)) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::remove_all(parent, ignored);
  }
  fs::path parent;
  fs::path path;
};

inline void write_file(const fs::path& path, const Bytes& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

class ConvertTest : public ::testing::Test {
 protected:
  void SetUp() override {
    previous_hook_ = textui::extended_key_hook;
    textui::extended_key_hook = shell::directory_hotkey;  // Alt-D, as traxim installs it
    start();
  }
  void TearDown() override {
    shell_testing::close_shell_windows();
    textui::extended_key_hook = previous_hook_;
    textui::idle_hook = [] {};
    textui::animation_step = 1;
    wait_action = nullptr;
    wait_trigger = nullptr;
  }

  // A fresh machine in the folder (DOS_DRIVES as given) and TRAXIM's start-up on it.
  void start(const std::string& dos_drives = "") {
    shell_testing::close_shell_windows();
    test_machine.reset();
    shell::reset_globals();
    pc::MachineConfig config = shell_testing::config_in(folder.path.string());
    config.dos_drives = dos_drives;
    test_machine = std::make_unique<testing_support::TestMachine>(config);
    recorded = &machine();
    screens.clear();
    textui::idle_hook = record_screen;
    shell::startup();
    // The viewer waits for ESC; the tests that view the input say so.
    shell::settings.view_mode = shell::ViewMode::none;
    screens.clear();
  }

  pc::Machine& machine() { return test_machine->machine; }
  pc::host::HeadlessPresenter& presenter() { return test_machine->presenter; }

  // Keys, as a user gives them.
  void type(const std::string& text) { presenter().type(text); }
  void key(uint16_t word) { presenter().push_key(word); }
  void enter() { key(keys::kEnter); }
  void escape() { key(keys::kEscape); }
  // Nothing comes for a while, so the program waits and its screen is recorded. (Each batch of
  // keys the keyboard takes in ends at a pause, which that takes too; a batch holds 15 keys.)
  void wait() { presenter().pause(3); }
  // Replaces an entry's text of `length` characters with `text` and presses Enter.
  void enter_name(const std::string& text, size_t length = 3) {
    wait();
    for (size_t i = 0; i < length; ++i) key(keys::kBackspace);
    presenter().pause(1);
    type(text);
    presenter().pause(1);
    enter();
  }
  // A message box discards the keys typed ahead, so the answer comes after a pause.
  void dismiss_message() {
    wait();
    key(keys::kSpace);
  }
  void answer(bool yes) { key(keys::for_ascii(yes ? 'y' : 'n')); }

  // Runs the command in the direction; false when it wanted more keys than the script has.
  bool run(int direction) {
    shell::dialogue.convert_direction = shell::Direction(direction);
    try {
      shell::convert_command();
    } catch (const pc::host::ScriptExhausted&) {
      ADD_FAILURE() << "the dialogue waited for more keys; the last screen:\n" << last_screen();
      return false;
    }
    if (presenter().keys_left() != 0) ADD_FAILURE() << "keys left over; the last screen:\n" << last_screen();
    return presenter().keys_left() == 0;
  }

  std::string last_screen() const {
    std::string text;
    if (!screens.empty()) {
      for (const std::string& line : screens.back()) text += line + "\n";
    }
    return text;
  }

  // The messages shown, in order.
  std::vector<Shown> messages() const {
    std::vector<Shown> shown;
    bool in_message = false;
    for (const auto& lines : screens) {
      const bool message_screen = lines[15].find("Press any key to continue...") != std::string::npos;
      Shown message{trimmed(columns(lines[13], 23, 39)), trimmed(columns(lines[14], 28, 34))};
      if (message_screen && !(in_message && shown.back() == message)) shown.push_back(message);
      in_message = message_screen;
    }
    return shown;
  }
  // Some screen showed text.
  bool showed(const std::string& text) const {
    for (const auto& lines : screens) {
      if (shows(lines, text)) return true;
    }
    return false;
  }
  // The first screen that showed text; empty when none did.
  Lines screen_with(const std::string& text) const {
    for (const auto& lines : screens) {
      if (shows(lines, text)) return lines;
    }
    return {};
  }
  // Runs action at the first wait for a key whose screen trigger accepts.
  void when(std::function<bool(const Lines&)> trigger, std::function<void()> action) {
    wait_trigger = std::move(trigger);
    wait_action = std::move(action);
  }

  Bytes file(const std::string& name) const { return read_file(folder.path / name); }
  void put(const std::string& name, const Bytes& bytes) const { write_file(folder.path / name, bytes); }

  StartFolder folder;
  std::unique_ptr<testing_support::TestMachine> test_machine;

 private:
  textui::KeyHook previous_hook_ = nullptr;
};

}  // namespace convert_testing
