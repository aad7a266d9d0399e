// The toolkit's buffers and loader on an emulated PC, with files reached through DOS.
#include "pcxkit/pcxkit.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "codec_test_support.h"
#include "convert/pcx_encoder.h"
#include "pc/dos/services.h"
#include "pcxkit/kit_state.h"
#include "test_machine.h"

namespace {

using namespace codec_test;
using namespace pcxkit;
using pc::dos::FarPointer;

// Gives each test a host folder of its own and a PC whose DOS starts in it, so a file written with
// put_file opens under its bare name. folder_ has to stay declared before pc_: members are built
// in that order, and config() reads folder_ while pc_ is being built.
class PcxkitTest : public ::testing::Test {
 protected:
  PcxkitTest() : folder_(make_folder()), pc_(config()) {}
  ~PcxkitTest() override { std::filesystem::remove_all(folder_); }

  static std::filesystem::path make_folder() {
    // A name DOS shows as it is, so folders of parallel runs never share an alias.
    std::string pattern = (std::filesystem::temp_directory_path() / "pkXXXXXX").string();
    // mkdtemp writes the unique letters over the X's of the string itself, so pattern holds the
    // final name afterwards. An empty path means that no folder was made.
    if (mkdtemp(pattern.data()) == nullptr) return {};
    return pattern;
  }
  pc::MachineConfig config() const {
    pc::MachineConfig config = testing_support::TestMachine::default_config();
    config.host_start_dir = folder_.string();
    return config;
  }
  // The stream is a temporary, so it is flushed and closed when the statement ends, before the
  // toolkit opens the file.
  void put_file(const std::string& name, const Bytes& bytes) {
    std::ofstream(folder_ / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  Bytes buffer_bytes(FarPointer address, uint32_t count) {
    auto span = pc_.machine.far_span(address.segment, address.offset, count);
    return Bytes(span.begin(), span.end());
  }

  std::filesystem::path folder_;
  testing_support::TestMachine pc_;
};

TEST_F(PcxkitTest, BuffersComeFromConventionalMemory) {
  EXPECT_EQ(pcxkit_buffer_size(0, 640, 200), 128 + 80 * 200);
  // A line takes whole bytes: 647 pixels fill 80 and leave 7 over, hence 81.
  EXPECT_EQ(pcxkit_buffer_size(0, 647, 8), 128 + 81 * 8);
  int32_t free_before = pcxkit_free_memory(kConventionalMemory);
  EXPECT_EQ(free_before, 524288);
  FarPointer buffer;
  ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 1280, 768), kOk);
  // 1280 pixels are 160 bytes a line, so the buffer takes 128 + 122,880 = 123,008 bytes, more than
  // one 64K segment can hold.
  EXPECT_EQ(pcxkit_free_memory(kConventionalMemory), free_before - (128 + 160 * 768));
  EXPECT_EQ(pcxkit_free_buffer(buffer), kOk);
  EXPECT_EQ(pcxkit_free_memory(kConventionalMemory), free_before);
  // More than the largest block: refused, nothing allocated.
  EXPECT_NE(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 8 * 1024, 600), kOk);
  EXPECT_EQ(pcxkit_free_memory(kConventionalMemory), free_before);
}

TEST_F(PcxkitTest, PutHeaderWantsPcx) {
  std::array<uint8_t, 128> destination{};
  convert::PcxHeader header = pcx_header(640, 200, 1, 80);
  EXPECT_EQ(pcxkit_put_header(destination, header), kOk);
  EXPECT_EQ(destination[0], 10);
  // Clears the 10 left by the accepted header; otherwise the last check could not tell an
  // untouched destination from a written one.
  destination.fill(0);
  header.manufacturer = 11;
  EXPECT_NE(pcxkit_put_header(destination, header), kOk);
  EXPECT_EQ(destination[0], 0);
}

TEST_F(PcxkitTest, ReadHeaderResults) {
  Bytes header = header_bytes(pcx_header(640, 200, 1, 80));
  put_file("good.pcx", header);
  put_file("short.pcx", Bytes(header.begin(), header.begin() + 100));
  Bytes other = header;
  other[0] = 0x0B;
  put_file("other.pcx", other);
  convert::PcxHeader read{};
  EXPECT_EQ(pcxkit_read_header("GOOD.PCX", &read), kOk);
  EXPECT_EQ(read.bytes_per_line.value(), 80);
  EXPECT_NE(pcxkit_read_header("SHORT.PCX", &read), kOk);
  EXPECT_NE(pcxkit_read_header("OTHER.PCX", &read), kOk);
  EXPECT_NE(pcxkit_read_header("MISSING.PCX", &read), kOk);
  EXPECT_EQ(pcxkit_free_memory(kConventionalMemory), 524288);
}

TEST_F(PcxkitTest, LoadFileDecodesIntoTheBuffer) {
  // Two lines of 3 bytes, one run crossing the line end, then a 769-byte palette trailer.
  Bytes file = concat({header_bytes(pcx_header(24, 2, 1, 3)), {0x01, 0xC4, 0x07, 0x02}, {0x0C}, Bytes(768, 0xEE)});
  put_file("lines.pcx", file);
  FarPointer buffer;
  ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 24, 2), kOk);
  ASSERT_EQ(pcxkit_load_file("LINES.PCX", buffer), kOk);
  Bytes loaded = buffer_bytes(buffer, 128 + 6);
  EXPECT_EQ(Bytes(loaded.begin(), loaded.begin() + 128), Bytes(file.begin(), file.begin() + 128));
  // 0x01 stands for itself, C4 07 gives four 07s and 0x02 stands for itself: 01 07 07 on the first
  // line, 07 07 02 on the second.
  EXPECT_EQ(hex(Bytes(loaded.begin() + 128, loaded.end())), "01 07 07 07 07 02");
  pcxkit_free_buffer(buffer);
}

