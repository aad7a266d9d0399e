/*
 * Runs DOS wild card searches over a fixed set of host files and checks the names, attributes and
 * errors they give. A search starts with find first, which leaves the first match in a transfer
 * area, and goes on with find next, which needs nothing but that area. The fixture's names helper
 * drives this loop through the registers until the carry flag is set, while some tests hand their
 * own areas to the search object to keep several searches apart.
 */
#include "pc/dos/find.h"

#include <gtest/gtest.h>

#include "dos_fixture.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;

class Find : public DosTest {
 protected:
  // The base SetUp has to come first, since the files go into the folder it provides. The set
  // mixes short, long, hidden and extensionless names with two folders, and the expected lists
  // below depend on it, so a file added here can change several of them.
  void SetUp() override {
    DosTest::SetUp();
    write_host_file(folder.path() / "plan.dgx", "12345");
    write_host_file(folder.path() / "Map.DGX", "");
    write_host_file(folder.path() / "floor-plan.dgx", "");
    write_host_file(folder.path() / "PLAN.PCX", "");
    write_host_file(folder.path() / "README", "");
    write_host_file(folder.path() / ".secret.dgx", "");
    fs::create_directories(folder.path() / "drawings.dgx");
    fs::create_directories(folder.path() / "sub");
    write_host_file(folder.path() / "sub" / "inner.dgx", "");
  }

  // Every name 4Eh/4Fh give for the pattern and mask, through the registers and the DTA.
  std::vector<std::string> names(const std::string& pattern, uint16_t mask, uint16_t* first_error = nullptr) {
    // Sets the transfer area first, because the names are read back from that fixed offset.
    call(0x1A, [](pc::Cpu& cpu) { cpu.dx = kDtaOffset; });
    std::vector<std::string> found;
    pc::Cpu cpu = call_path(0x4E, pattern, mask);
    // Stays 0 when find first succeeded, so a caller can tell an error from a search that gave
    // names.
    if (first_error) *first_error = cpu.carry ? cpu.ax : 0;
    while (!cpu.carry) {
      found.push_back(get_string(uint16_t(kDtaOffset + pc::dos::kDtaName)));
      cpu = call(0x4F);
    }
    // A search that found something must end with no more files. If find first itself failed, the
    // error may be another one and is left to the caller.
    if (!found.empty()) {
      EXPECT_EQ(cpu.ax, error::kNoMoreFiles) << pattern;
    }
    // Sorted so that the host's folder order does not matter; the expected lists are written in
    // the same order.
    std::sort(found.begin(), found.end());
    return found;
  }
};

using Names = std::vector<std::string>;

// The mask adds hidden files or folders to the ordinary files and does not filter those out. "*"
// has no dot and so matches names without an extension, here README, while "*.*" matches these as
// well as the others.
TEST_F(Find, WildCardsAndTheAttributeMask) {
  const struct {
    const char* pattern;
    uint16_t mask;
    Names expected;
  } cases[] = {
      {"*.DGX", 0, {"FLOOR-~1.DGX", "MAP.DGX", "PLAN.DGX"}},
      {"*.dgx", pc::dos::kAttributeHidden, {"FLOOR-~1.DGX", "MAP.DGX", "PLAN.DGX", "SECRET~1.DGX"}},
      {"*.DGX", pc::dos::kAttributeDirectory, {"DRAWINGS.DGX", "FLOOR-~1.DGX", "MAP.DGX", "PLAN.DGX"}},
      {"*.*", 0, {"FLOOR-~1.DGX", "MAP.DGX", "PLAN.DGX", "PLAN.PCX", "README"}},
      {"*", 0, {"README"}},
      {"PLAN.*", 0, {"PLAN.DGX", "PLAN.PCX"}},
      {"?LAN.DGX", 0, {"PLAN.DGX"}},
      {"plan.dgx", 0, {"PLAN.DGX"}},
      {"Floor-Plan.dgx", 0, {"FLOOR-~1.DGX"}},  // a long name in full finds its alias
      {"FLOOR-PL.DGX", 0, {}},
      {"*.DGX.*", 0, {}},       // a second dot: no DOS pattern
      {"PLAN.DGX.DGX", 0, {}},  // nor its cut form
      {"sub\\inner.dgx", 0, {"INNER.DGX"}},
      {"SUB\\*.*", 0, {"INNER.DGX"}},
      {"sub/*.*", pc::dos::kAttributeDirectory, {".", "..", "INNER.DGX"}},
      {"*.*", pc::dos::kAttributeVolume, {"FLOOR-~1.DGX", "MAP.DGX", "PLAN.DGX", "PLAN.PCX", "README"}},
  };
  for (const auto& c : cases) EXPECT_EQ(names(c.pattern, c.mask), c.expected) << c.pattern << " mask " << c.mask;
}

TEST_F(Find, AbsolutePatternsAndTheRootHasNoDotEntries) {
  const std::string start = start_dos_directory();
  EXPECT_EQ(names(start + "\\SUB\\*.DGX", 0), Names{"INNER.DGX"});
  // Cuts off the drive and puts C: back, so the pattern is absolute with its drive given.
  EXPECT_EQ(names("C:" + start.substr(2) + "\\M*.*", 0), Names{"MAP.DGX"});
  const Names root = names("C:\\*.*", pc::dos::kAttributeDirectory);
  // An empty list would let both checks below pass without proving anything.
  EXPECT_FALSE(root.empty());
  EXPECT_TRUE(std::find(root.begin(), root.end(), ".") == root.end());
  EXPECT_TRUE(std::find(root.begin(), root.end(), "..") == root.end());
}

