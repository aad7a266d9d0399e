// SYMPAK's run time on the emulated PC: every DOS service it uses is a call of the DOS
// client (int 0x21), every screen service a BIOS call (int 0x10), through the current
// machine, with names and buffers in the program's data segment.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "pc/dos/client.h"
#include "pc/memory_map.h"

namespace sympak {

// Where the program keeps what it hands to DOS, in its data segment.
namespace layout {
constexpr pc::dos::FarPointer kByteBuffer{pc::memory_map::kDataSegment, 0x0000};  // one byte of the library text file
// Names, the search, exec's block and a command tail of any length the segment holds.
constexpr pc::dos::ClientArea kDosArea{{pc::memory_map::kDataSegment, 0x0100}, 0xFF00};
static_assert(kDosArea.bytes >= pc::dos::Client::kMinimumAreaBytes);
}  // namespace layout

// SYMPAK's client of the DOS services, with its area in the data segment. Clients made by
// it share that area, so a search one starts another goes on with.
pc::dos::Client dos_client();

// The program's start: its memory block shrunk, the environment segment noted; returns the
// command tail from the prefix.
std::string prepare_program();

// file_exists: found or not; found_name() is then the full name of the match.
bool file_exists(std::string_view name);
bool file_exists_next();
const std::string& found_name();

// The value of an environment variable (case ignored), empty when missing.
std::string environment_lookup(std::string_view name);
// The same, nullopt when missing (an empty value is there).
std::optional<std::string> environment_value(std::string_view name);
uint16_t environment_segment();

// Through the BIOS teletype; ESC [2J clears the screen by setting the video mode again.
void print_text(std::string_view cp437_text);
// A line of UTF-8 source text shown in code page 437, ended by LF CR.
void print_line(std::string_view utf8_text = {});
// Code page 437 bytes of a UTF-8 source text.
std::string cp437(std::string_view utf8_text);

constexpr int kEscape = 27;
constexpr int kPageUp = 18688;
int read_key();
bool escape_pressed();

// "*** ERROR ***  " and the DOS text of a memory error code.
void print_error_line(uint16_t dos_error);
const char* dos_error_text(uint16_t dos_error);

// DOS termination with return code 0.
[[noreturn]] void program_end();

}  // namespace sympak
