// Capitals as DOS made them: ASCII letters only, whatever the locale.
#include "host_base/capitals.h"

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(Capitals, OnlyAsciiSmallLettersChange) {
  // A Latin-1 locale, where the C library's toupper turns 0xE9 into 0xC9, where the system has one.
  const char* latin1 = std::setlocale(LC_CTYPE, "en_US.ISO-8859-1");
  const std::pair<std::string, std::string> cases[] = {
      {"media.lib", "MEDIA.LIB"},
      {"", ""},
      {"AZaz09`{@[~", "AZAZ09`{@[~"},  // the neighbours of the letters stay
      {"\x82t\xe9-1", "\x82T\xe9-1"},  // code page 437 and Latin-1 bytes stay
      {"caf\xC3\xA9", "CAF\xC3\xA9"},  // so does UTF-8
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const auto& [text, shown] : cases) EXPECT_EQ(pc::host::capitals(text), shown) << text;
  if (latin1 != nullptr) std::setlocale(LC_CTYPE, "C");
}

TEST(Capitals, KeyCodesAreLettersOnlyInTheAsciiRange) {
  const std::pair<int, int> cases[] = {
      {'y', 'Y'}, {'Y', 'Y'}, {'{', '{'}, {0xE9, 0xE9}, {-'a', -'a'}, {0x1E61, 0x1E61}, {'a' + 256, 'a' + 256},
  };
  for (const auto& [code, capital] : cases) EXPECT_EQ(pc::host::capital(code), capital) << code;
  static_assert(pc::host::capital('q') == 'Q' && pc::host::capital('\xE9') == '\xE9');
}

}  // namespace
