// traxim's arguments: what runs the program, what prints, and which argument a refusal names.
#include "shell/command_line.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The stream still stands after the last byte written, so it is rewound before the read; C also
// asks for a reposition between writing and reading one stream. The int c keeps EOF apart from a
// byte of 0xFF.
std::string contents(std::FILE* file) {
  std::rewind(file);
  std::string text;
  for (int c; (c = std::fgetc(file)) != EOF;) text += char(c);
  return text;
}

// Text without a newline comes back whole, as find gives npos; a stream left empty gives "".
std::string first_line(const std::string& text) { return text.substr(0, text.find('\n')); }

TEST(CommandLine, OptionsComeAloneAndARefusalNamesTheArgumentThatDoesNotBelong) {
  const struct {
    std::vector<const char*> arguments;
    int status;
    std::string out;    // its first line
    std::string error;  // its first line
  } cases[] = {
      {{}, -1, "", ""},
      {{"--help"}, 0, "Usage: traxim [--help | --version]", ""},
      {{"--version"}, 0, "traxim " TRAXIM_VERSION, ""},
      {{"extra"}, 2, "", "traxim: unexpected argument 'extra'"},
      {{"--help", "extra"}, 2, "", "traxim: unexpected argument 'extra'"},
      {{"--version", "--help"}, 2, "", "traxim: unexpected argument '--help'"},
      {{"extra", "--help"}, 2, "", "traxim: unexpected argument 'extra'"},
      {{"-h"}, 2, "", "traxim: unexpected argument '-h'"},
  };
  for (const auto& c : cases) {
    // The program's name takes slot 0, so the case without arguments passes an argc of 1.
    std::vector<const char*> argv{"traxim"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::string shown;
    for (const char* argument : c.arguments) shown += std::string(" ") + argument;
    std::FILE* out = std::tmpfile();
    std::FILE* errors = std::tmpfile();
    ASSERT_TRUE(out != nullptr && errors != nullptr);
    EXPECT_EQ(shell::command_line(int(argv.size()), argv.data(), out, errors), c.status) << shown;
    EXPECT_EQ(first_line(contents(out)), c.out) << shown;
    const std::string error = contents(errors);
    EXPECT_EQ(first_line(error), c.error) << shown;
    // A refusal puts the usage on the error stream after its own line; --help puts it on out, so
    // there the error text must not hold it.
    EXPECT_EQ(error.find("Usage: traxim") != std::string::npos, c.status == 2) << shown;
    std::fclose(out);
    std::fclose(errors);
  }
}

}  // namespace
