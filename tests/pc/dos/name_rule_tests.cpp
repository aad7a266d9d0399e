// One rule for a name in every DOS service: each service given the same name acts on the
// same host file, or on none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dos_fixture.h"
#include "host_base/capitals.h"
#include "pc/dos/host_names.h"
#include "pc/dos/runtime.h"

namespace {

using namespace dos_testing;
namespace error = pc::dos::error;
namespace runtime = pc::dos::runtime;

// The host files of every case's folders, each a program whose exit code tells it apart.
const struct {
  const char* host_name;
  int exit_code;
} kHostFiles[] = {{"TV.SYM", 11}, {"notes.v2.txt", 12}, {"ABCDEFGH.TXT", 13}};

std::string program_text(int exit_code) { return "#!/bin/sh\nexit " + std::to_string(exit_code) + "\n"; }

class NameRule : public DosTest {
 protected:
  fs::path make_folder(const fs::path& path, bool folders = false) {
    fs::create_directories(path);
    for (const auto& file : kHostFiles) {
      if (folders) {
        fs::create_directory(path / file.host_name);
      } else {
        write_host_file(path / file.host_name, program_text(file.exit_code));
        fs::permissions(path / file.host_name, fs::perms::owner_exec, fs::perm_options::add);
      }
    }
    return path;
  }

  // The host file of this bytes, "" for none.
  static std::string file_holding(const std::string& bytes) {
    for (const auto& file : kHostFiles) {
      if (bytes == program_text(file.exit_code)) return file.host_name;
    }
    return "";
  }

  // Each service gives the host name it acted on, or "error N".
  static std::string failed(uint16_t code) { return "error " + std::to_string(code); }

