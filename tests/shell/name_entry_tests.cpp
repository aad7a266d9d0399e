// The name check and the proposed output name, on their own.
#include "shell/name_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "shell/convert_command.h"

namespace {

// An expected value of 0 means accepted and 1 refused. Refused rows leave result null, which the
// loop does not read for them.
struct Validation {
  const char* text;
  int expected;
  const char* result;  // when accepted
};

// The folder is dropped and each side of the dot is cut on its own: the 11 letters of
// ABCDEFGHIJK.P become 8 while its one-letter extension stays. A wildcard passes even as ".*", but
// ".DGX" has no base name and is refused.
TEST(NameValidate, AcceptsNamesAndCutsThemToEightThree) {
  const Validation cases[] = {
      {"abc.dgx", 0, "abc.dgx"},
      {"ABCDEFGHIJK.P", 0, "ABCDEFGH.P"},
      {"AB.PCXXXX", 0, "AB.PCX"},
      {"C:\\WORK\\PLAN.DGX", 0, "PLAN.DGX"},
      {"..\\X.DGX", 0, "X.DGX"},
      {"SUB\\*.DGX", 0, "*.DGX"},
      {"*.*", 0, "*.*"},
      {".*", 0, ".*"},
      {"  LEAD.PCX", 0, "LEAD.PCX"},
      {"NOEXT", 0, "NOEXT"},
      {"A+B.DGX", 1, nullptr},
      {"X=Y", 1, nullptr},
      {"DIR\\", 1, nullptr},
      {"A;B", 1, nullptr},
      {"", 1, nullptr},
      {".DGX", 1, nullptr},
      {"..", 1, nullptr},
      {"A.B.C", 1, nullptr},
      {"A.B|C", 1, nullptr},
      {"X.[Y", 1, nullptr},
      {"A<B.PCX", 1, nullptr},
  };
  for (const Validation& c : cases) {
    // The marker text shows that a refusal leaves the caller's buffer as it was.
    char result[81] = "untouched";
    EXPECT_EQ(shell::name_validate(c.text, result), c.expected) << c.text;
    EXPECT_STREQ(result, c.expected == 0 ? c.result : "untouched") << c.text;
  }
}

// Source and destination are one buffer, so the name moves 11 characters down over the folder that
// stood in front of it.
TEST(NameValidate, WorksInPlaceOnAChosenPath) {
  char path[81] = "C:\\TMP\\SUB\\PLAN.DGX";
  EXPECT_EQ(shell::name_validate(path, path), 0);
  EXPECT_STREQ(path, "PLAN.DGX");
}

struct Proposal {
  const char* entered;
  int direction;
  const char* expected;
};

// D:\WORK\P.PCX is exactly 13 characters and keeps its folder; C:\WORK\PLAN.PCX would be 16 and
// loses it. The dots of "..\" do not count as the name's first dot.
TEST(DefaultOutputName, CutsTheNameAtItsFirstDotInItsFolderWithinTheField) {
  const Proposal cases[] = {
      {"abc.dgx", 0, "ABC.PCX"},
      {"PLAN.PCX", 1, "PLAN.DGX"},
      {"D:\\WORK\\P.DGX", 0, "D:\\WORK\\P.PCX"},
      {"..\\X.DGX", 0, "..\\X.PCX"},
      {"..\\X.Y.Z", 1, "..\\X.DGX"},
      {"SUB/A.DGX", 0, "SUB/A.PCX"},
      {"C:X.DGX", 0, "C:X.PCX"},
      {"A.B.C", 1, "A.DGX"},
      {"NOEXT", 0, "NOEXT.PCX"},
      // What the 13-character field cannot show would cut the extension: the folder goes (the
      // output is made here anyway), then the name past 8.
      {"C:\\WORK\\PLAN.DGX", 0, "PLAN.PCX"},
      {"FOLDER12\\ABCDEFGH.DGX", 1, "ABCDEFGH.DGX"},
      {"SUB\\ABCDEFGH", 0, "ABCDEFGH.PCX"},
      {"ABCDEFGHIJK.D", 0, "ABCDEFGH.PCX"},
      {"", 0, ".PCX"},  // after a refused output name
      {"", 1, ".DGX"},
  };
  for (const Proposal& c : cases) {
    char text[shell::kEntryTextBytes];
    shell::default_output_name(c.entered, shell::Direction(c.direction), text);
    EXPECT_STREQ(text, c.expected) << c.entered;
  }
}

}  // namespace
