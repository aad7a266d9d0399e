// Names on a line of text, where what a terminal would act on instead of showing is masked, and
// in JSON, where every byte of them comes back.
#pragma once
#include <string>
#include <string_view>

namespace dgxconv {

// A name on a line of its own: a control character (C0, DEL, or C1, raw or UTF-8 encoded),
// which would break the line, move the cursor or start a terminal command, shows as '?', and
// so does each byte that is not UTF-8. Other UTF-8 text is kept as it is.
std::string printable_name(std::string_view name);

// A JSON string: quotes, backslashes and control characters escaped; bytes that are no UTF-8
// as \udcXX, which Python's surrogateescape turns back into the name's own bytes.
std::string json_string(const std::string& text);

}  // namespace dgxconv