  std::string find_first(const std::string& path) {
    call(0x1A, [](pc::Cpu& cpu) { cpu.dx = kDtaOffset; });
    const pc::Cpu cpu = call_path(0x4E, path, 0);
    return cpu.carry ? failed(cpu.ax) : get_string(uint16_t(kDtaOffset + pc::dos::kDtaName));
  }
  std::string runtime_find_first(const std::string& path) {
    runtime::ffblk block{};
    return runtime::findfirst(path.c_str(), &block, 0) == 0 ? std::string(block.ff_name)
                                                            : "errno " + std::to_string(errno);
  }
  std::string open_and_read(const std::string& path) {
    const pc::Cpu opened = call_path(0x3D, path, 0, pc::dos::kAccessRead);
    if (opened.carry) return failed(opened.ax);
    const pc::Cpu got = call(0x3F, [&](pc::Cpu& cpu) {
      cpu.bx = opened.ax;
      cpu.cx = 100;
      cpu.dx = kBufferOffset;
    });
    call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = opened.ax; });
    std::string bytes;
    for (uint16_t i = 0; i < got.ax; ++i)
      bytes += char(machine().read_byte(pc::memory_map::kDataSegment, uint16_t(kBufferOffset + i)));
    return file_holding(bytes);
  }
  std::string runtime_read(const std::string& path) {
    runtime::File* file = runtime::fopen(path.c_str(), "rb");
    if (file == nullptr) return "errno " + std::to_string(errno);
    char bytes[100];
    const size_t count = runtime::fread(bytes, 1, sizeof bytes, file);
    runtime::fclose(file);
    return file_holding(std::string(bytes, count));
  }
  std::string attributes(const std::string& path) {
    const pc::Cpu cpu = call_path(0x43, path, 0, 0);
    return cpu.carry ? failed(cpu.ax) : "found";
  }
  // 4Bh with an empty tail, then 4Dh: the program run tells itself by its exit code.
  std::string exec(const std::string& path) {
    put_string(kBufferOffset, std::string{'\0', '\r'});
    const uint16_t block = kSecondPathOffset;
    machine().write_word(pc::memory_map::kDataSegment, block, 0);
    machine().write_word(pc::memory_map::kDataSegment, uint16_t(block + 2), kBufferOffset);
    machine().write_word(pc::memory_map::kDataSegment, uint16_t(block + 4), pc::memory_map::kDataSegment);
    put_string(kPathOffset, path);
    const pc::Cpu ran = call(0x4B, [&](pc::Cpu& cpu) {
      cpu.set_al(0);
      cpu.dx = kPathOffset;
      cpu.bx = block;
    });
    if (ran.carry) return failed(ran.ax);
    const int code = call(0x4D).al();
    for (const auto& file : kHostFiles) {
      if (file.exit_code == code) return file.host_name;
    }
    return "exit " + std::to_string(code);
  }
  std::string change_directory(const std::string& path) {
    const std::string back = start_dos_directory();
    const pc::Cpu cpu = call_path(0x3B, path);
    if (cpu.carry) return failed(cpu.ax);
    const std::string host = dos().drives.resolve(".").host_path;
    EXPECT_FALSE(call_path(0x3B, back).carry);
    return fs::path(host).filename().string();
  }
  // What a service that changes the folder changed: the host name gone or rewritten.
  static std::string changed_in(const fs::path& place, const std::string& rewritten_to) {
    std::string changed;
    for (const auto& file : kHostFiles) {
      if (!fs::exists(place / file.host_name) || read_host_file(place / file.host_name) == rewritten_to)
        changed += file.host_name;
    }
    return changed.empty() && fs::exists(place) ? "nothing" : changed;
  }
  // 3Ch, "new" written, 3Eh: 0 or the first error.
  uint16_t make_new(const std::string& path) {
    const pc::Cpu made = call_path(0x3C, path);
    if (made.carry) return made.ax;
    put_string(kBufferOffset, "new");
    const pc::Cpu written = call(0x40, [&](pc::Cpu& cpu) {
      cpu.bx = made.ax;
      cpu.cx = 3;
      cpu.dx = kBufferOffset;
    });
    const pc::Cpu closed = call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = made.ax; });
    return written.carry ? written.ax : closed.carry ? closed.ax : 0;
  }
  std::string remove(const fs::path& place, const std::string& path) {
    const pc::Cpu cpu = call_path(0x41, path);
    const std::string changed = changed_in(place, "");
    return cpu.carry ? failed(cpu.ax) + ", " + changed : changed;
  }
  std::string create(const fs::path& place, const std::string& path) {
    const pc::Cpu made = call_path(0x3C, path);
    if (made.carry) return failed(made.ax) + ", " + changed_in(place, "new");
    put_string(kBufferOffset, "new");
    call(0x40, [&](pc::Cpu& cpu) {
      cpu.bx = made.ax;
      cpu.cx = 3;
      cpu.dx = kBufferOffset;
    });
    EXPECT_FALSE(call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = made.ax; }).carry) << path;
    return changed_in(place, "new");
  }
};

