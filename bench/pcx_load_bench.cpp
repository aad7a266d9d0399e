// The PCX toolkit's loader on one file: the time of pcxkit_load_file and the DOS reads it makes.
//   pcx_load_bench [FILE.PCX] [REPEATS]      (default: a 1280x1024 1-bit image made here, 200)
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "convert/pcx_format.h"
#include "pc/clock.h"
#include "pc/dos/services.h"
#include "pc/machine.h"
#include "pc/presenter.h"
#include "pcxkit/pcxkit.h"

namespace {

namespace fs = std::filesystem;

// Nothing is shown and no key comes: the loader waits for none.
class NoPresenter final : public pc::Presenter {
 public:
  void present(const pc::Machine&) override {}
  std::optional<uint16_t> read_key(const pc::Machine&, int) override { return std::nullopt; }
  void speaker(bool, uint32_t) override {}
  void teletype(const pc::Machine&, uint8_t) override {}
  void video_mode_set(const pc::Machine&, uint8_t) override {}
};

// Main sets this to 0 before each load, so the count printed at the end is the last load's alone.
int reads = 0;
// Stands in front of the DOS handler on interrupt 21h. AH is looked at before the call is passed
// on, since DOS returns results in AX; 3Fh is the read function. The usual handler is put back for
// the raise, which would otherwise land here again without end, and this one is hooked in anew for
// the next call.
void counting_dos(pc::Machine& machine, pc::Cpu& cpu) {
  if (cpu.ah() == 0x3F) ++reads;
  pc::dos::install(machine);
  machine.raise(0x21, cpu);
  machine.install(0x21, counting_dos);
}

// A 1-bit image with few runs, as scanned drawings are: most bytes are literals.
void write_sample(const fs::path& path, int width, int height) {
  convert::PcxHeader header{};
  header.manufacturer = convert::kPcxManufacturer;
  header.version = 5;
  header.encoding = 1;
  header.bits_per_pixel = 1;
  // The window's edges are inclusive: 1280 x 1024 is stored as 1279 and 1023, and main adds the 1
  // back to get the height.
  header.window_right.set(uint16_t(width - 1));
  header.window_bottom.set(uint16_t(height - 1));
  header.colour_planes = 1;
  header.bytes_per_line.set(uint16_t(width / 8));
  const auto head = convert::pcx_header_bytes(header);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  // A PCX byte of C0h or more starts a run, so the remainder keeps each byte below that, a
  // literal. Neighbours differ too: i = 5 gives 185, i = 6 gives 222 - 192 = 30.
  for (long i = 0; i < long(width / 8) * height; ++i) out.put(char(i * 37 % 0xC0));
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path folder = fs::temp_directory_path() / ("pcxbench" + std::to_string(getpid()));
  fs::create_directories(folder);
  fs::path file = argc > 1 ? fs::absolute(argv[1]) : folder / "SAMPLE.PCX";
  if (argc <= 1) write_sample(file, 1280, 1024);
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 200;

  pc::MachineConfig config;
  // The toolkit is given the bare file name, so DOS has to start in the file's own folder.
  config.host_start_dir = file.parent_path().string();
  NoPresenter presenter;
  pc::VirtualClock clock;
  pc::Machine machine(config, presenter, clock);
  pc::ScopedMachine scope(machine);
  const std::string name = file.filename().string();
  convert::PcxHeader header{};
  if (pcxkit::pcxkit_read_header(name.c_str(), &header) != pcxkit::kOk) {
    std::fprintf(stderr, "%s: not a PCX file DOS can open\n", name.c_str());
    return 1;
  }
  // Taken from the stored line length, so padding at a line's end has room too; the sample gives
  // 160 * 1 * 8 = 1280.
  const int width_bits = header.bytes_per_line.value() * header.colour_planes * 8;
  const int height = header.window_bottom.value() - header.window_top.value() + 1;
  pc::dos::FarPointer buffer;
  if (pcxkit::pcxkit_alloc_buffer(pcxkit::kConventionalMemory, &buffer, 0, width_bits, height) != pcxkit::kOk) {
    std::fprintf(stderr, "no buffer for %d x %d\n", width_bits, height);
    return 1;
  }
  // Hooked in only now, so the header read and the allocation above do not pass through the
  // counter.
  machine.install(0x21, counting_dos);
  std::vector<double> samples;
  for (int i = 0; i < repeats; ++i) {
    reads = 0;
    const auto start = std::chrono::steady_clock::now();
    if (pcxkit::pcxkit_load_file(name.c_str(), buffer) != pcxkit::kOk) {
      std::fprintf(stderr, "%s: not loaded\n", name.c_str());
      return 1;
    }
    samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  // Sorted for the median; repeats is at least 1, so the middle exists. With 200 samples it is the
  // 101st, the upper of the two middle ones.
  std::sort(samples.begin(), samples.end());
  std::printf("%s, %ld bytes: median %.0f us a load, %d DOS reads\n", name.c_str(), long(fs::file_size(file)),
              samples[samples.size() / 2], reads);
  fs::remove_all(folder);
  return 0;
}
