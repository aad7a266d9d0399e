// Other programs' PCX and PNG readers and writers agree with ours on which pixels are set.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "convert/conversion.h"
#include "convert/drawing_reader.h"
#include "required_tools.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

struct Image {
  int width = 0, height = 0;
  std::vector<std::array<uint8_t, 3>> pixels;  // rgb
};

// A file that cannot be opened gives an empty result, not an error.
Bytes read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void write_file(const fs::path& path, const Bytes& bytes) {
  // The stream is a temporary, so it is flushed and closed at the end of the statement, and a
  // command run next sees the complete file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
}

// P4, P5 and P6 with a maxval below 256.
Image read_pnm(const fs::path& path) {
  Bytes bytes = read_file(path);
  // The header is parsed from the first 64 bytes as plain fields split by whitespace. It must fit
  // in them and carry no comment lines.
  std::string head(bytes.begin(), bytes.begin() + long(std::min<size_t>(bytes.size(), 64)));
  std::istringstream fields(head);
  std::string magic;
  int maxval = 1;
  Image image;
  fields >> magic >> image.width >> image.height;
  // P4 has no maxval field; reading one there would take pixel data for a number.
  if (magic != "P4") fields >> maxval;
  // Exactly one whitespace byte separates the last field from the pixel data, which is why 1 is
  // added and no further whitespace is skipped.
  size_t offset = size_t(fields.tellg()) + 1;
  image.pixels.resize(size_t(image.width * image.height));
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      size_t i = size_t(y * image.width + x);
      if (magic == "P4") {
        // P4 rows are padded to whole bytes, the leftmost pixel is the high bit, and a set bit is
        // black. A row of 139 pixels takes (139 + 7) / 8 = 18 bytes.
        bool black = bytes[offset + size_t(y * ((image.width + 7) / 8) + x / 8)] & (0x80 >> (x % 8));
        uint8_t v = black ? 0 : 255;
        image.pixels[i] = {v, v, v};
      } else if (magic == "P5") {
        uint8_t v = bytes[offset + i];
        image.pixels[i] = {v, v, v};
      } else {
        image.pixels[i] = {bytes[offset + 3 * i], bytes[offset + 3 * i + 1], bytes[offset + 3 * i + 2]};
      }
    }
  }
  return image;
}

