#include "pc/dos/drives.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dos_fixture.h"
#include "host_base/capitals.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;

class Drives : public DosTest {
 protected:
  // 47h into the buffer; the carry flag and AX as DOS left them.
  pc::Cpu get_directory(uint8_t drive) {
    return call(0x47, [&](pc::Cpu& cpu) {
      cpu.set_dl(drive);
      cpu.si = kBufferOffset;
    });
  }
  std::string directory_of(uint8_t drive) {
    const pc::Cpu cpu = get_directory(drive);
    EXPECT_FALSE(cpu.carry) << "drive " << int(drive);
    return get_string(kBufferOffset);
  }
};

TEST_F(Drives, StartOnCInTheHostCurrentFolderShownInCapitals) {
  EXPECT_EQ(call(0x19).al(), 2);
  const std::string expected = start_dos_directory().substr(3);
  EXPECT_EQ(directory_of(0), expected);
  EXPECT_EQ(directory_of(3), expected);  // drive 3 = C
  EXPECT_EQ(expected, pc::host::capitals(expected));
}

TEST_F(Drives, HostFolderWithCapitalsAndLongNamesShowsItsDosNames) {
  std::filesystem::create_directories(folder.path() / "Work" / "floor plans");
  start(config_for(folder.path() / "Work" / "floor plans"));
  const std::string shown = directory_of(0);
  EXPECT_TRUE(shown.ends_with("\\WORK\\FLOORP~1")) << shown;
  // The alias leads back to the same host folder.
  EXPECT_FALSE(call_path(0x3B, "..\\FLOORP~1").carry);
  EXPECT_EQ(directory_of(0), shown);
}

TEST_F(Drives, FiveDrivesAndMoreWhenDosDrivesMapsALaterLetter) {
  const struct {
    const char* dos_drives;
    int count;
  } cases[] = {{"", 5}, {"D=/tmp", 5}, {"E=/tmp;G=/tmp", 7}, {"z=/tmp", 26}, {"bad;=x;1=/tmp", 5}};
  for (const auto& c : cases) {
    start(config_for(folder.path(), c.dos_drives));
    const pc::Cpu cpu = call(0x0E, [](pc::Cpu& registers) { registers.set_dl(2); });
    EXPECT_EQ(cpu.al(), c.count) << c.dos_drives;
  }
}

TEST_F(Drives, DosDrivesFoldersAreTakenFromTheStartFolderAndNormalised) {
  const std::string start_folder = folder.path().string();
  const struct {
    std::string dos_drives;
    std::string root;
  } cases[] = {
      {"D=data", start_folder + "/data"},
      {"D=./x/../data/", start_folder + "/data"},
      {"D=" + start_folder + "/../start//", start_folder},
      {"D=/", "/"},
  };
  for (const auto& c : cases) {
    start(config_for(folder.path(), c.dos_drives));
    EXPECT_EQ(dos().drives.root(3), c.root) << c.dos_drives;
  }
}

TEST_F(Drives, MappedDriveShowsTheFolderAndAnEmptyDriveCannotBeRead) {
  std::filesystem::create_directories(folder.path() / "data" / "Sub");
  start(config_for(folder.path(), "D=" + (folder.path() / "data").string()));
  EXPECT_FALSE(call_path(0x3B, "d:sub").carry);
  EXPECT_EQ(directory_of(4), "SUB");
  EXPECT_EQ(directory_of(3), start_dos_directory().substr(3));  // C: kept its own

  // A: is within the count but maps to nothing: selectable, unreadable.
  EXPECT_EQ(call(0x0E, [](pc::Cpu& cpu) { cpu.set_dl(0); }).al(), 5);
  EXPECT_EQ(call(0x19).al(), 0);
  const pc::Cpu cpu = get_directory(0);
  EXPECT_TRUE(cpu.carry);
  EXPECT_EQ(cpu.ax, error::kInvalidDrive);
  EXPECT_EQ(call_path(0x3B, "A:\\").ax, error::kInvalidDrive);
  // A drive beyond the count is ignored by select.
  EXPECT_EQ(call(0x0E, [](pc::Cpu& registers) { registers.set_dl(9); }).al(), 5);
  EXPECT_EQ(call(0x19).al(), 0);
  EXPECT_EQ(get_directory(10).ax, error::kInvalidDrive);
}