// Every service given each form of name, in folders holding TV.SYM, notes.v2.txt and
// ABCDEFGH.TXT. A name DOS cannot hold names only a host file of exactly that name (without
// case), never what its cut form would; one too long without a second dot is cut as DOS cuts it.
TEST_F(NameRule, EveryServiceActsOnTheFileTheNameNames) {
  const struct {
    const char* name;
    const char* file;      // the host file it names, "" for none
    const char* dos_name;  // what find shows for it
  } cases[] = {
      {"TV.SYM.SYM", "", ""},
      {"TV.SYM", "TV.SYM", "TV.SYM"},
      {"tv.sym", "TV.SYM", "TV.SYM"},
      {"*.SYM.*", "", ""},
      {"A.B.C", "", ""},
      {"notes.v2.txt", "notes.v2.txt", "NOTESV~1.TXT"},
      {"NOTES.V2.TXT", "notes.v2.txt", "NOTESV~1.TXT"},
      {"notesv~1.txt", "notes.v2.txt", "NOTESV~1.TXT"},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", "ABCDEFGH.TXT"},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string here = "R" + std::to_string(++number);
    const fs::path root = folder.path() / here;
    make_folder(root / "READ");
    make_folder(root / "DIRS", true);
    make_folder(root / "DELETE");
    make_folder(root / "CREATE");
    const std::string read_path = here + "\\READ\\" + c.name;
    const std::string file = c.file;
    const bool named = !file.empty();

    EXPECT_EQ(find_first(read_path), named ? c.dos_name : failed(error::kNoMoreFiles)) << c.name;
    EXPECT_EQ(runtime_find_first(read_path), named ? c.dos_name : "errno " + std::to_string(ENOENT)) << c.name;
    EXPECT_EQ(attributes(read_path), named ? "found" : failed(error::kFileNotFound)) << c.name;
    EXPECT_EQ(open_and_read(read_path), named ? file : failed(error::kFileNotFound)) << c.name;
    EXPECT_EQ(runtime_read(read_path), named ? file : "errno " + std::to_string(ENOENT)) << c.name;
    EXPECT_EQ(exec(read_path), named ? file : failed(error::kFileNotFound)) << c.name;
    EXPECT_EQ(change_directory(here + "\\DIRS\\" + c.name), named ? file : failed(error::kPathNotFound)) << c.name;
    EXPECT_EQ(remove(root / "DELETE", here + "\\DELETE\\" + c.name),
              named ? file : failed(error::kFileNotFound) + ", nothing")
        << c.name;
    // Create replaces the file the name names; it makes no file for a name DOS cannot hold.
    EXPECT_EQ(create(root / "CREATE", here + "\\CREATE\\" + c.name),
              named ? file : failed(error::kPathNotFound) + ", nothing")
        << c.name;
  }
}

// In an empty folder: what create makes for each name, find and open then find under it.
TEST_F(NameRule, WhatCreateMakesFindAndOpenFindAgain) {
  const struct {
    const char* name;
    const char* made;  // the host file made, "" when refused
    const char* dos_name;
  } cases[] = {
      {"TV.SYM.SYM", "", ""},
      {"TV.SYM", "TV.SYM", "TV.SYM"},
      {"tv.sym", "tv.sym", "TV.SYM"},
      {"*.SYM.*", "", ""},
      {"A.B.C", "", ""},
      {"notes.v2.txt", "", ""},
      {"NOTESV~1.TXT", "NOTESV~1.TXT", "NOTESV~1.TXT"},
      {"ABCDEFGHIJ.TXT", "ABCDEFGH.TXT", "ABCDEFGH.TXT"},
      {"abcdefghij.txt", "abcdefgh.txt", "ABCDEFGH.TXT"},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string here = "E" + std::to_string(++number);
    fs::create_directory(folder.path() / here);
    const std::string path = here + "\\" + c.name;
    const pc::Cpu made = call_path(0x3C, path);
    if (!made.carry) call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = made.ax; });
    std::vector<std::string> host_names;
    for (const auto& entry : fs::directory_iterator(folder.path() / here))
      host_names.push_back(entry.path().filename());
    if (*c.made == '\0') {
      EXPECT_EQ(made.carry ? made.ax : 0, error::kPathNotFound) << c.name;
      EXPECT_TRUE(host_names.empty()) << c.name;
      continue;
    }
    ASSERT_FALSE(made.carry) << c.name;
    EXPECT_EQ(host_names, std::vector<std::string>{c.made}) << c.name;
    EXPECT_EQ(find_first(path), c.dos_name) << c.name;
    const pc::Cpu opened = call_path(0x3D, path, 0, pc::dos::kAccessRead);
    ASSERT_FALSE(opened.carry) << c.name;
    call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = opened.ax; });
  }
}

// The DOS name of every entry of a host folder.
std::map<std::string, std::string> dos_names_in(const fs::path& place) {
  std::vector<pc::dos::FolderEntry> entries;
  EXPECT_EQ(pc::dos::list_folder(place, entries), 0);
  std::map<std::string, std::string> names;
  for (const auto& entry : entries) names[entry.host_name] = entry.dos_name;
  return names;
}

