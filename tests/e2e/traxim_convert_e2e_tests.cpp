// TRAXIM converting real files in a real terminal, driven through its menus with the keyboard:
// typed names and browse lists, both output types and colour settings, NO answers, an output
// that cannot be written, PCX files written by the peers; every file compared with dgxconv's.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "required_tools.h"
#include "start_folder.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::read_file;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// The start folder with the samples in it.
struct Folder : e2e::StartFolder {
  void add_sample(const std::string& name) const { fs::copy_file(fs::path(SAMPLES_DIR) / name, at(name)); }
  // Runs a command in the folder through the shell; its exit status.
  int run(const std::string& command) const {
    return std::system(("cd " + e2e::shell_quote(path) + " && " + command).c_str());
  }
  // What dgxconv writes for the input with the given options.
  std::string dgxconv(const std::string& direction, const std::string& options, const std::string& input) const {
    const std::string output = "expected-" + input;
    if (run(e2e::shell_quote(DGXCONV_PATH) + " " + direction + " " + options + " -o " + output + " " + input) != 0)
      return "(dgxconv failed)";
    return file(output);
  }
  // The file as written equals dgxconv's output; the sizes and the first difference otherwise.
  testing::AssertionResult same_as_dgxconv(const std::string& name, const std::string& direction,
                                           const std::string& options, const std::string& input) const {
    const std::string written = file(name);
    const std::string expected = dgxconv(direction, options, input);
    if (written == expected) return testing::AssertionSuccess();
    size_t at = 0;
    while (at < written.size() && at < expected.size() && written[at] == expected[at]) ++at;
    return testing::AssertionFailure() << name << ": " << written.size() << " bytes, dgxconv " << direction << " "
                                       << options << " " << input << ": " << expected.size()
                                       << " bytes, first difference at " << at;
  }
};

