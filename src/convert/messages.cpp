/*
 * Looks up a fixed text by its number and, on request, puts another image name in place of PCX.
 * The second overload copies the first one's view into its own string before editing, so both
 * share one range check and the table stays unchanged.
 */
#include "convert/messages.h"

#include <array>

namespace convert {

namespace {

// An entry's position is its code, so the number in the text must match it; a missing last entry
// would still compile, as an empty view.
constexpr std::array<std::string_view, kMessageCount> kTexts = {
    "0 - No error",
    "1 - Invalid DOS function",
    "2 - File not found",
    "3 - Path not found",
    "4 - Too many files",
    "5 - Access denied",
    "6 - Invalid handle",
    "7 - Memory destroyed",
    "8 - Insufficient memory",
    "9 - Invalid memory",
    "10 - Environment invalid",
    "11 - Format invalid",
    "12 - Invalid file access",
    "13 - Invalid data",
    "14 - N.A.",
    "15 - Invalid drive",
    "16 - Removing current dir",
    "17 - Not same device",
    "18 - No more files",
    "19 - unknown error",
    "20 - Not a DIAGRIX file",
    "21 - Format error in DIAGRIX file",
    "22 - Can't open DIAGRIX file",
    "23 - Can't open PCX file",
    "24 - Format error in PCX file",
    "25 - TBA",
    "26 - PCX file is not black & white",
    "27 - Error in PCX header",
    "28 - Conversion successfully completed",
    "29 - Invalid file name",
    "30 - No files found for this name",
    "31 - Unable to display PCX file",
    "32 - PCX file too wide for DIAGRIX",
    "33 - Truncating length for DIAGRIX",
    "34 - Displaying PCX without help",
    "35 - TBA",
    "36 - TBA",
    "37 - TBA",
    "38 - TBA",
    "39 - TBA",
};

}  // namespace

std::string_view message_text(int code) {
  // Code 0 is refused although the table has a text for it; negative codes must stop here, before
  // the cast makes them huge.
  if (code < 1 || code >= kMessageCount) return {};
  return kTexts[static_cast<size_t>(code)];
}

std::string message_text(int code, std::string_view image) {
  constexpr std::string_view kTraximImage = "PCX";
  std::string text(message_text(code));
  if (image == kTraximImage) return text;
  // The search resumes behind the inserted name: with "PCX2" for code 24, the match at 21
  // continues from 25, where resuming at 21 would find the new name again without end.
  for (size_t at = text.find(kTraximImage); at != std::string::npos; at = text.find(kTraximImage, at + image.size())) {
    text.replace(at, kTraximImage.size(), image);
  }
  return text;
}

}  // namespace convert
