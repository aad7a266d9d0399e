// SYMPAK's run time on the emulated PC: every service it uses is an int 0x21 or int 0x10
// call through the current machine, with names and buffers in the program's data segment.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "pc/registers.h"

namespace sympak {

// Where the program keeps what it hands to DOS (offsets in its data segment).
namespace layout {
constexpr uint16_t kPathA = 0x0000;          // names passed at DS:DX
constexpr uint16_t kPathB = 0x0400;
constexpr uint16_t kPathBytes = 0x0400;
constexpr uint16_t kSearchBuffer = 0x0800;   // the disk transfer area of file_exists
constexpr uint16_t kByteBuffer = 0x0900;     // one byte of the library text file
constexpr uint16_t kExecBlock = 0x0A00;
constexpr uint16_t kFcb1 = 0x0A20;
constexpr uint16_t kFcb2 = 0x0A40;
constexpr uint16_t kProgramPath = 0x0B00;    // COMSPEC up to its first NUL, blank or '/'
constexpr uint16_t kProgramPathBytes = 0x0500;
constexpr uint16_t kCommandBuffer = 0x1000;  // length byte, tail, CR
constexpr uint16_t kCommandBytes = 0x7000;
}  // namespace layout

// Raises an interrupt of the current machine with the given registers; DS and ES default
// to the data segment. Returns the registers as the service left them.
pc::Cpu interrupt(uint8_t number, pc::Cpu registers);
pc::Cpu dos_call(pc::Cpu registers);
pc::Cpu registers_ah(uint8_t function, uint8_t al = 0);

// A text and its NUL in the data segment, cut to fit the capacity.
void put_text(uint16_t offset, std::string_view text, uint16_t capacity = layout::kPathBytes);
// The file name a search left in the disk transfer area.
std::string search_buffer_name();

// The program's start: its memory block shrunk, the environment segment noted, the disk
// transfer area set; returns the command tail from the prefix.
std::string prepare_program();

// file_exists: found or not; found_name() is then the full name of the match.
bool file_exists(std::string_view name);
bool file_exists_next();
const std::string& found_name();

// The value of an environment variable (case ignored), empty when missing.
std::string environment_lookup(std::string_view name);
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