bool have(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

class TraximConvert : public testing::Test {
 protected:
  // TRAXIM in the folder, at its menu bar.
  bool start() {
    session = std::make_unique<TmuxSession>(std::vector<std::string>{TRAXIM_PATH},
                                            TmuxOptions{.working_directory = folder.path});
    return session->started() && wait_for("Modify Parameters");
  }
  std::string screen() const { return session->capture(); }
  bool wait_for(const std::string& text) const { return session->wait_for(text, 5s); }
  bool wait_gone(const std::string& text) const { return session->wait_gone(text, 5s); }
  void keys(std::initializer_list<const char*> names) const {
    for (const char* name : names) session->send_key(name);
  }
  void text(const std::string& typed) const { session->send_text(typed); }
  // A message box drops the keys that reach it before it waits, as a person's never would: the
  // key that answers one goes a moment after the box shows.
  void dismiss() const {
    std::this_thread::sleep_for(150ms);
    session->send_key("Space");
  }
  // Replaces the entry field's text (13 characters at most) and presses Enter once the field
  // shows the name. The keys go one by one: the PC's keyboard buffer holds 15 and drops the rest,
  // as a quick typist's keys would be.
  void enter_name(const std::string& name) const {
    for (int i = 0; i < 13; ++i) {
      session->send_key("BSpace");
      std::this_thread::sleep_for(5ms);
    }
    for (char c : name) {
      text(std::string(1, c));
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(wait_for("  " + name + " ")) << screen();
    session->send_key("Enter");
  }
  // "Modify Parameters" item n, and the panel line that shows it.
  void setting(char item, const std::string& shown) {
    text(std::string("m") + item);
    EXPECT_TRUE(wait_for(shown)) << screen();
  }
  // After the input is loaded: the image when it is viewed (ESC leaves it), then the question.
  // The viewer's hint shows as text where the terminal can show it; where the question does not
  // come, the viewer is waiting unseen, and an ESC that reaches the question only beeps.
  bool reach_question() const {
    for (auto deadline = std::chrono::steady_clock::now() + 1500ms; std::chrono::steady_clock::now() < deadline;) {
      const std::string shown = screen();
      if (shown.find("Do you want to") != std::string::npos) return true;
      if (shown.find("Press ESC to continue") != std::string::npos) break;
      std::this_thread::sleep_for(20ms);
    }
    session->send_key("Escape");
    return wait_for("Do you want to");
  }
  // The whole road: the direction's menu item, the input, YES, the output (proposed if empty),
  // YES, message 28, a key.
  void convert(char direction, const std::string& input, const std::string& output = "") {
    text(std::string("c") + direction);
    ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
    enter_name(input);
    ASSERT_TRUE(reach_question()) << screen();
    text("y");
    ASSERT_TRUE(wait_for("O U T P U T   F I L E")) << screen();
    if (output.empty()) {
      session->send_key("Enter");
    } else {
      enter_name(output);
    }
    ASSERT_TRUE(wait_for("Is this correct?")) << screen();
    text("y");
    ASSERT_TRUE(wait_for("28 - Conversion successfully completed")) << screen();
    dismiss();
    ASSERT_TRUE(wait_gone("Press any key")) << screen();
  }
  void quit() {
    const auto ended = e2e::quit_traxim(*session, e2e::TraximExit::quit_menu);
    ASSERT_TRUE(ended) << screen();
    EXPECT_EQ(ended->status, 0);
  }

  Folder folder;
  std::unique_ptr<TmuxSession> session;
};

TEST_F(TraximConvert, BothOutputTypesAndColoursWriteWhatDgxconvWrites) {
  folder.add_sample("PLAN.DGX");
  ASSERT_TRUE(start()) << screen();
  setting('6', "No Files Viewed");
  const struct {
    char type_item, colour_item;
    const char* type_shown;
    const char* colour_shown;
    const char* output;
    const char* options;
  } cases[] = {
      {'1', '3', "B & W (640x200)", "Black & White Reversed", "BWREV.PCX", "--type bw640 --reversed"},
      {'1', '4', "B & W (640x200)", "Black & White         ", "BWNORM.PCX", "--type bw640 --normal"},
      {'2', '3', "Color (320x200)", "Black & White Reversed", "COLREV.PCX", "--type color320 --reversed"},
      {'2', '4', "Color (320x200)", "Black & White         ", "COLNORM.PCX", "--type color320 --normal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.output);
    setting(c.type_item, std::string("Output type:       ") + c.type_shown);
    setting(c.colour_item, std::string("Output Color:      ") + c.colour_shown);
    convert('1', "plan.dgx", c.output);
    EXPECT_TRUE(folder.same_as_dgxconv(c.output, "to-pcx", c.options, "PLAN.DGX"));
  }
  // And back: each PCX to a drawing in both colour settings.
  setting('3', "Black & White Reversed");
  convert('2', "BWREV.PCX", "BACKREV.DGX");
  EXPECT_TRUE(folder.same_as_dgxconv("BACKREV.DGX", "to-dgx", "--reversed", "BWREV.PCX"));
  setting('4', "Output Color:      Black & White         ");
  convert('2', "COLREV.PCX", "BACKNORM.DGX");
  EXPECT_TRUE(folder.same_as_dgxconv("BACKNORM.DGX", "to-dgx", "--normal", "COLREV.PCX"));
  quit();
}

TEST_F(TraximConvert, BrowseListsViewingAndNoAnswers) {
  folder.add_sample("PLAN.DGX");
  folder.add_sample("SMALL.DGX");
  ASSERT_TRUE(start()) << screen();
  // The list of *.DGX, sorted; Down and Enter take SMALL.DGX. The input is viewed (start setting).
  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  enter_name("*.dgx");
  ASSERT_TRUE(wait_for("SMALL.DGX")) << screen();
  const std::string list = screen();
  EXPECT_LT(list.find("PLAN.DGX"), list.find("SMALL.DGX")) << list;
  keys({"Down", "Enter"});
  ASSERT_TRUE(reach_question()) << screen();
  EXPECT_NE(screen().find("  SMALL.DGX"), std::string::npos) << screen();
  // NO: the input entry again, with "*.*".
  text("n");
  ASSERT_TRUE(wait_for("Enter DIAGRIX file name:")) << screen();
  enter_name("plan.dgx");
  ASSERT_TRUE(reach_question()) << screen();
  text("y");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  session->send_key("Enter");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  // NO at the confirmation: the output entry again, offering the name.
  text("n");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  EXPECT_NE(screen().find("PLAN.PCX"), std::string::npos);
  session->send_key("Enter");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("28 - Conversion successfully completed")) << screen();
  dismiss();
  ASSERT_TRUE(wait_gone("Press any key")) << screen();
  EXPECT_TRUE(folder.same_as_dgxconv("PLAN.PCX", "to-pcx", "", "PLAN.DGX"));
  EXPECT_FALSE(fs::exists(folder.at("SMALL.PCX")));
  // ESC at the output entry: back at the bar, nothing written.
  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  enter_name("small.dgx");
  ASSERT_TRUE(reach_question()) << screen();
  text("y");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  keys({"Escape"});
  ASSERT_TRUE(wait_gone("I N P U T")) << screen();
  EXPECT_FALSE(fs::exists(folder.at("SMALL.PCX")));
  quit();
}

// A read-only file, then the input itself: each told, the output name asked again, nothing
// replaced; then a good name converts the input still loaded.
TEST_F(TraximConvert, AnUnwritableOutputOrTheInputIsToldThenAGoodOneIsWritten) {
  folder.add_sample("PLAN.DGX");
  std::ofstream(folder.at("LOCKED.PCX")) << "kept";
  fs::permissions(folder.at("LOCKED.PCX"), fs::perms::owner_read);
  ASSERT_TRUE(start()) << screen();
  setting('6', "No Files Viewed");
  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  enter_name("plan.dgx");
  ASSERT_TRUE(wait_for("Do you want to")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  enter_name("locked.pcx");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("23 - Can't open PCX file")) << screen();
  EXPECT_NE(screen().find("LOCKED.PCX"), std::string::npos);
  dismiss();
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  enter_name("plan.dgx");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("5 - Access denied")) << screen();
  EXPECT_NE(screen().find("PLAN.DGX"), std::string::npos);
  dismiss();
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  enter_name("good.pcx");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("28 - Conversion successfully completed")) << screen();
  dismiss();
  ASSERT_TRUE(wait_gone("Press any key")) << screen();
  EXPECT_EQ(folder.file("LOCKED.PCX"), "kept");
  EXPECT_EQ(folder.file("PLAN.DGX"), read_file(fs::path(SAMPLES_DIR) / "PLAN.DGX"));
  EXPECT_TRUE(folder.same_as_dgxconv("GOOD.PCX", "to-pcx", "", "PLAN.DGX"));
  quit();
}

