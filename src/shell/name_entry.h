// Entering a file name for the convert command: the 13-character field, the check of the name,
// the existence check of an input and the browse list for a name with wild cards.
#pragma once

namespace shell {

// Room of the text a name entry edits: the current directory, '\', and 13 characters.
constexpr int kEntryTextBytes = 78;
// The entry field holds and shows this many characters.
constexpr int kNameFieldLength = 13;

// Edits text (kEntryTextBytes) at the cursor, with Alt-D reaching the directory menu while it is
// edited (not in the list or at a message), and leaves the result in names.entered_name: empty
// for ESC and after a refused name, which also sets ask_again (except when the browse list had
// no memory: the command then ends). The input stage keeps a typed name as typed, and a name
// chosen from the list with the pattern's drive and folder; the output stage keeps only name and
// extension. A wild-card pattern is
// searched from current_dir, or as typed when current_dir is empty or blank.
void name_entry(char* text);

// 0 and the name with its extension in result (which may be text itself) when text is an
// acceptable file name: a name part or a wild card, nothing of "./[]:|<>+=;," in the name or
// after the extension's '.'. The name is cut to 8 characters, the extension to 3. 1 otherwise,
// result untouched.
int name_validate(const char* text, char* result);

}  // namespace shell
