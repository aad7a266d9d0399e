// A machine started in a fresh temporary folder, with helpers that raise int 0x21 the way
// the programs do: strings in the data segment, results in the registers.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "pc/dos/errors.h"
#include "pc/dos/state.h"
#include "pc/memory_map.h"
#include "test_machine.h"

namespace dos_testing {

namespace fs = std::filesystem;

// Offsets in the data segment where the tests put what they hand to DOS.
constexpr uint16_t kPathOffset = 0x1000;
constexpr uint16_t kSecondPathOffset = 0x1200;
constexpr uint16_t kBufferOffset = 0x2000;
constexpr uint16_t kDtaOffset = 0x3000;

// A fresh folder inside a private parent. The parent's name is a valid 8.3 name, so no
// alias of it moves when other runs add their folders beside it in the shared temp folder.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "dXXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    if (made == nullptr) throw std::runtime_error("no temporary folder: " + pattern);
    parent_ = made;
    path_ = parent_ / "start";
    fs::create_directory(path_);
  }
  ~TempFolder() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(parent_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }
  // Only this run's folders are in it: tests may add siblings of path() here.
  const fs::path& parent() const { return parent_; }

 private:
  fs::path parent_;
  fs::path path_;
};

inline void write_host_file(const fs::path& path, const std::string& content) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

inline std::string read_host_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DosTest : public ::testing::Test {
 protected:
  // Started in the temporary folder unless a test builds its own machine.
  void SetUp() override { start(config_for(folder.path())); }

  static pc::MachineConfig config_for(const fs::path& start, const std::string& dos_drives = "") {
    pc::MachineConfig config = testing_support::TestMachine::default_config();
    config.host_start_dir = start.string();
    config.dos_drives = dos_drives;
    return config;
  }
  void start(const pc::MachineConfig& config) {
    test_machine.reset();
    test_machine = std::make_unique<testing_support::TestMachine>(config);
  }

  pc::Machine& machine() { return test_machine->machine; }
  pc::dos::State& dos() { return machine().dos(); }

  // Raises int 0x21 with AH = function and what `setup` puts in the registers.
  template <typename Setup>
  pc::Cpu call(uint8_t function, Setup setup) {
    pc::Cpu cpu;
    cpu.ds = cpu.es = pc::memory_map::kDataSegment;
    cpu.set_ah(function);
    setup(cpu);
    machine().raise(0x21, cpu);
    return cpu;
  }
  pc::Cpu call(uint8_t function) {
    return call(function, [](pc::Cpu&) {});
  }
  void put_string(uint16_t offset, const std::string& text) {
    for (size_t i = 0; i <= text.size(); ++i) {
      machine().write_byte(pc::memory_map::kDataSegment, uint16_t(offset + i), i < text.size() ? uint8_t(text[i]) : 0);
    }
  }
  std::string get_string(uint16_t offset) {
    std::string text;
    for (uint16_t i = offset; machine().read_byte(pc::memory_map::kDataSegment, i) != 0; ++i) {
      text += char(machine().read_byte(pc::memory_map::kDataSegment, i));
    }
    return text;
  }
  // A DOS path call: DS:DX = path.
  pc::Cpu call_path(uint8_t function, const std::string& path, uint16_t cx = 0, uint8_t al = 0) {
    put_string(kPathOffset, path);
    return call(function, [&](pc::Cpu& cpu) {
      cpu.dx = kPathOffset;
      cpu.cx = cx;
      cpu.set_al(al);
    });
  }
  // The DOS text of the start folder: "C:\TMP\DA1B2C3\START" for example.
  std::string start_dos_directory() {
    std::string path;
    EXPECT_EQ(dos().drives.current_directory(2, path), 0);
    return "C:\\" + path;
  }

  TempFolder folder;
  std::unique_ptr<testing_support::TestMachine> test_machine;
};

}  // namespace dos_testing
