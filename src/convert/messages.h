// TRAXIM's numbered message texts, kept here so the codec's users need not link the shell.
#pragma once
#include <string>
#include <string_view>

namespace convert {

constexpr int kMessageCount = 40;

// The text of message code 1..39 ("21 - Format error in DIAGRIX file"); empty for any other code.
std::string_view message_text(int code);

// The text of message code 1..39 about an image of that name: TRAXIM's texts say PCX, so
// "24 - Format error in PNG file" for "PNG", the code unchanged.
std::string message_text(int code, std::string_view image);

}  // namespace convert