TEST_F(Drives, ChangeDirectoryResolvesEachComponentWithoutCase) {
  std::filesystem::create_directories(folder.path() / "Data" / "old plans" / "x");
  const std::string start_text = start_dos_directory();
  const struct {
    std::string path;
    uint16_t error;
    std::string shown;  // after the call, relative to the start folder ("" = unchanged)
  } cases[] = {
      {"data", 0, "\\DATA"},
      {"DATA\\OLDPLA~1", 0, "\\DATA\\OLDPLA~1"},
      {"data/old plans/X", 0, "\\DATA\\OLDPLA~1\\X"},
      {".\\data\\.\\..\\DATA", 0, "\\DATA"},
      {"missing", error::kPathNotFound, ""},
      {"data\\missing\\x", error::kPathNotFound, ""},
      {"D*", error::kPathNotFound, ""},
      {"", error::kPathNotFound, ""},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(call_path(0x3B, start_text).carry);
    const pc::Cpu cpu = call_path(0x3B, c.path);
    EXPECT_EQ(cpu.carry ? cpu.ax : 0, c.error) << c.path;
    EXPECT_EQ("C:\\" + directory_of(0), start_text + c.shown) << c.path;
  }
  ASSERT_FALSE(call_path(0x3B, "C:\\").carry);
  EXPECT_EQ(directory_of(0), "");
  EXPECT_EQ(call_path(0x3B, "..").ax, error::kPathNotFound);
}

TEST_F(Drives, DirectoryTextsBeyondSixtyThreeCharactersFailAsInDos) {
  // Nested so that the whole text just fits, then one level too deep. Each level costs a
  // backslash and 1 to 8 letters; no level is left with room for a backslash alone.
  std::string text = start_dos_directory().substr(3);
  std::filesystem::path host = folder.path();
  ASSERT_LE(text.size() + 2, pc::dos::kMaxDirectoryText);
  for (size_t left = pc::dos::kMaxDirectoryText - text.size(); left > 0;) {
    const size_t cost = left <= 9 ? left : (left - 9 >= 2 ? 9 : 7);
    const std::string name(cost - 1, 'Z');
    host /= name;
    text += "\\" + name;
    left -= cost;
  }
  ASSERT_EQ(text.size(), pc::dos::kMaxDirectoryText);
  std::filesystem::create_directories(host / "X");
  EXPECT_FALSE(call_path(0x3B, "C:\\" + text).carry);
  EXPECT_EQ(directory_of(0), text);
  EXPECT_EQ(call_path(0x3B, "X").ax, error::kPathNotFound);
  EXPECT_EQ(directory_of(0), text);

  // Started deeper than DOS can hold: the directory cannot be read.
  start(config_for(host / "X"));
  EXPECT_EQ(get_directory(0).ax, error::kPathNotFound);
  EXPECT_EQ(call(0x19).al(), 2);
}

TEST_F(Drives, MakeAndRemoveDirectories) {
  EXPECT_FALSE(call_path(0x39, "new").carry);
  EXPECT_TRUE(std::filesystem::is_directory(folder.path() / "new"));
  EXPECT_EQ(call_path(0x39, "NEW").ax, error::kAccessDenied);
  EXPECT_EQ(call_path(0x39, "none\\new").ax, error::kPathNotFound);
  write_host_file(folder.path() / "new" / "file", "");
  EXPECT_EQ(call_path(0x3A, "NEW").ax, error::kAccessDenied);
  std::filesystem::remove(folder.path() / "new" / "file");
  EXPECT_FALSE(call_path(0x3B, "NEW").carry);
  EXPECT_EQ(call_path(0x3A, "..\\NEW").ax, error::kRemovingCurrentDirectory);
  EXPECT_FALSE(call_path(0x3B, "..").carry);
  EXPECT_FALSE(call_path(0x3A, "NEW").carry);
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "new"));
}