// Gives each test its own folder for files passed between programs. The test name and process id
// in its path keep tests that run at the same time apart, and the destructor deletes the folder
// with its contents.
class PeerTest : public ::testing::Test {
 protected:
  PeerTest() {
    folder_ = fs::temp_directory_path() /
              ("peers-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  ~PeerTest() override { fs::remove_all(folder_); }

  int run(const std::string& command) {
    // Commands run inside the test's folder, so they can use bare file names. For a pipeline the
    // shell reports the status of the last command, and a command that did not exit normally gives
    // -1, which no check for 0 accepts.
    int status = std::system(("cd '" + folder_.string() + "' && " + command + " 2>/dev/null").c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  // The shell's own lookup answers this: command -v exits with 0 when the tool is on the path.
  bool have(const std::string& tool) { return run("command -v " + tool + " >/dev/null") == 0; }
  fs::path at(const std::string& name) const { return folder_ / name; }

  // The drawing's page as our codec renders it, 1 bit per pixel: the pattern every peer must see.
  std::vector<bool> drawing_mask(const fs::path& drawing, int& width, int& height) {
    Bytes file = read_file(drawing);
    auto geometry = convert::drawing_page_geometry(file, convert::OutputType::black_and_white).value();
    Bytes page(geometry.page_bytes());
    // The geometry is read from the whole file, but the decoder wants just the records, which
    // begin after the 16-byte header.
    convert::MemorySource body(std::span<const uint8_t>(file).subspan(16));
    EXPECT_TRUE(convert::decode_drawing_body(body, geometry, page).ok());
    width = int(geometry.page_width), height = int(geometry.page_height);
    std::vector<bool> mask(size_t(width * height));
    // Turns packed bits into one entry per pixel, row by row, high bit first. The page is made of
    // whole cells, so its width is a multiple of 8 and y * width / 8 is the exact start of a row.
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x)
        mask[size_t(y * width + x)] = page[size_t(y * width / 8 + x / 8)] & (0x80 >> (x % 8));
    }
    return mask;
  }

  fs::path folder_;
};

std::vector<bool> mask_of(const Image& image, std::array<uint8_t, 3> clear) {
  std::vector<bool> mask;
  // Whatever differs from the clear colour counts as set, so the caller has to name the exact
  // colour that the peer gives to unset pixels.
  for (const auto& pixel : image.pixels) mask.push_back(pixel != clear);
  return mask;
}

// Takes the mask by value, so the caller's own mask stays as it was and can be used again for the
// next peer.
std::vector<bool> inverted(std::vector<bool> mask) {
  mask.flip();
  return mask;
}

const char* kSamples[] = {"PLAN.DGX", "LETTERS.DGX", "SMALL.DGX", "FULLPAGE.DGX"};
constexpr std::array<uint8_t, 3> kBlack = {0, 0, 0};
constexpr std::array<uint8_t, 3> kWhite = {255, 255, 255};

TEST_F(PeerTest, PeersReadOurPcx) {
  REQUIRE_TOOL(have("pcxtoppm"), "netpbm");
  const bool imagemagick = testing_support::required_tool(have("convert"), "ImageMagick");
  for (const char* sample : kSamples) {
    int width = 0, height = 0;
    std::vector<bool> drawn = drawing_mask(fs::path(SAMPLES_DIR) / sample, width, height);
    for (const char* colours : {"--normal", "--reversed"}) {
      // The drawing is decoded once per sample. With --reversed the file must hold the opposite of
      // each pixel, so the expected mask is flipped, not decoded again.
      std::vector<bool> set = std::string(colours) == "--normal" ? drawn : inverted(drawn);
      std::string label = std::string(sample) + " " + colours;
      std::string input = std::string("'") + SAMPLES_DIR + "/" + sample + "'";
      // The paths come in as string literals joined at compile time, and the single quotes keep a
      // path with spaces in one piece for the shell.
      ASSERT_EQ(run("'" DGXCONV_PATH "' to-pcx " + std::string(colours) + " -o BW.PCX " + input), 0) << label;
      ASSERT_EQ(run("'" DGXCONV_PATH "' to-pcx --type color320 " + std::string(colours) + " -o C.PCX " + input), 0);
      // netpbm, both depths: an all-zero colour map reads as black for pixel value 0.
      ASSERT_EQ(run("pcxtoppm BW.PCX > bw.ppm"), 0) << label;
      EXPECT_EQ(mask_of(read_pnm(at("bw.ppm")), kBlack), set) << "netpbm 1 bit: " << label;
      ASSERT_EQ(run("pcxtoppm C.PCX > c.ppm"), 0) << label;
      EXPECT_EQ(mask_of(read_pnm(at("c.ppm")), kBlack), set) << "netpbm 2 bits: " << label;
      // ImageMagick shows a set bit black.
      if (imagemagick) {
        ASSERT_EQ(run("convert BW.PCX -depth 8 im.ppm"), 0) << label;
        // Set bits come out black here, so the unset colour is white, the opposite of the netpbm
        // and Pillow checks. The expected mask stays the same.
        EXPECT_EQ(mask_of(read_pnm(at("im.ppm")), kWhite), set) << "ImageMagick: " << label;
      }
      // Pillow shows a set bit white.
      ASSERT_EQ(run("/usr/bin/python3 -c \"from PIL import Image; Image.open('BW.PCX').convert('L').save('pil.pgm')\""),
                0)
          << label;
      EXPECT_EQ(mask_of(read_pnm(at("pil.pgm")), kBlack), set) << "Pillow: " << label;
    }
  }
}

// A PBM of random cells whose width needs fill bytes (17 cells + 3 pixels), and the cells of it.
struct Picture {
  // 139 by 45 pixels: 17 cells and 3 pixels across, 5 cells and 5 lines down. The remainders must
  // be dropped by the conversion.
  int width = 17 * 8 + 3, height = 5 * 8 + 5;
  Bytes pbm;
  std::vector<bool> black;
};

Picture make_picture() {
  Picture picture;
  // A fixed seed makes the same picture on every run, so a failure can be repeated.
  std::mt19937 random(11);
  int row_bytes = (picture.width + 7) / 8;
  std::string head = "P4\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n";
  picture.pbm.assign(head.begin(), head.end());
  for (int y = 0; y < picture.height; ++y) {
    // Two thirds of the bytes are blank. The last byte of a row is random like the others, so the
    // 5 fill bits after its 3 real pixels may be set too; black below is taken from real pixels
    // alone.
    for (int b = 0; b < row_bytes; ++b) picture.pbm.push_back(random() % 3 ? 0 : uint8_t(random()));
  }
  size_t offset = head.size();
  for (int y = 0; y < picture.height; ++y) {
    for (int x = 0; x < picture.width; ++x) {
      picture.black.push_back(picture.pbm[offset + size_t(y * row_bytes + x / 8)] & (0x80 >> (x % 8)));
    }
  }
  return picture;
}

// The whole cells of a pixel mask: what a drawing made from the image must hold.
std::vector<bool> whole_cells(const std::vector<bool>& mask, int width, int height) {
  std::vector<bool> cells;
  // Dividing by 8 and multiplying again rounds down to whole cells: 45 lines become 40 and 139
  // pixels become 136. Rows are still found with the full width, while the result is packed at the
  // cut width, as drawing_mask returns it.
  for (int y = 0; y < height / 8 * 8; ++y) {
    for (int x = 0; x < width / 8 * 8; ++x) cells.push_back(mask[size_t(y * width + x)]);
  }
  return cells;
}

TEST_F(PeerTest, PeerFilesBecomeTheCellsTheirPixelsGive) {
  REQUIRE_TOOL(have("ppmtopcx"), "netpbm");
  Picture picture = make_picture();
  write_file(at("in.pbm"), picture.pbm);
  std::vector<bool> black = whole_cells(picture.black, picture.width, picture.height);
  struct Writer {
    const char* name;
    std::string command;
    bool drawn_is_black;  // which PBM pixels the writer stores as value 1
  };
  // The flag says how a writer maps colours to bits. netpbm and Pillow store white as 1, so with
  // --normal the white pixels come out drawn and the expected mask is the inverse of the black
  // one.
  std::vector<Writer> writers = {
      {"netpbm", "ppmtopcx in.pbm > in.pcx", false},
      {"Pillow", "/usr/bin/python3 -c \"from PIL import Image; Image.open('in.pbm').save('in.pcx')\"", false},
  };
  if (testing_support::required_tool(have("convert"), "ImageMagick"))
    writers.push_back({"ImageMagick", "convert in.pbm -type palettematte in.pcx", true});
  for (const Writer& writer : writers) {
    ASSERT_EQ(run(writer.command), 0) << writer.name;
    Bytes pcx = read_file(at("in.pcx"));
    // Byte 3 of a PCX header is the bits per pixel. It is checked so that a peer choosing another
    // depth fails here with a clear message and not later in the comparison.
    ASSERT_EQ(pcx[3], 1) << writer.name << " wrote more than 1 bit";
    ASSERT_EQ(run("'" DGXCONV_PATH "' to-dgx --normal -o OUT.DGX in.pcx"), 0) << writer.name;
    int width = 0, height = 0;
    std::vector<bool> cells = drawing_mask(at("OUT.DGX"), width, height);
    // 139 pixels hold 17 whole cells, so the drawing is 136 wide.
    EXPECT_EQ(width, 17 * 8) << writer.name;
    EXPECT_EQ(cells, writer.drawn_is_black ? black : inverted(black)) << writer.name;
  }
}

TEST_F(PeerTest, TwoBitPackedFilesFromNetpbm) {
  REQUIRE_TOOL(have("ppmtopcx"), "netpbm");
  // Four colours; pixel value 0 is whichever colour the writer put first in its map.
  const int width = 43, height = 21;
  std::string ppm = "P6\n43 21\n255\n";
  std::mt19937 random(5);
  const std::array<std::array<uint8_t, 3>, 4> colours = {{{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {255, 255, 255}}};
  for (int i = 0; i < width * height; ++i) {
    // Four different colours need 2 bits a pixel, which is the depth this test is about.
    const auto& colour = colours[random() % 4];
    ppm.append(reinterpret_cast<const char*>(colour.data()), 3);
  }
  write_file(at("in.ppm"), Bytes(ppm.begin(), ppm.end()));
  ASSERT_EQ(run("ppmtopcx -packed in.ppm > in.pcx"), 0);
  Bytes pcx = read_file(at("in.pcx"));
  // Byte 3 is the bits per pixel and byte 65 the number of planes. Two bits in a single plane is
  // the packed layout; the same colours could also be stored as two planes of 1 bit, which our
  // reader refuses.
  ASSERT_EQ(pcx[3], 2);
  ASSERT_EQ(pcx[65], 1);
  // The colour map starts at byte 16 with three bytes a colour, so these three are the colour of
  // pixel value 0.
  std::array<uint8_t, 3> first = {pcx[16], pcx[17], pcx[18]};
  ASSERT_EQ(run("pcxtoppm in.pcx > back.ppm"), 0);
  // netpbm's own reader turns the file back into colours, and pixels not of the first colour are
  // those with a value other than 0. Only whole cells count: 43 by 21 pixels become 40 by 16.
  std::vector<bool> set = whole_cells(mask_of(read_pnm(at("back.ppm")), first), width, height);
  ASSERT_EQ(run("'" DGXCONV_PATH "' to-dgx --normal -o OUT.DGX in.pcx"), 0);
  int cells_width = 0, cells_height = 0;
  EXPECT_EQ(drawing_mask(at("OUT.DGX"), cells_width, cells_height), set);
}

TEST_F(PeerTest, PeersReadOurPngPixelForPixel) {
  REQUIRE_TOOL(have("pngtopnm"), "netpbm");
  const bool imagemagick = testing_support::required_tool(have("convert"), "ImageMagick");
  for (const char* sample : kSamples) {
    int width = 0, height = 0;
    std::vector<bool> drawn = drawing_mask(fs::path(SAMPLES_DIR) / sample, width, height);
    // The page colour changes with --negative but the drawn pixels do not, so the same mask is
    // expected both times.
    for (bool negative : {false, true}) {
      std::string label = std::string(sample) + (negative ? " --negative" : "");
      std::string input = std::string("'") + SAMPLES_DIR + "/" + sample + "'";
      ASSERT_EQ(run("'" DGXCONV_PATH "' to-png " + std::string(negative ? "--negative " : "") + "-o OUT.PNG " + input),
                0)
          << label;
      // Drawn is black on white, or white on black: the pixels not of the page's colour.
      std::array<uint8_t, 3> page = negative ? kBlack : kWhite;
      ASSERT_EQ(run("pngtopnm OUT.PNG > netpbm.pnm"), 0) << label;
      Image netpbm = read_pnm(at("netpbm.pnm"));
      // A mask is a flat list without a shape, so the width is compared on its own.
      EXPECT_EQ(netpbm.width, width) << label;
      EXPECT_EQ(mask_of(netpbm, page), drawn) << "netpbm: " << label;
      if (imagemagick) {
        ASSERT_EQ(run("convert OUT.PNG -depth 8 im.ppm"), 0) << label;
        EXPECT_EQ(mask_of(read_pnm(at("im.ppm")), page), drawn) << "ImageMagick: " << label;
      }
      // The Python assert makes the command exit with an error if the PNG is not a 1-bit image, so
      // the run check covers the format too. Saving as RGB gives a P6 for read_pnm.
      ASSERT_EQ(run("/usr/bin/python3 -c \"from PIL import Image; im = Image.open('OUT.PNG'); "
                    "assert im.mode == '1'; im.convert('RGB').save('pil.ppm')\""),
                0)
          << label;
      EXPECT_EQ(mask_of(read_pnm(at("pil.ppm")), page), drawn) << "Pillow: " << label;
    }
  }
}

// Pixels far from the threshold in every channel mix: drawn are black, dark grey, red (luminance
// 76) and blue (29); not drawn are white, light grey and green (150), and any transparent pixel.
struct ColourPicture {
  // The picture, its transparency as a separate grey image, and two expected masks: drawn_opaque
  // for writers that leave the alpha out, drawn for those that store it.
  int width = 17 * 8 + 3, height = 5 * 8 + 5;
  Bytes ppm, alpha_pgm;
  std::vector<bool> drawn, drawn_opaque;
};

ColourPicture make_colour_picture() {
  // The order matters: the first four colours are the ones that count as drawn, and kind < 4 below
  // relies on it. A new drawn colour must go before white, and both the 4s must change with it.
  const std::array<std::array<uint8_t, 3>, 7> colours = {
      {{0, 0, 0}, {60, 60, 60}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}, {200, 200, 200}, {0, 255, 0}}};
  ColourPicture picture;
  std::string size = std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
  std::string ppm_head = "P6\n" + size, pgm_head = "P5\n" + size;
  picture.ppm.assign(ppm_head.begin(), ppm_head.end());
  picture.alpha_pgm.assign(pgm_head.begin(), pgm_head.end());
  std::mt19937 random(3);
  for (int i = 0; i < picture.width * picture.height; ++i) {
    // Mostly white, as line art is; whole runs of one colour, as drawings have.
    size_t kind = random() % 3 ? 4 : random() % colours.size();
    picture.ppm.insert(picture.ppm.end(), colours[kind].begin(), colours[kind].end());
    // One pixel in five is fully transparent, whatever its colour, so drawn colours turn up both
    // opaque and transparent. Alpha is 0 or 255 and nothing between.
    bool transparent = random() % 5 == 0;
    picture.alpha_pgm.push_back(transparent ? 0 : 255);
    picture.drawn_opaque.push_back(kind < 4);
    picture.drawn.push_back(kind < 4 && !transparent);
  }
  return picture;
}

TEST_F(PeerTest, PeerPngFilesBecomeTheCellsTheirPixelsGive) {
  REQUIRE_TOOL(have("pnmtopng"), "netpbm");
  ColourPicture picture = make_colour_picture();
  write_file(at("in.ppm"), picture.ppm);
  write_file(at("alpha.pgm"), picture.alpha_pgm);
  // The grey and 1-bit pictures are drawn where the colour one is: black and white only.
  std::vector<bool> drawn_opaque = whole_cells(picture.drawn_opaque, picture.width, picture.height);
  std::vector<bool> drawn = whole_cells(picture.drawn, picture.width, picture.height);
  // An opened command: the double quote after -c is still unclosed, and what each writer appends
  // has to close it.
  const std::string python = "/usr/bin/python3 -c \"from PIL import Image; im = Image.open('in.ppm'); ";
  struct Writer {
    const char* name;
    std::string command;
    int colour_type, bit_depth;  // what the peer wrote, checked so the case is the one named
    bool interlaced;
    bool with_alpha;
  };
  // Expected type and depth follow from what a peer does with this picture. pnmtopng finds seven
  // colours and writes a palette with 4-bit indexes, hence 3 and 4 although the input is RGB. For
  // grey 16, v * 257 spreads 8 bits over 16: 255 becomes 65535 and 200 becomes 51400.
  std::vector<Writer> writers = {
      {"netpbm 1-bit", "ppmtopgm in.ppm | pgmtopbm -threshold -value 0.5 | pnmtopng > out.png", 0, 1, false, false},
      {"netpbm RGB interlaced", "pnmtopng -interlace in.ppm > out.png", 3, 4, true, false},
      {"Pillow 1-bit",
       python + "im.convert('L').point(lambda v: 255 if v >= 128 else 0).convert('1').save('out.png')\"", 0, 1, false,
       false},
      {"Pillow grey 8", python + "im.convert('L').save('out.png')\"", 0, 8, false, false},
      {"Pillow grey 16", python + "im.convert('L').convert('I').point(lambda v: v * 257).save('out.png')\"", 0, 16,
       false, false},
      {"Pillow palette", python + "im.convert('P', palette=Image.ADAPTIVE).save('out.png')\"", 3, 8, false, false},
      {"Pillow palette with transparency",
       python + "rgba = im.convert('RGBA'); rgba.putalpha(Image.open('alpha.pgm')); "
                "rgba.convert('P', palette=Image.ADAPTIVE, colors=255).save('out.png', transparency=0)\"",
       3, 8, false, true},
      {"Pillow RGB", python + "im.save('out.png')\"", 2, 8, false, false},
      {"Pillow RGBA", python + "im.putalpha(Image.open('alpha.pgm')); im.save('out.png')\"", 6, 8, false, true},
  };
  if (testing_support::required_tool(have("convert"), "ImageMagick")) {
    // The PNG24, PNG48 and PNG64 prefixes fix the pixel format, so ImageMagick does not pick a
    // smaller one for a picture with so few colours.
    writers.push_back({"ImageMagick RGB interlaced", "convert in.ppm -interlace PNG PNG24:out.png", 2, 8, true, false});
    writers.push_back({"ImageMagick RGB 16", "convert in.ppm -depth 16 PNG48:out.png", 2, 16, false, false});
    writers.push_back({"ImageMagick RGBA 16",
                       "convert in.ppm alpha.pgm -alpha off -compose CopyOpacity -composite "
                       "-depth 16 PNG64:out.png",
                       6, 16, false, true});
    writers.push_back(
        {"ImageMagick grey 16", "convert in.ppm -colorspace gray -depth 16 PNG:out.png", 0, 16, false, false});
  }
  for (const Writer& writer : writers) {
    // Without this, a writer that left no file behind could be judged by the output of the one
    // before it.
    fs::remove(at("out.png"));
    ASSERT_EQ(run(writer.command), 0) << writer.name;
    Bytes png = read_file(at("out.png"));
    // The header fields read below go up to byte 28, so a shorter file must stop the test first.
    ASSERT_GT(png.size(), 29u) << writer.name;
    // After the 8-byte signature and the 8 bytes that open the IHDR chunk come width and height, 4
    // bytes each. That puts the bit depth at 24, the colour type at 25 and the interlace method at
    // 28.
    EXPECT_EQ(png[25], writer.colour_type) << writer.name << " wrote another colour type";
    EXPECT_EQ(png[24], writer.bit_depth) << writer.name << " wrote another depth";
    EXPECT_EQ(png[28], writer.interlaced ? 1 : 0) << writer.name;
    ASSERT_EQ(run("'" DGXCONV_PATH "' from-png -o OUT.DGX out.png"), 0) << writer.name;
    int width = 0, height = 0;
    std::vector<bool> cells = drawing_mask(at("OUT.DGX"), width, height);
    EXPECT_EQ(width, 17 * 8) << writer.name;
    // A transparent pixel is not drawn, whatever its colour, so files with alpha are held against
    // the smaller mask.
    EXPECT_EQ(cells, writer.with_alpha ? drawn : drawn_opaque) << writer.name;
  }
}

}  // namespace