TEST_F(PcxkitTest, LoadFileFailures) {
  put_file("early.pcx", concat({header_bytes(pcx_header(24, 2, 1, 3)), {0x01, 0x02}}));
  // The header announces lines far larger than the buffer the caller sized.
  put_file("large.pcx", concat({header_bytes(pcx_header(24, 2, 1, 3000)), Bytes(6000, 0x01)}));
  FarPointer buffer;
  ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 24, 2), kOk);
  // The 64 bytes just behind the buffer's 134 serve as a tripwire. 0x5A differs from the 0x01 that
  // fills LARGE.PCX, so a load that followed its header's 2 x 3000 bytes instead of the buffer's
  // size would leave a trace.
  auto after_buffer = pc_.machine.far_span(buffer.segment, 128 + 6, 64);
  std::fill(after_buffer.begin(), after_buffer.end(), 0x5A);
  EXPECT_NE(pcxkit_load_file("EARLY.PCX", buffer), kOk);
  EXPECT_NE(pcxkit_load_file("LARGE.PCX", buffer), kOk);
  EXPECT_NE(pcxkit_load_file("MISSING.PCX", buffer), kOk);
  EXPECT_TRUE(std::all_of(after_buffer.begin(), after_buffer.end(), [](uint8_t b) { return b == 0x5A; }));
  pcxkit_free_buffer(buffer);
}

// The reads the loader asked DOS for: where each went and how many bytes it could take.
struct Read {
  uint16_t segment;
  uint16_t offset;
  uint16_t bytes;
};
// The interrupt handler is a plain function and carries no state, so its records go into this
// global; the test clears it before each load.
std::vector<Read> reads;
// Notes DS:DX and CX of each read (AH = 3Fh), then puts the real DOS handler in for the call
// itself and takes the interrupt over again afterwards. Without the swap the inner raise would
// land here again and never end.
void recording_dos(pc::Machine& machine, pc::Cpu& cpu) {
  if (cpu.ah() == 0x3F) reads.push_back({cpu.ds, cpu.dx, cpu.cx});
  pc::dos::install(machine);
  machine.raise(0x21, cpu);
  machine.install(0x21, recording_dos);
}

TEST_F(PcxkitTest, LoadFileReadsLargePiecesInsideItsBuffer) {
  const struct {
    int width;
    int height;
    size_t most_reads;  // the header's and the body's
  } cases[] = {
      {24, 2, 2},      // smaller than the header area, which it passes through
      {640, 200, 2},   // 16,000 bytes in one piece
      {1280, 400, 3},  // 64,000 bytes in two
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const int bytes_per_line = c.width / 8;
    Bytes image(size_t(bytes_per_line) * size_t(c.height));
    // A PCX byte from 0xC0 up starts a run, so the remainder keeps each value at 0xBF or less.
    for (size_t i = 0; i < image.size(); ++i) image[i] = uint8_t(i * 37 % 0xC0);  // no runs: the body is the image
    put_file("big.pcx",
             concat({header_bytes(pcx_header(c.width, c.height, 1, bytes_per_line)), image, {0x0C}, Bytes(768, 0xEE)}));
    FarPointer buffer;
    ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, c.width, c.height), kOk);
    const uint32_t size = uint32_t(pcxkit_buffer_size(0, c.width, c.height));
    reads.clear();
    pc_.machine.install(0x21, recording_dos);
    ASSERT_EQ(pcxkit_load_file("BIG.PCX", buffer), kOk);
    pc::dos::install(pc_.machine);
    EXPECT_EQ(buffer_bytes(buffer, uint32_t(128 + image.size())),
              concat({header_bytes(pcx_header(c.width, c.height, 1, bytes_per_line)), image}));
    EXPECT_LE(reads.size(), c.most_reads);
    for (const Read& read : reads) {
      EXPECT_EQ(read.segment, buffer.segment);
      // The file goes on for 769 bytes after the image, so a read sized by the file would pass
      // this limit, which is 134 for the 24 x 2 case.
      EXPECT_LE(uint32_t(read.offset) + read.bytes, size) << "a read at " << read.offset << " of " << read.bytes;
    }
    pcxkit_free_buffer(buffer);
  }
}

TEST(PcxkitState, ANewMachineKnowsNothingOfTheLastOnesBuffersOrMode) {
  // The optional lets the second machine be built in the storage of the first once that is
  // destroyed, the case in which state kept by address would be taken for the new machine's own.
  std::optional<testing_support::TestMachine> pc(std::in_place);
  FarPointer buffer;
  ASSERT_EQ(pcxkit_alloc_buffer(kConventionalMemory, &buffer, 0, 24, 2), kOk);
  ASSERT_EQ(pcxkit_set_mode(1), kOk);
  EXPECT_EQ(pcxkit_load_file("MISSING.PCX", buffer), kFileError);  // a buffer it knows
  pc.reset();
  pc.emplace();  // most likely at the same address
  // The pointer and the missing file are the same as before; only the machine is new. The answer
  // shows that the buffer is judged ahead of the file.
  EXPECT_EQ(pcxkit_load_file("MISSING.PCX", buffer), kBadArgument);
  EXPECT_EQ(kit_state(pc->machine).display_mode, -1);
}

}  // namespace