// A new file made under an alias whose number a long base holds takes that base with the new
// extension, so it lists under the very name it was made as, and no other file is replaced
// or renamed: converting FLOOR-~1.DGX to FLOOR-~1.PCX makes floor-plan-1.pcx.
TEST_F(NameRule, ANewFileThroughAnAliasTakesTheLongBase) {
  const struct {
    std::vector<std::string> host_files;
    const char* created;
    const char* made;  // the host file it makes
    // Aliases that move: a real name made as given holds its number, as any newcomer would.
    std::map<std::string, std::string> moved = {};
  } cases[] = {
      {{"floor-plan-1.dgx", "floor-plan-2.dgx", "floor-plan-2.pcx"}, "FLOOR-~1.PCX", "floor-plan-1.pcx"},
      {{"floor-plan-1.dgx", "floor-plan-2.dgx", "floor-plan-2.pcx"}, "floor-~1.pcx", "floor-plan-1.pcx"},
      {{"projectplan-a.dgx", "projectplan-b.dgx", "projectplan-b.pcx"}, "PROJEC~1.PCX", "projectplan-a.pcx"},
      {{"PROJECT-PLAN.DGX"}, "PROJEC~1.PCX", "PROJECT-PLAN.PCX"},
      {{"notes.v2.txt"}, "NOTESV~1.PCX", "notes.v2.pcx"},
      {{"Readme-first"}, "README~1.TXT", "Readme-first.txt"},
      {{"con.dgx"}, "CON~1.PCX", "con.pcx"},
      // plan.pcx would list as PLAN.PCX, and no base holds FLOOR-~2: made as given.
      {{"plan.backup"}, "PLAN~1.PCX", "PLAN~1.PCX", {{"plan.backup", "PLAN~2.BAC"}}},
      {{"floor-plan-1.dgx"}, "FLOOR-~2.PCX", "FLOOR-~2.PCX"},
      // A real 8.3 name holds its number: the drawing or image beside it is FLOOR-~2 and its
      // counterpart made through that, the real file left as it was; one made beside the
      // real name's number is made as given and moves no alias.
      {{"FLOOR-~1.PCX", "floor-plan-1.dgx"}, "FLOOR-~2.PCX", "floor-plan-1.pcx"},
      {{"FLOOR-~1.DGX", "floor-plan-1.pcx"}, "FLOOR-~2.DGX", "floor-plan-1.dgx"},
      {{"FLOOR-~1.TXT", "floor-plan-1.dgx"}, "FLOOR-~1.PCX", "FLOOR-~1.PCX"},
  };
  int number = 0;
  for (const auto& c : cases) {
    const std::string here = "A" + std::to_string(++number);
    const fs::path place = folder.path() / here;
    for (const std::string& name : c.host_files) write_host_file(place / name, name);
    const std::map<std::string, std::string> before = dos_names_in(place);
    const std::string path = here + "\\" + c.created;
    EXPECT_EQ(make_new(path), 0) << c.created;
    EXPECT_EQ(read_host_file(place / c.made), "new") << c.created;
    for (const std::string& name : c.host_files) EXPECT_EQ(read_host_file(place / name), name) << c.created;
    std::map<std::string, std::string> after = dos_names_in(place);
    EXPECT_EQ(after[c.made], pc::host::capitals(c.created)) << c.created;
    after.erase(c.made);
    std::map<std::string, std::string> expected = before;
    for (const auto& [host_name, alias] : c.moved) expected[host_name] = alias;
    EXPECT_EQ(after, expected) << c.created << " moved an alias";
    EXPECT_EQ(find_first(path), pc::host::capitals(c.created));
  }
}

