#include "pc/dos/folder_names.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dos_fixture.h"

namespace {

using namespace pc::dos;
using dos_testing::TempFolder;
using dos_testing::write_host_file;

TEST(FolderNames, LookupsByHostNameWithoutCaseAndByDosName) {
  const FolderNames names({"TV.SYM", "Tv.Sym", "floor-plan.dgx", "tv.sym"});
  EXPECT_EQ(names.find_exact("Tv.Sym"), 1u);
  EXPECT_EQ(names.find_exact("TV.Sym"), FolderNames::npos);
  // Of names equal without case the first in host order answers.
  EXPECT_EQ(names.find_without_case("tv.SYM"), 0u);
  EXPECT_EQ(names.find_without_case("FLOOR-PLAN.DGX"), 2u);
  EXPECT_EQ(names.find_dos_name("tv~2.sym"), 3u);
  EXPECT_EQ(names.find_dos_name("FLOOR-~1.DGX"), 2u);
  EXPECT_EQ(names.find_dos_name("floor-plan.dgx"), FolderNames::npos);  // a host name, not a DOS one
}

timespec at(time_t seconds, long nanoseconds) { return timespec{seconds, nanoseconds}; }

TEST(FolderNames, AFolderIsSettledOnceItsGranularityHasPassed) {
  const struct {
    timespec changed;
    timespec read_at;
    bool settled;
  } cases[] = {
      {at(100, 500'000'000), at(100, 510'000'000), false},  // 10 ms: a stamp may not have moved
      {at(100, 500'000'000), at(100, 530'000'000), true},
      {at(100, 500'000'000), at(100, 400'000'000), false},  // changed after the read began
      {at(100, 0), at(101, 500'000'000), false},            // whole seconds: up to 2 s
      {at(100, 0), at(102, 100'000'000), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settled(c.changed, c.read_at), c.settled)
        << c.changed.tv_sec << "." << c.changed.tv_nsec << " read at " << c.read_at.tv_sec << "." << c.read_at.tv_nsec;
  }
}

// Clocks the cache can be given: long after any change, or at the moment of the last one.
timespec far_future() { return timespec{std::time(nullptr) + 3600, 0}; }
timespec long_ago() { return timespec{0, 0}; }

TEST(FolderNameCache, ASettledFolderIsReadOnceUntilItsStampChanges) {
  TempFolder folder;
  write_host_file(folder.path() / "plan.dgx", "");
  FolderNameCache cache(far_future);
  uint16_t error = 0;
  for (int i = 0; i < 50; ++i) ASSERT_NE(cache.names(folder.path(), error), nullptr);
  EXPECT_EQ(cache.reads(), 1u);

  // A change the stamp shows (the modification time set outright, so it differs whatever the
  // clock's steps): read again, with the new name.
  write_host_file(folder.path() / "map.dgx", "");
  const timespec times[2] = {{0, UTIME_OMIT}, {1'000'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, folder.path().c_str(), times, 0), 0);
  const FolderNames* names = cache.names(folder.path(), error);
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(cache.reads(), 2u);
  EXPECT_NE(names->find_exact("map.dgx"), FolderNames::npos);
  // Asked for again, it reads whatever the stamp.
  cache.names(folder.path(), error, true);
  EXPECT_EQ(cache.reads(), 3u);
}

TEST(FolderNameCache, NamesReadBeforeTheFolderSettledAreReadAgain) {
  TempFolder folder;
  write_host_file(folder.path() / "plan.dgx", "");
  FolderNameCache cache(long_ago);
  uint16_t error = 0;
  for (int i = 0; i < 3; ++i) ASSERT_NE(cache.names(folder.path(), error), nullptr);
  EXPECT_EQ(cache.reads(), 3u);
}

TEST(FolderNameCache, AFolderThatCannotBeReadIsAnErrorAndNotKept) {
  TempFolder folder;
  write_host_file(folder.path() / "file", "");
  FolderNameCache cache(far_future);
  uint16_t error = 0;
  EXPECT_EQ(cache.names((folder.path() / "missing").string(), error), nullptr);
  EXPECT_EQ(error, pc::dos::error::kPathNotFound);
  EXPECT_EQ(cache.names((folder.path() / "file").string(), error), nullptr);
  EXPECT_EQ(error, pc::dos::error::kPathNotFound);
}

}  // namespace
