#include "pc/dos/host_names.h"

#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace {

using namespace pc::dos;
using dos_testing::TempFolder;
using dos_testing::write_host_file;

TEST(ShortNames, ValidityAsDosJudgesIt) {
  const struct {
    const char* name;
    bool valid;
  } cases[] = {
      {"PLAN.DGX", true},  {"plan.dgx", true},  {"A", true},          {"12345678.123", true}, {"FLOOR~1.DGX", true},
      {"$X!(1).{}", true}, {"A[1].TXT", false}, {"123456789", false}, {"PLAN.DGXX", false},   {"PLAN.", false},
      {".PROFILE", false}, {"A.B.C", false},    {"MY FILE", false},   {"A+B", false},         {"caf\xc3\xa9", false},
      {"", false},         {"A*.DGX", false},   {"$X!(1)", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_short_name(c.name), c.valid) << c.name;
}

TEST(ShortNames, NamesGivenByDosAreCutToEightThreeInCapitals) {
  const struct {
    const char* given;
    const char* form;
  } cases[] = {
      {"plan.dgx", "PLAN.DGX"},
      {"floor-plan.dgx", "FLOOR-PL.DGX"},
      {"x.text", "X.TEX"},
      {"noext", "NOEXT"},
      {"A*B", ""},
      {"a.b.c", ""},
      {".dgx", ""},
      {"a b", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(short_name_form(c.given), c.form) << c.given;
}

TEST(ShortNames, TheFormOfANameDecidesWhatItCanName) {
  const struct {
    const char* name;
    NameForm form;
  } cases[] = {
      {"TV.SYM", NameForm::short_name},
      {"tv.sym", NameForm::short_name},
      {"NOTESV~1.TXT", NameForm::short_name},
      {"ABCDEFGHIJ.TXT", NameForm::cut},
      {"x.text", NameForm::cut},
      {"PLAN.", NameForm::cut},
      {"TV.SYM.SYM", NameForm::long_name},
      {"A.B.C", NameForm::long_name},
      {"notes.v2.txt", NameForm::long_name},
      {".profile", NameForm::long_name},
      {"my file.txt", NameForm::long_name},
      {"caf\xc3\xa9", NameForm::long_name},
  };
  for (const auto& c : cases) EXPECT_EQ(int(name_form(c.name)), int(c.form)) << c.name;
}

TEST(Patterns, ASecondDotMakesNoPatternDosHolds) {
  const struct {
    const char* pattern;
    bool holds;
  } cases[] = {
      {"*.*", true}, {"*", true},        {"*.", true},     {".", true},
      {"..", true},  {"*.SYM.*", false}, {"A.B.*", false}, {"*.*.*", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_dos_pattern(c.pattern), c.holds) << c.pattern;
}

TEST(Patterns, MatchNameAndExtensionSeparately) {
  const struct {
    const char* pattern;
    const char* name;
    bool matches;
  } cases[] = {
      {"*.*", "PLAN.DGX", true},
      {"*.*", "README", true},
      {"*", "README", true},
      {"*", "PLAN.DGX", false},
      {"*.DGX", "PLAN.DGX", true},
      {"*.dgx", "PLAN.DGX", true},
      {"*.DGX", "PLAN.PCX", false},
      {"P*.*", "PLAN.DGX", true},
      {"P*.*", "MAP.DGX", false},
      {"PL*N.DGX", "PLOT.DGX", true},  // '*' fills the rest of the name: the N is never seen
      {"?LAN.DGX", "PLAN.DGX", true},
      {"?LAN.DGX", "LAN.DGX", false},
      {"PLAN?.DGX", "PLAN.DGX", true},
      {"PLAN.D?", "PLAN.DGX", false},
      {"PLAN.D??", "PLAN.DG", true},
      {"PLAN.*", "PLAN", true},
      {"*.*", ".", true},
      {"*.DGX", "..", false},
      {"PLAN", "PLAN.DGX", false},
      {"*.", "README", true},
      {"*.", "PLAN.DGX", false},
      {"A*.?", "AB.C", true},
      {"A*.?", "AB", true},
      {"A*.?", "AB.CD", false},
      {"A*.?", "BA.C", false},
      {"*.?", "A", true},
      {"PLAN.", "PLAN", true},
      {"PLAN.", "PLAN.D", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(pattern_matches(pattern_form(c.pattern), c.name), c.matches) << c.pattern << " against " << c.name;
  }
}

TEST(FolderListing, LongAndClashingNamesGetStableAliases) {
  TempFolder folder;
  for (const char* name : {"floor-plan.dgx", "floor-plan-2.dgx", "plan.dgx", "PLAN.DGX", "Readme", ".profile",
                           "my file.text", "FLOOR-~1.DGX"}) {
    write_host_file(folder.path() / name, "x");
  }
  std::vector<FolderEntry> entries;
  ASSERT_EQ(list_folder(folder.path(), entries), 0);
  std::map<std::string, std::string> dos_name_of;
  for (const FolderEntry& entry : entries) dos_name_of[entry.host_name] = entry.dos_name;
  // A valid name keeps its own; the alias numbers go by long base ("floor-plan" before
  // "floor-plan-2") and skip names already taken.
  EXPECT_EQ(dos_name_of["FLOOR-~1.DGX"], "FLOOR-~1.DGX");
  EXPECT_EQ(dos_name_of["floor-plan.dgx"], "FLOOR-~2.DGX");
  EXPECT_EQ(dos_name_of["floor-plan-2.dgx"], "FLOOR-~3.DGX");
  // Of two names that differ only in case, the first in host order keeps it.
  EXPECT_EQ(dos_name_of["PLAN.DGX"], "PLAN.DGX");
  EXPECT_EQ(dos_name_of["plan.dgx"], "PLAN~1.DGX");
  EXPECT_EQ(dos_name_of["Readme"], "README");
  EXPECT_EQ(dos_name_of[".profile"], "PROFIL~1");
  EXPECT_EQ(dos_name_of["my file.text"], "MYFILE~1.TEX");

  std::vector<FolderEntry> again;
  ASSERT_EQ(list_folder(folder.path(), again), 0);
  for (size_t i = 0; i < entries.size(); ++i) EXPECT_EQ(again[i].dos_name, entries[i].dos_name) << entries[i].host_name;
}

// In an alias each character DOS cannot hold is one underscore, a UTF-8 one too; bytes that
// are no UTF-8 go as the UTF-8 decoder cuts them: a stray continuation byte alone.
TEST(FolderListing, CharactersOutsideAsciiAreOneUnderscoreEach) {
  const struct {
    const char* host_name;
    const char* dos_name;
  } cases[] = {
      {"caf\xC3\xA9.txt", "CAF_~1.TXT"},
      {"\xE6\x97\xA5\xE6\x9C\xAC.dgx", "__~1.DGX"},
      {"\xF0\x9F\x98\x80x.pcx", "_X~1.PCX"},
      {"latin\xE9.sym", "LATIN_~1.SYM"},
      {"a\xC3\xA9\xA9-b.lib", "A__-B~1.LIB"},
      {"\x80\x80z.txt", "__Z~1.TXT"},
      {"cut\xE2\x82", "CUT_~1"},
  };
  for (const auto& c : cases) {
    TempFolder folder;
    write_host_file(folder.path() / c.host_name, "x");
    std::vector<FolderEntry> entries;
    ASSERT_EQ(list_folder(folder.path(), entries), 0);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].dos_name, c.dos_name) << c.host_name;
  }
}

// Which neighbours may move an alias: only a long base of the same alias material that sorts
// before its own (whatever its extension), or a valid host name holding its NAME~N.
TEST(FolderListing, AnAliasMovesOnlyForALongBaseThatSharesItAndSortsFirst) {
  const struct {
    const char* neighbour;
    const char* alias;
  } cases[] = {
      {"floor-plan.pcx", "FLOOR-~1.DGX"},      // its own base: the image shares the number
      {"floor-plans.dgx", "FLOOR-~1.DGX"},     // another base, sorted after
      {"floor-plan-2.dgx", "FLOOR-~1.DGX"},    // sorted before as a name, after as a base
      {"floorplan-a.dgx", "FLOOR-~1.DGX"},     // another material
      {"FLOOR-PL.DGX", "FLOOR-~1.DGX"},        // a valid name, cut alike
      {"FLOOR-~1.PCX", "FLOOR-~2.DGX"},        // a valid name holding the number, another extension
      {"a long name.dgx", "FLOOR-~1.DGX"},     // an unrelated long name sorted first
      {".dos-output-AB12CD", "FLOOR-~1.DGX"},  // output still being written
      {"floor-a-long.dgx", "FLOOR-~2.DGX"},    // the same material, sorted first: the known limit
      {"floor-a-long.pcx", "FLOOR-~2.DGX"},    // ... whatever its extension
      {"FLOOR-~1.DGX", "FLOOR-~2.DGX"},        // the alias taken by a host name
  };
  for (const auto& c : cases) {
    TempFolder folder;
    write_host_file(folder.path() / "floor-plan.dgx", "x");
    write_host_file(folder.path() / c.neighbour, "y");
    std::vector<FolderEntry> entries;
    ASSERT_EQ(list_folder(folder.path(), entries), 0);
    std::string alias;
    for (const FolderEntry& entry : entries) {
      if (entry.host_name == "floor-plan.dgx") alias = entry.dos_name;
      EXPECT_FALSE(entry.host_name.starts_with(kPendingOutputPrefix)) << c.neighbour;
    }
    EXPECT_EQ(alias, c.alias) << "beside " << c.neighbour;
  }
}

// One number per long base across its extensions: a drawing and its image share their alias,
// so the name proposed for one's image is never another file's. Names that differ only after
// their eighth character or in their extension alone are told apart the same way.
TEST(FolderListing, ADrawingAndItsImageShareTheirAlias) {
  const struct {
    std::vector<std::string> host_names;  // sorted
    std::vector<std::string> dos_names;
  } cases[] = {
      {{"floor-plan-1.dgx", "floor-plan-2.dgx", "floor-plan-2.pcx"}, {"FLOOR-~1.DGX", "FLOOR-~2.DGX", "FLOOR-~2.PCX"}},
      {{"floor-plan-1.pcx", "floor-plan-2.dgx"}, {"FLOOR-~1.PCX", "FLOOR-~2.DGX"}},
      {{"projectplan-a.dgx", "projectplan-b.dgx", "projectplan-b.pcx"},
       {"PROJEC~1.DGX", "PROJEC~2.DGX", "PROJEC~2.PCX"}},
      {{"schedule2023.dgx", "schedule2023.pcx", "schedule2024.pcx"}, {"SCHEDU~1.DGX", "SCHEDU~1.PCX", "SCHEDU~2.PCX"}},
      // A real 8.3 name holds its NAME~N for every extension, and none: the pair moves on
      // together, a lone drawing or image too, so what is proposed beside it is never it.
      {{"FLOOR-~1.PCX", "floor-plan-1.dgx", "floor-plan-1.pcx"}, {"FLOOR-~1.PCX", "FLOOR-~2.DGX", "FLOOR-~2.PCX"}},
      {{"FLOOR-~1.PCX", "floor-plan-1.dgx"}, {"FLOOR-~1.PCX", "FLOOR-~2.DGX"}},
      {{"FLOOR-~1.DGX", "floor-plan-1.pcx"}, {"FLOOR-~1.DGX", "FLOOR-~2.PCX"}},
      {{"FLOOR-~1", "floor-plan-1.dgx"}, {"FLOOR-~1", "FLOOR-~2.DGX"}},
      {{"FLOOR-~2.TXT", "floor-plan-1.dgx", "floor-plan-2.pcx", "floor-~1.pcx"},
       {"FLOOR-~2.TXT", "FLOOR-~3.DGX", "FLOOR-~4.PCX", "FLOOR-~1.PCX"}},
      // Two names of one base that make one alias: the second takes the base's next number.
      {{"plan.DGX", "plan.dgx", "plan.pcx"}, {"PLAN.DGX", "PLAN~1.DGX", "PLAN.PCX"}},
      {{"Plan-Ones.DGX", "Plan-Ones.dgx", "Plan-Ones.pcx"}, {"PLAN-O~1.DGX", "PLAN-O~2.DGX", "PLAN-O~1.PCX"}},
      {{"notes.v2.pcx", "notes.v2.txt"}, {"NOTESV~1.PCX", "NOTESV~1.TXT"}},
  };
  for (const auto& c : cases) EXPECT_EQ(dos_names_for(c.host_names), c.dos_names) << c.host_names.front();
}

// Under DOS no file could be called CON.DGX: the name is the console's. A host file so named
// takes an alias, as a long name does, and is reached through it alone.
TEST(FolderListing, HostFilesNamedLikeDevicesTakeAliases) {
  const std::vector<std::string> host_names{"AUX",     "Clock$",  "com1.sym", "com5.txt", "con.dgx",
                                            "con.pcx", "console", "lpt3.x",   "nul.dgx",  "prn.txt"};
  const std::vector<std::string> expected{"AUX~1",     "CLOCK$~1", "COM1~1.SYM", "COM5.TXT",  "CON~1.DGX",
                                          "CON~1.PCX", "CONSOLE",  "LPT3~1.X",   "NUL~1.DGX", "PRN~1.TXT"};
  EXPECT_EQ(dos_names_for(host_names), expected);
}

TEST(ShortNames, DeviceNamesWithAnyExtension) {
  const struct {
    const char* name;
    bool device;
  } cases[] = {
      {"CON", true},    {"con.dgx", true}, {"Nul.Txt", true},    {"PRN", true},   {"aux.a.b", true},
      {"CLOCK$", true}, {"COM1", true},    {"com4.x", true},     {"LPT1", true},  {"lpt3", true},
      {"CON:", true},   {"NUL.", true},    {"COM5", false},      {"LPT4", false}, {"COM", false},
      {"CONS", false},  {"CO", false},     {"CON~1.DGX", false}, {".con", false}, {"xcon.dgx", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_device_name(c.name), c.device) << c.name;
}

// Many long bases sharing a material: each takes the next number whose aliases are free, the
// base shortening as the number grows.
TEST(FolderListing, AliasNumbersGoOnPastTakenOnesAndPastNine) {
  std::vector<std::string> host_names{"FILLER~3.DGX"};
  for (char c = 'a'; c <= 'k'; ++c) host_names.push_back(std::string("filler ") + c + ".dgx");
  host_names.push_back("filler z.pcx");
  const std::vector<std::string> expected{
      "FILLER~3.DGX", "FILLER~1.DGX", "FILLER~2.DGX", "FILLER~4.DGX", "FILLER~5.DGX", "FILLER~6.DGX", "FILLER~7.DGX",
      "FILLER~8.DGX", "FILLER~9.DGX", "FILLE~10.DGX", "FILLE~11.DGX", "FILLE~12.DGX", "FILLE~13.PCX"};
  EXPECT_EQ(dos_names_for(host_names), expected);
}

// A link to nothing cannot be listed, but it holds its alias number, so the names after it
// keep theirs when its target comes and goes.
TEST(FolderListing, ALinkToNothingIsLeftOutButKeepsItsAliasNumber) {
  TempFolder folder;
  write_host_file(folder.path() / "floor-plan.dgx", "x");
  std::filesystem::create_symlink("nowhere.dgx", folder.path() / "floor-a-link.dgx");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(list_folder(folder.path(), entries), 0);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].dos_name, "FLOOR-~2.DGX");
  write_host_file(folder.path() / "nowhere.dgx", "y");
  ASSERT_EQ(list_folder(folder.path(), entries), 0);
  std::map<std::string, std::string> dos_name_of;
  for (const FolderEntry& entry : entries) dos_name_of[entry.host_name] = entry.dos_name;
  EXPECT_EQ(dos_name_of["floor-a-link.dgx"], "FLOOR-~1.DGX");
  EXPECT_EQ(dos_name_of["floor-plan.dgx"], "FLOOR-~2.DGX");
}

TEST(FolderListing, AttributesFollowTheHost) {
  TempFolder folder;
  write_host_file(folder.path() / "normal.txt", "abc");
  write_host_file(folder.path() / ".hidden", "");
  write_host_file(folder.path() / "locked.txt", "");
  std::filesystem::permissions(folder.path() / "locked.txt", std::filesystem::perms::owner_read);
  std::filesystem::create_directory(folder.path() / "sub");
  std::vector<FolderEntry> entries;
  ASSERT_EQ(list_folder(folder.path(), entries), 0);
  std::map<std::string, uint8_t> attributes;
  for (const FolderEntry& entry : entries) attributes[entry.host_name] = entry.attributes;
  EXPECT_EQ(attributes["normal.txt"], kAttributeArchive);
  EXPECT_EQ(attributes[".hidden"], kAttributeArchive | kAttributeHidden);
  EXPECT_EQ(attributes["locked.txt"], kAttributeArchive | kAttributeReadOnly);
  EXPECT_EQ(attributes["sub"], kAttributeDirectory);
}

TEST(DosTime, PacksLocalTimeAndClampsBefore1980) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 2;
  local.tm_mday = 15;
  local.tm_hour = 13;
  local.tm_min = 45;
  local.tm_sec = 31;
  local.tm_isdst = -1;
  uint16_t time = 0;
  uint16_t date = 0;
  dos_date_time(std::mktime(&local), time, date);
  EXPECT_EQ(date, ((2024 - 1980) << 9) | (3 << 5) | 15);
  EXPECT_EQ(time, (13 << 11) | (45 << 5) | 15);
  EXPECT_EQ(host_time(time, date), std::mktime(&local) - 1);  // two-second steps

  dos_date_time(0, time, date);
  EXPECT_EQ(date, (1 << 5) | 1);
  EXPECT_EQ(time, 0);
}

}  // namespace
