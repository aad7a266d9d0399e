// The convert command as a user drives it: names typed and browsed, checks, previews,
// questions and conversions, with the messages the program shows and the files it writes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

#include "codec_test_support.h"
#include "convert/conversion.h"
#include "convert_fixture.h"
#include "pcxkit/pcxkit.h"
#include "shell/drawing_steps.h"
#include "shell/pcx_steps.h"
#include "textui/ui_memory.h"

namespace {

using namespace convert_testing;
using codec_test::blank_run;
using codec_test::cell_record;
using codec_test::concat;
using codec_test::drawing_header;

constexpr int kToPcx = 0;
constexpr int kToDrawing = 1;
const Shown kDone{"28 - Conversion successfully completed", ""};

Bytes sample(const std::string& name) { return read_file(fs::path(SAMPLES_DIR) / name); }

// What dgxconv writes for the input with the same settings: the codec's whole conversion.
Bytes dgxconv_output(const Bytes& input, int direction, int output_type, int output_color) {
  convert::MemorySource source(input);
  convert::VectorSink sink;
  convert::ConversionSettings settings;
  settings.output_type = output_type == 1 ? convert::OutputType::black_and_white : convert::OutputType::colour;
  settings.reversed = output_color == 1;
  std::vector<uint8_t> work;
  const convert::ConversionReport report = direction == kToPcx ? convert::drawing_to_pcx(source, sink, settings, work)
                                                               : convert::pcx_to_drawing(source, sink, settings, work);
  EXPECT_TRUE(report.status.ok()) << report.status.code();
  return sink.bytes;
}

// A one-plane PCX of width x height whose pixel lines are bytes_per_line bytes of `value`.
Bytes plain_pcx(int width, int height, int bits, int bytes_per_line, uint8_t value = 0x55) {
  Bytes body;
  for (int y = 0; y < height; ++y) {
    for (int left = bytes_per_line; left > 0; left -= 63) {
      body.push_back(uint8_t(0xC0 + std::min(left, 63)));
      body.push_back(value);
    }
  }
  return concat({codec_test::header_bytes(codec_test::pcx_header(width, height, bits, bytes_per_line)), body});
}

Bytes two_by_two() {
  return concat({drawing_header(2, 4), cell_record({0x80, 0, 0, 0, 0, 0, 0, 0x01}), blank_run(8),
                 cell_record({0x01, 0, 0, 0, 0, 0, 0, 0x80})});
}

class ConvertCommand : public ConvertTest {
 protected:
  // The whole road with the proposed output name: load, YES, the output name, YES, message 28.
  void script_conversion(const std::string& input, const std::string& output = "") {
    enter_name(input);
    answer(true);
    wait();
    if (!output.empty()) {
      for (int i = 0; i < 12; ++i) key(keys::kBackspace);
      presenter().pause(1);
      type(output);
      presenter().pause(1);
    }
    enter();
    answer(true);
    dismiss_message();
  }
  int32_t free_memory() { return pcxkit::pcxkit_free_memory(pcxkit::kConventionalMemory); }
  std::vector<std::string> host_files() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder.path)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(ConvertCommand, DrawingsBecomeThePcxFilesDgxconvWrites) {
  for (const char* name : {"PLAN.DGX", "FULLPAGE.DGX"}) {
    for (int type : {0, 1}) {
      for (int color : {0, 1}) {
        SCOPED_TRACE(std::string(name) + " type " + std::to_string(type) + " color " + std::to_string(color));
        start();
        put(name, sample(name));
        shell::settings.output_type = int16_t(type);
        shell::settings.output_color = int16_t(color);
        script_conversion(name);
        ASSERT_TRUE(run(kToPcx));
        EXPECT_EQ(messages(), std::vector<Shown>{kDone});
        const std::string output = std::string(name).substr(0, std::string(name).find('.')) + ".PCX";
        EXPECT_EQ(file(output), dgxconv_output(sample(name), kToPcx, type, color));
        EXPECT_EQ(free_memory(), 524288) << "the image buffer is freed";
      }
    }
  }
}

TEST_F(ConvertCommand, PcxFilesBecomeTheDrawingsDgxconvWrites) {
  const struct {
    const char* name;
    Bytes bytes;
  } inputs[] = {
      {"PLAN.PCX", sample("PLAN.PCX")},
      {"FULLPAGE.PCX", sample("FULLPAGE.PCX")},
      {"PADDED.PCX", plain_pcx(647, 40, 1, 82)},  // lines with fill bytes, as Pillow writes them
      {"COLOUR.PCX", plain_pcx(320, 200, 2, 80)},
  };
  for (const auto& input : inputs) {
    for (int color : {0, 1}) {
      SCOPED_TRACE(std::string(input.name) + " color " + std::to_string(color));
      start();
      put(input.name, input.bytes);
      shell::settings.output_color = int16_t(color);
      script_conversion(input.name);
      ASSERT_TRUE(run(kToDrawing));
      EXPECT_EQ(messages(), std::vector<Shown>{kDone});
      const std::string output = std::string(input.name).substr(0, std::string(input.name).find('.')) + ".DGX";
      EXPECT_EQ(file(output), dgxconv_output(input.bytes, kToDrawing, 1, color));
      EXPECT_EQ(free_memory(), 524288);
    }
  }
}

}  // namespace