// Under DOS no file could be called CON.DGX: the name is the console's, in every folder. A host
// file so named is reached through its alias by every service, and the device name reaches
// the device alone, never the file.
TEST_F(NameRule, AHostFileNamedLikeADeviceIsReachedThroughItsAliasAlone) {
  const fs::path place = folder.path() / "DEV";
  write_host_file(place / "con.dgx", program_text(21));
  fs::permissions(place / "con.dgx", fs::perms::owner_exec, fs::perm_options::add);
  write_host_file(place / "NUL.TXT", "nul");
  fs::create_directory(place / "prn");
  write_host_file(place / "X.DGX", "x");
  const std::string drawing = program_text(21);
  const auto exec_code = [&](const std::string& path) {
    const std::string ran = exec(path);
    return ran == "exit 21" ? "con.dgx" : ran;
  };

  EXPECT_EQ(find_first("DEV\\CON~1.DGX"), "CON~1.DGX");
  EXPECT_EQ(find_first("DEV\\CON.DGX"), failed(error::kNoMoreFiles));
  EXPECT_EQ(find_first("DEV\\NUL.TXT"), failed(error::kNoMoreFiles));
  EXPECT_EQ(find_first("DEV\\C*.*"), "CON~1.DGX");
  EXPECT_EQ(attributes("DEV\\CON~1.DGX"), "found");
  EXPECT_EQ(attributes("DEV\\CON.DGX"), failed(error::kFileNotFound));
  EXPECT_EQ(exec_code("DEV\\CON~1.DGX"), "con.dgx");
  EXPECT_EQ(exec_code("DEV\\CON.DGX"), failed(error::kFileNotFound));
  EXPECT_EQ(change_directory("DEV\\PRN~1"), "prn");
  EXPECT_EQ(change_directory("DEV\\PRN"), failed(error::kPathNotFound));
  EXPECT_EQ(find_first("DEV\\PRN\\*.*"), failed(error::kPathNotFound));

  // Opened by its alias, the file; by its name, the device.
  const pc::Cpu file = call_path(0x3D, "DEV\\CON~1.DGX", 0, pc::dos::kAccessRead);
  ASSERT_FALSE(file.carry);
  EXPECT_FALSE(dos().files.is_device(file.ax));
  const pc::Cpu device = call_path(0x3D, "DEV\\CON.DGX", 0, pc::dos::kAccessRead);
  ASSERT_FALSE(device.carry);
  EXPECT_TRUE(dos().files.is_device(device.ax));
  for (const uint16_t handle : {file.ax, device.ax}) call(0x3E, [&](pc::Cpu& cpu) { cpu.bx = handle; });
  EXPECT_EQ(runtime_read("DEV\\NUL~1.TXT"), "");  // the file's bytes, which hold no program
  EXPECT_EQ(read_host_file(place / "NUL.TXT"), "nul");

  // Nothing done to the device's name touches the file.
  EXPECT_TRUE(call_path(0x41, "DEV\\NUL.TXT").carry);
  EXPECT_EQ(make_new("DEV\\NUL.TXT"), 0);  // written to the device
  put_string(kSecondPathOffset, "DEV\\CON.DGX");
  put_string(kPathOffset, "DEV\\X.DGX");
  const pc::Cpu renamed = call(0x56, [](pc::Cpu& cpu) {
    cpu.dx = kPathOffset;
    cpu.di = kSecondPathOffset;
  });
  EXPECT_EQ(renamed.carry ? renamed.ax : 0, error::kAccessDenied);
  EXPECT_EQ(call_path(0x39, "DEV\\AUX").ax, error::kAccessDenied);
  EXPECT_EQ(read_host_file(place / "con.dgx"), drawing);
  EXPECT_EQ(read_host_file(place / "NUL.TXT"), "nul");
  EXPECT_EQ(read_host_file(place / "X.DGX"), "x");
  EXPECT_FALSE(fs::exists(place / "AUX"));
  EXPECT_EQ(dos_names_in(place),
            (std::map<std::string, std::string>{
                {"NUL.TXT", "NUL~1.TXT"}, {"X.DGX", "X.DGX"}, {"con.dgx", "CON~1.DGX"}, {"prn", "PRN~1"}}));
}

}  // namespace
