// TRAXIM's numbered message texts, kept here so the codec's users need not link the shell.
#pragma once
#include <string>
#include <string_view>

namespace convert {

constexpr int kMessageCount = 40;

// The text of message code 1..39 ("21 - Format error in DIAGRIX file"); empty for any other code.
std::string_view message_text(int code);

// The image format a message is about: TRAXIM's texts name PCX, and dgxconv reads and writes
// PNG images under the same codes.
enum class ImageFormat { pcx, png };

// The text of message code 1..39 about an image of that format: "24 - Format error in PNG
// file" for a PNG, the code unchanged.
std::string message_text(int code, ImageFormat format);

}  // namespace convert