// Wild cards that match nothing differ from a folder that is not there: no more files against path
// not found. A path that ends in a backslash, or uses a file as a folder, counts as the latter.
TEST_F(Find, ErrorsOfFindFirst) {
  const struct {
    const char* pattern;
    uint16_t error;
  } cases[] = {
      {"*.XYZ", error::kNoMoreFiles},  {"NOSUCH\\*.*", error::kPathNotFound}, {"SUB\\", error::kPathNotFound},
      {"A:*.*", error::kInvalidDrive}, {"Q:\\*.*", error::kInvalidDrive},     {"PLAN.DGX\\*.*", error::kPathNotFound},
  };
  for (const auto& c : cases) {
    uint16_t code = 0;
    EXPECT_TRUE(names(c.pattern, 0, &code).empty()) << c.pattern;
    EXPECT_EQ(code, c.error) << c.pattern;
  }
}

TEST_F(Find, TheDtaHoldsAttributeTimeDateSizeAndName) {
  call(0x1A, [](pc::Cpu& cpu) { cpu.dx = kDtaOffset; });
  const pc::Cpu got = call(0x2F);
  EXPECT_EQ(got.es, pc::memory_map::kDataSegment);
  EXPECT_EQ(got.bx, kDtaOffset);
  ASSERT_FALSE(call_path(0x4E, "plan.dgx", 0).carry);
  auto byte = [&](size_t at) { return machine().read_byte(pc::memory_map::kDataSegment, uint16_t(kDtaOffset + at)); };
  auto word = [&](size_t at) { return machine().read_word(pc::memory_map::kDataSegment, uint16_t(kDtaOffset + at)); };
  EXPECT_EQ(byte(pc::dos::kDtaAttribute), pc::dos::kAttributeArchive);
  // The size is 32 bits, low word first, so 5 bytes give 5 here and 0 in the next word.
  EXPECT_EQ(word(pc::dos::kDtaSize), 5);
  EXPECT_EQ(word(pc::dos::kDtaSize + 2), 0);
  // The file's time depends on when the test runs, so the expected stamp is taken from the host
  // file.
  pc::dos::FolderEntry entry;
  ASSERT_EQ(pc::dos::stat_entry((folder.path() / "plan.dgx").string(), entry), 0);
  EXPECT_EQ(word(pc::dos::kDtaTime), entry.time);
  EXPECT_EQ(word(pc::dos::kDtaDate), entry.date);
  EXPECT_EQ(get_string(uint16_t(kDtaOffset + pc::dos::kDtaName)), "PLAN.DGX");
  // PLAN.DGX fills 8 characters; from there to the end of the area, terminator included, the bytes
  // must be zero.
  for (size_t at = pc::dos::kDtaName + 8; at < pc::dos::kDtaBytes; ++at) EXPECT_EQ(byte(at), 0) << at;
}

TEST_F(Find, TwoSearchesInTwoAreasRunSideBySide) {
  std::array<uint8_t, pc::dos::kDtaBytes> first{};
  std::array<uint8_t, pc::dos::kDtaBytes> second{};
  auto& find = dos().find;
  ASSERT_EQ(find.find_first(dos().drives, "*.DGX", 0, first), 0);
  ASSERT_EQ(find.find_first(dos().drives, "PLAN.*", 0, second), 0);
  // Both counts start at 1 because find first has already delivered a match.
  int first_count = 1;
  int second_count = 1;
  while (find.find_next(first) == 0) ++first_count;
  while (find.find_next(second) == 0) ++second_count;
  EXPECT_EQ(first_count, 3);
  EXPECT_EQ(second_count, 2);
  // An area that no find first has filled belongs to no search, so it must give an error and not
  // someone else's matches.
  std::array<uint8_t, pc::dos::kDtaBytes> never_filled{};
  EXPECT_EQ(find.find_next(never_filled), error::kNoMoreFiles);
}

TEST_F(Find, NewFilesAreSeenByTheNextSearch) {
  EXPECT_EQ(names("NEW*.*", 0).size(), 0u);
  write_host_file(folder.path() / "new file.dgx", "");
  // The first search has already looked through this folder, so an outdated listing would still
  // give nothing here.
  EXPECT_EQ(names("NEW*.*", 0), Names{"NEWFIL~1.DGX"});
}

TEST_F(Find, AFailedFindFirstLeavesNoSearchToGoOn) {
  for (const char* failing : {"*.XYZ", "NOSUCH\\*.*", "Q:\\*.*"}) {
    std::array<uint8_t, pc::dos::kDtaBytes> dta{};
    auto& find = dos().find;
    // This search has two of its three matches left. If the failing one below did not end it, find
    // next would deliver another name.
    ASSERT_EQ(find.find_first(dos().drives, "*.DGX", 0, dta), 0);
    EXPECT_NE(find.find_first(dos().drives, failing, 0, dta), 0) << failing;
    EXPECT_EQ(find.find_next(dta), error::kNoMoreFiles) << failing;
  }
}

}  // namespace