// Another process adds a long name that sorts first and shares the alias base: the alias
// moves to the newcomer, the current directory must not.
TEST_F(Drives, CurrentDirectoryKeepsItsFolderWhenASiblingTakesItsAlias) {
  const fs::path ours = folder.parent() / "dos-test-BBBBBB";
  const fs::path newcomer = folder.parent() / "dos-test-AAAAAA";
  fs::create_directory(ours);
  start(config_for(ours));
  const std::string before = directory_of(0);
  ASSERT_TRUE(before.ends_with("\\DOS-TE~1")) << before;

  fs::create_directory(newcomer);
  const std::string after = directory_of(0);
  EXPECT_TRUE(after.ends_with("\\DOS-TE~2")) << after;  // today's name of the same folder
  EXPECT_EQ(dos().drives.resolve(".").host_path, ours.string());
  EXPECT_EQ(dos().drives.resolve("C:\\" + after).host_path, ours.string());

  const pc::Cpu created = call_path(0x3C, "NEW.TXT");
  ASSERT_FALSE(created.carry);
  put_string(kBufferOffset, "ours");
  EXPECT_EQ(call(0x40,
                 [&](pc::Cpu& cpu) {
                   cpu.bx = created.ax;
                   cpu.cx = 4;
                   cpu.dx = kBufferOffset;
                 })
                .ax,
            4);
  EXPECT_FALSE(call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = created.ax; }).carry);
  EXPECT_EQ(read_host_file(ours / "NEW.TXT"), "ours");
  EXPECT_TRUE(fs::is_empty(newcomer));
  // Removing the newcomer's alias folder is refused only for our own.
  EXPECT_EQ(call_path(0x3A, "..\\DOS-TE~2").ax, error::kRemovingCurrentDirectory);
  EXPECT_FALSE(call_path(0x3A, "..\\DOS-TE~1").carry);
  EXPECT_FALSE(fs::exists(newcomer));
  EXPECT_EQ(directory_of(0), before);
}

// The current folder removed behind DOS's back: calls that need it fail, others still work.
TEST_F(Drives, CurrentDirectoryRemovedOnTheHostFailsLaterCalls) {
  const std::string start_text = start_dos_directory();
  fs::create_directories(folder.path() / "gone");
  ASSERT_FALSE(call_path(0x3B, "GONE").carry);
  fs::remove(folder.path() / "gone");

  EXPECT_EQ(get_directory(0).ax, error::kPathNotFound);
  EXPECT_EQ(call_path(0x3C, "NEW.TXT").ax, error::kPathNotFound);
  EXPECT_EQ(call_path(0x39, ".").ax, error::kPathNotFound);
  EXPECT_EQ(call_path(0x3B, ".").ax, error::kPathNotFound);
  EXPECT_TRUE(fs::is_empty(folder.path()));
  // Recreated under the same host name, it is the current folder again.
  fs::create_directory(folder.path() / "gone");
  EXPECT_EQ("C:\\" + directory_of(0), start_text + "\\GONE");
  fs::remove(folder.path() / "gone");
  EXPECT_FALSE(call_path(0x3B, "..").carry);
  EXPECT_EQ("C:\\" + directory_of(0), start_text);
}

