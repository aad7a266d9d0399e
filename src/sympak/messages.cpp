/*
 * Holds the program's fixed texts and prints them through print_line(), which turns the UTF-8 of
 * these sources into code page 437 and ends the line, while bells and the clear sequence go
 * straight to print_text(). The help pages also read keys and end the program themselves; the
 * other printing functions return, so leaving after an error is up to the caller. The banner is a
 * box without its lower edge, so print_activity() has to come right after print_banner() to close
 * it.
 */
#include "sympak/messages.h"

#include "sympak/runtime.h"

namespace sympak {

namespace {

constexpr std::string_view kBanner[] = {
    "▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄  ",
    "█  S Y M P A K   1.0  █   This program maintains a DIAGRIX library of symbols",
    "█ Symbol library tool █   by copying DIAGRIX symbol files into one file.",
    "█  for DIAGRIX users  █  ",
};

constexpr std::string_view kPage1[] = {
    "  Format 1 - adds symbols to a library",
    "┌─────────────────────────────────────────────────────┐      ",
    "│ SYMPAK library-name symbol-name-1 ... symbol-name-8 │",
    "└─────────────────────────────────────────────────────┘  ",
    "  where library-name is the name of the library without the .LIB extension",
    "  and symbol-name-1 ... symbol-name-8 are the names of up to eight symbol",
    "  files without the .SYM extension.  ",
    "",
    "  Format 2 - rebuilds a library using a library text file of symbol names",
    "┌─────────────────────┐      ",
    "│ SYMPAK library-name │",
    "└─────────────────────┘  ",
    "  where library-name is the name of the library without the .LIB extension",
    "  and library-name is also the name of a library text file without the .TXT",
    "  extension. Each line in the library text file contains the names of symbol",
    "  files without the .SYM extension and each line ends with a carriage return.",
    "   ",
    "  Press any key to continue, ESC to quit.",
};

constexpr std::string_view kPage2[] = {
    "SYMPAK documentation continued...",
    " ",
    "Format 1",
    "  Format 1 gets the name of the library and symbol files from the DOS",
    "  command line. For example:",
    "┌───────────────────────────────┐      ",
    "│ SYMPAK MEDIA TV RADIO NEWPAPR │",
    "└───────────────────────────────┘  ",
    "  This command would create a library called MEDIA.LIB which would",
    "  contain the symbols TV.SYM, RADIO.SYM, and NEWSPAPR.SYM.  If the library",
    "  MEDIA.LIB already exists, this command would add the symbols to the ",
    "  end of the library.",
    "   ",
    "  The symbols TV.SYM, RADIO.SYM, and NEWSPAPR.SYM must already exist in",
    "  the current directory.",
    "   ",
    "  Use format 1 for creating small libraries or adding temporary symbols ",
    "  to existing libraries.  ",
    "   ",
    "  Press any key to continue, PgUp for previous page, ESC to quit.",
    "",
};

constexpr std::string_view kPage3[] = {
    "SYMPAK documentation continued...",
    " ",
    "Format 2",
    "  Format 2 gets the name of the library from the DOS command line, but",
    "  the names of the symbols come from a text file with the same name as",
    "  the library and an extension of .TXT. For example:",
    "┌──────────────┐      ",
    "│ SYMPAK MEDIA │",
    "└──────────────┘  ",
    "  This example requires that we have a library text file called MEDIA.TXT",
    "  that contains the names of the symbols to copy into our library. Our   ",
    "  MEDIA.TXT file contains the following three lines.",
    "     * this is the library text file for the MEDIA library    (line 1)",
    "     TV RADIO NEWSPAPR                                        (line 2)",
    "     *end of library text file                                (line 3)",
    "  Lines beginning with an '*' are comment lines and '*end' = end of file.    ",
    "  This command would use the library text file to build MEDIA.LIB with ",
    "  the symbols TV.SYM, RADIO.SYM, and NEWSPAPR.SYM.  If the MEDIA.LIB  ",
    "  library already exists, this command would rebuild the library.",
    "   ",
    "  Use format 2 for maintaining your own libraries. Add new symbol names or",
    "  change the sequence of symbols just by changing the library text file.",
    "  ",
    "  Press any key to end, PgUp for previous page.",
};

// A box is its lines, one under the other.
// clang-format off
constexpr std::string_view kLimitBox[] = {
    "****************************************",
    "*   There are more than 144 symbols.   *",
    "*   DIAGRIX libraries cannot have      *",
    "*   more than 144 symbols.             *",
    "*   Please correct the .TXT file.      *",
    "****************************************",
};
// clang-format on

constexpr std::string_view kCompletionBox[] = {
    "┌─────────────────────────────────┐      ",
    "│             SYMPAK              │",
    "│  Library maintenance completed  │",
    "└─────────────────────────────────┘  ",
};

// The array is taken by reference so that its length N is deduced; a page can gain or lose lines
// without a count to keep in step.
template <size_t N>
void print_lines(const std::string_view (&lines)[N]) {
  for (std::string_view line : lines) print_line(line);
}

// print_text() takes these four bytes as one request and sets the video mode again, so they never
// appear as characters.
void clear_screen() { print_text("\x1b[2J"); }

// Page 1 has no previous page: PgUp, like any key but ESC, goes on.
void help_page_1() {
  clear_screen();
  print_banner();
  print_activity(kHelpActivity);
  print_lines(kPage1);
  // program_end() does not return, so coming back from this function means going on to page 2.
  if (read_key() == kEscape) program_end();
}

}  // namespace

void print_banner() { print_lines(kBanner); }

void print_activity(std::string_view activity) {
  print_line(std::string("█▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄▄█   ") + std::string(activity));
  print_line();
}

// Page 1 is shown before the loop and again from inside it, so each turn of the loop begins with
// page 2. PgUp on page 2 shows page 1 and then draws page 2 anew; PgUp on page 3 just starts the
// next turn. The only way out is program_end(), as the [[noreturn]] declaration requires.
void show_help() {
  help_page_1();
  for (;;) {
    clear_screen();
    print_lines(kPage2);
    const int key_2 = read_key();
    if (key_2 == kEscape) program_end();
    // kPageUp is 18688, that is 73 * 256: read_key() returns an extended key, which arrives as a 0
    // and then a second byte, as that byte times 256, so it cannot be mistaken for a plain
    // character.
    if (key_2 == kPageUp) {
      help_page_1();
      continue;
    }
    clear_screen();
    print_lines(kPage3);
    // ESC needs no test of its own here: any key but PgUp ends the program, with the page cleared
    // away first.
    if (read_key() != kPageUp) {
      clear_screen();
      program_end();
    }
  }
}

void print_error_block(std::string_view line_1, std::string_view line_2) {
  // Not print_line(), which would also end a line after the bell.
  print_text("\a");
  print_line(" ");
  print_line("We cannot process your SYMPAK command.");
  print_line(line_1);
  print_line(line_2);
  print_line(" ");
}

// Takes the name without extension and adds .TXT itself, so MEDIA is shown as MEDIA.TXT.
void print_text_file_missing(const std::string& library_name) {
  print_error_block("The library text file " + library_name + ".TXT cannot be found.",
                    "Please check the directory for the correct library text file name.");
}

void print_text_file_empty(const std::string& library_name) {
  print_error_block("The library text file " + library_name + ".TXT is an empty file.      ",
                    "Please correct " + library_name + ".TXT.");
}

// Only a missing first symbol ends the run this way; a later one gets print_not_found() and is
// skipped.
void print_first_symbol_missing(const std::string& symbol_name) {
  print_error_block("The 1st symbol file " + symbol_name + ".SYM cannot be found.",
                    "Please check the directory for the correct symbol file name.");
}

void print_library_name_unusable(const std::string& library_name) {
  print_error_block("The library name " + library_name + " cannot be used in a COPY command.",
                    "DOS file names hold no blank, TAB, '+', ',', ';', '=' or '/'.");
}

void print_extension_notice() {
  print_line();
  print_line(" Please do not use the extension in your file names when entering");
  print_line(" the SYMPAK command.  SYMPAK assumes that your library has an ");
  print_line(" extension .LIB and all symbols have an extension .SYM.");
  print_line();
}

// Reached in a rebuild when the count passes the limit: the 144th symbol is still taken, the 145th
// brings this box and the end of the run, before build_library() is called.
void print_limit_box() {
  print_text("\a");
  print_lines(kLimitBox);
}

void print_not_found(const std::string& symbol_name) { print_line("*** " + symbol_name + ".SYM not found ***"); }

void print_report(const std::string& report, int not_added, const std::string& library_file) {
  print_line(report);
  print_line();
  // The report is printed in both cases, so a failed Format 1 command with three symbols reads as
  // 0 added, then 3 not added.
  if (not_added > 0) {
    print_maintenance_failed(not_added, library_file);
    return;
  }
  print_lines(kCompletionBox);
}

// library_file already carries its .LIB extension, unlike the library_name of the error texts
// above.
void print_maintenance_failed(int not_added, const std::string& library_file) {
  print_line("*** Library maintenance failed: " + std::to_string(not_added) + " symbols not added to " + library_file +
             " ***");
}

}  // namespace sympak
