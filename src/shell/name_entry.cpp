#include "shell/name_entry.h"

#include <cstdio>
#include <cstring>

#include "convert/codec_result.h"
#include "pc/dos/runtime.h"
#include "shell/dos_streams.h"
#include "shell/globals.h"
#include "shell/messages.h"
#include "textui/file_browser.h"
#include "textui/keyboard.h"
#include "textui/line_editor.h"
#include "textui/screen.h"

namespace shell {

namespace {

namespace runtime = pc::dos::runtime;
namespace message = convert::message;

constexpr int kNameLimit = 80;
constexpr const char* kForbidden = "./[]:|<>+=;,";
constexpr int kBrowseRows = 16;

bool has_wild_card(const char* text) { return std::strpbrk(text, "*?") != nullptr; }
bool has_forbidden(const char* text) { return std::strpbrk(text, kForbidden) != nullptr; }

void refuse(int16_t code, const char* extra) {
  if (code != 0) show_message(code, extra);
  names.entered_name[0] = '\0';
  dialogue.ask_again = 1;
}

// The pattern the list searches: the current directory, a '\' unless it ends in one, the text.
// Without a directory to show (one too deep to read, a drive without a readable one) the text
// goes alone, and DOS looks in the current directory itself; "\" in front would be the root.
void browse_pattern(const char* text, char* pattern) {
  const size_t length = std::strlen(names.current_dir);
  if (std::strspn(names.current_dir, " ") == length) {
    std::snprintf(pattern, kEntryTextBytes, "%s", text);
    return;
  }
  const bool ends_in_slash = names.current_dir[length - 1] == '\\';
  std::snprintf(pattern, kEntryTextBytes, "%s%s%s", names.current_dir, ends_in_slash ? "" : "\\", text);
}

// A file chosen from the list of a pattern with a drive or folder (SUB\*.DGX) keeps them, so it
// is opened where it was listed; name_validate left only its name and extension.
void keep_pattern_folder(const char* text, char* chosen) {
  char drive[runtime::MAXDRIVE];
  char folder[runtime::MAXDIR];
  runtime::fnsplit(text, drive, folder, nullptr, nullptr);
  char name[runtime::MAXFILE + runtime::MAXEXT];
  std::snprintf(name, sizeof name, "%s", chosen);
  std::snprintf(chosen, kEnteredNameBytes, "%s%s%s", drive, folder, name);
}

void browse(const char* text) {
  const bool input_stage = dialogue.entry_phase == EntryPhase::input_name;
  char pattern[kEntryTextBytes];
  browse_pattern(text, pattern);
  const int chosen = textui::file_browse(pattern, 0, names.entered_name, textui::kSortByName, input_stage ? 5 : 7,
                                         input_stage ? 29 : 54, kBrowseRows, textui::kNormalFg, textui::kNormalBg,
                                         textui::kFrameSingle);
  if (chosen >= 0) {
    if (name_validate(names.entered_name, names.entered_name) != 0) {
      return refuse(message::kInvalidFileName, names.entered_name);
    }
    // An output keeps only its name, as a typed one does: outputs go to the current directory.
    if (input_stage) keep_pattern_folder(text, names.entered_name);
    return;
  }
  switch (chosen) {
    case -3: refuse(message::kNoFilesFound, pattern); break;
    case -2:
      // No memory for the list's working data: told, and the command ends.
      show_message(message::kInsufficientMemory, nullptr);
      names.entered_name[0] = '\0';
      break;
    default: refuse(0, nullptr); break;
  }
}

}  // namespace

int name_validate(const char* text, char* result) {
  while (*text == ' ') ++text;
  char considered[kNameLimit + 1];
  std::snprintf(considered, sizeof considered, "%s", text);
  char name[runtime::MAXFILE];
  char extension[runtime::MAXEXT];
  runtime::fnsplit(considered, nullptr, nullptr, name, extension);
  const bool wild = has_wild_card(name) || has_wild_card(extension);
  if (name[0] == '\0' && !wild) return 1;
  if (has_forbidden(name)) return 1;
  if (extension[0] != '\0' && has_forbidden(extension + 1)) return 1;
  std::snprintf(result, runtime::MAXFILE + runtime::MAXEXT, "%s%s", name, extension);
  return 0;
}

void name_entry(char* text) {
  textui::cursor_show();
  // Alt-D reaches the directory menu only while the name is typed: a list or a message under
  // the pop-up would take its key 0 for an answer of their own.
  dialogue.dir_hotkey_enabled = 1;
  const int ended = textui::line_edit(kNameFieldLength, 0, textui::kEndEnter, textui::kKeyEscape, 1, 2, text, 1,
                                      textui::kReverseFg, textui::kReverseBg, kNameFieldLength);
  dialogue.dir_hotkey_enabled = 0;
  textui::cursor_hide();
  if (ended == textui::kKeyEscape) return;
  if (name_validate(text, names.entered_name) != 0) return refuse(message::kInvalidFileName, text);
  if (has_wild_card(text)) return browse(text);
  if (dialogue.entry_phase == EntryPhase::output_name) return;
  // An input must be an ordinary file; it is kept as typed, drive and directory included.
  if (dos_client().find_first(text, 0).error != 0) return refuse(message::kFileNotFound, text);
  std::snprintf(names.entered_name, kEnteredNameBytes, "%s", text);
}

}  // namespace shell
