// One rule for a name in every DOS service: each service given the same name acts on the
// same host file, or on none.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dos_fixture.h"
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

}  // namespace