TEST_F(Drives, ResolutionFindsHostFilesOfAnyCaseAndKeepsNewNamesAsGiven) {
  write_host_file(folder.path() / "Plan.Dgx", "");
  write_host_file(folder.path() / "floor-plan.dgx", "");
  const struct {
    const char* dos_path;
    bool exists;
    const char* host_name;
  } cases[] = {
      {"PLAN.DGX", true, "Plan.Dgx"},
      {"plan.dgx", true, "Plan.Dgx"},
      {"FLOOR-~1.DGX", true, "floor-plan.dgx"},
      {"Floor-Plan.DGX", true, "floor-plan.dgx"},
      {"New.Pcx", false, "New.Pcx"},
      {"longername.text", false, "longerna.tex"},
  };
  for (const auto& c : cases) {
    const pc::dos::ResolvedPath path = dos().drives.resolve(c.dos_path);
    EXPECT_EQ(path.error, 0) << c.dos_path;
    EXPECT_EQ(path.exists, c.exists) << c.dos_path;
    EXPECT_EQ(path.host_path, (folder.path() / c.host_name).string()) << c.dos_path;
  }
}

// Host names equal without case: the first in host order holds the DOS name, the others their
// aliases, and each moves on when the one before it goes.
TEST_F(Drives, NamesEqualWithoutCaseFollowTheFirstInHostOrder) {
  for (const char* name : {"TV.SYM", "Tv.Sym", "tv.sym"}) write_host_file(folder.path() / name, name);
  auto host_name_of = [&](const std::string& dos_path) {
    const pc::dos::ResolvedPath path = dos().drives.resolve(dos_path);
    return path.exists ? fs::path(path.host_path).filename().string() : "missing";
  };
  const struct {
    const char* dos_path;
    const char* before;  // all three there
    const char* after;   // TV.SYM gone
  } cases[] = {
      {"TV.SYM", "TV.SYM", "Tv.Sym"},
      {"tv.sym", "TV.SYM", "Tv.Sym"},
      {"TV~1.SYM", "Tv.Sym", "tv.sym"},
      {"tv~2.sym", "tv.sym", "missing"},
  };
  for (const auto& c : cases) EXPECT_EQ(host_name_of(c.dos_path), c.before) << c.dos_path;
  fs::remove(folder.path() / "TV.SYM");
  for (const auto& c : cases) EXPECT_EQ(host_name_of(c.dos_path), c.after) << c.dos_path << " after TV.SYM went";
}

// A folder that has settled is read once for any number of names not found as written, and
// read again as soon as anything changes it: this program, a child or another process.
TEST_F(Drives, AFolderIsReadOnceForItsNamesUntilItChanges) {
  write_host_file(folder.path() / "TV.SYM", "");
  write_host_file(folder.path() / "radio.sym", "");
  // Past any file system's stamp granularity for a stamp with a fraction of a second.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const auto& drives = dos().drives;
  const size_t before = drives.folder_reads();
  EXPECT_TRUE(drives.resolve("TV.SYM").exists);
  EXPECT_TRUE(drives.resolve("tv.sym").exists);
  EXPECT_EQ(drives.folder_reads(), before);  // found as DOS writes it: no read
  for (int i = 0; i < 100; ++i) EXPECT_FALSE(drives.resolve("NONE" + std::to_string(i) + ".SYM").exists);
  EXPECT_TRUE(drives.resolve("RADIO.SYM").exists);
  EXPECT_EQ(drives.folder_reads(), before + 1);

  write_host_file(folder.path() / "late.sym", "");  // another process
  EXPECT_TRUE(drives.resolve("LATE.SYM").exists);
  EXPECT_EQ(drives.folder_reads(), before + 2);
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  const pc::Cpu made = call_path(0x3C, "own.sym");  // this program
  ASSERT_FALSE(made.carry);
  ASSERT_FALSE(call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = made.ax; }).carry);
  EXPECT_TRUE(drives.resolve("OWN.SYM").exists);
  fs::remove(folder.path() / "radio.sym");
  EXPECT_FALSE(drives.resolve("RADIO.SYM").exists);
}

}  // namespace