// A 647 by 40 picture of stripes and a frame as a plain PBM, the width that needs fill bytes.
void write_pbm(const fs::path& path) {
  std::ofstream out(path);
  out << "P1\n647 40\n";
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 647; ++x) out << ((x + y) % 5 == 0 || y == 0 || x == 646 ? '1' : '0') << ' ';
    out << '\n';
  }
}

TEST_F(TraximConvert, PcxFilesOfThePeersConvertThroughTheDialogue) {
  write_pbm(folder.at("in.pbm"));
  struct Peer {
    const char* program;
    std::string command;
    const char* file;
  };
  std::vector<Peer> peers;
  using testing_support::required_tool;
  if (required_tool(have("ppmtopcx"), "netpbm"))
    peers.push_back({"netpbm", "ppmtopcx in.pbm > NETPBM.PCX 2>/dev/null", "NETPBM.PCX"});
  if (required_tool(have("convert"), "ImageMagick"))
    peers.push_back({"ImageMagick", "convert in.pbm -type palettematte MAGICK.PCX", "MAGICK.PCX"});
  if (required_tool(std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0, "Pillow")) {
    peers.push_back({"Pillow", "/usr/bin/python3 -c \"from PIL import Image; Image.open('in.pbm').save('PILLOW.PCX')\"",
                     "PILLOW.PCX"});
  }
  if (peers.empty()) GTEST_SKIP() << "no PCX peer installed";
  for (const Peer& peer : peers) ASSERT_EQ(folder.run(peer.command), 0) << peer.program;
  ASSERT_TRUE(start()) << screen();
  setting('6', "No Files Viewed");
  for (const Peer& peer : peers) {
    SCOPED_TRACE(peer.program);
    convert('2', peer.file);
    const std::string drawing = std::string(peer.file).substr(0, std::string(peer.file).find('.')) + ".DGX";
    EXPECT_TRUE(folder.same_as_dgxconv(drawing, "to-dgx", "", peer.file));
    EXPECT_GT(folder.file(drawing).size(), 16u) << "cells were drawn";
  }
  quit();
}

}  // namespace
