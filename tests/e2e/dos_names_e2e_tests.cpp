// TRAXIM over host files whose names DOS cannot hold as they are: the aliases it lists, the
// output it proposes for them and what that makes, and host files named like DOS devices.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "start_folder.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::read_file;
using e2e::TmuxOptions;
using e2e::TmuxSession;

// The start folder with drawings copied in under host names.
struct Folder : e2e::StartFolder {
  void add_sample(const std::string& sample, const std::string& name) const {
    fs::copy_file(fs::path(SAMPLES_DIR) / sample, at(name));
  }
  // What dgxconv writes for the drawing with the start settings.
  std::string dgxconv_pcx(const std::string& input) const {
    const std::string command = "cd " + e2e::shell_quote(path) + " && " + e2e::shell_quote(DGXCONV_PATH) +
                                " to-pcx -o expected.pcx " + e2e::shell_quote(input);
    if (std::system(command.c_str()) != 0) return "(dgxconv failed)";
    const std::string expected = file("expected.pcx");
    fs::remove(at("expected.pcx"));
    return expected;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : fs::directory_iterator(path)) found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }
};

class DosNames : public testing::Test {
 protected:
  // TRAXIM in the folder at its menu bar, with no file viewed.
  bool start() {
    session = std::make_unique<TmuxSession>(std::vector<std::string>{TRAXIM_PATH},
                                            TmuxOptions{.working_directory = folder.path});
    if (!session->started() || !wait_for("Modify Parameters")) return false;
    session->send_text("m6");
    return wait_for("No Files Viewed");
  }
  std::string screen() const { return session->capture(); }
  bool wait_for(const std::string& text) const { return session->wait_for(text, 5s); }
  bool wait_gone(const std::string& text) const { return session->wait_gone(text, 5s); }
  // A message box drops keys that reach it before it waits: the answer goes a moment after.
  void dismiss() const {
    std::this_thread::sleep_for(150ms);
    session->send_key("Space");
  }
  // Replaces the entry field's text, one key at a time (the PC's keyboard buffer holds 15),
  // and presses Enter once the field shows the name.
  void enter_name(const std::string& name) const {
    for (int i = 0; i < 13; ++i) {
      session->send_key("BSpace");
      std::this_thread::sleep_for(5ms);
    }
    for (char c : name) {
      session->send_text(std::string(1, c));
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_TRUE(wait_for("  " + name + " ")) << screen();
    session->send_key("Enter");
  }
  // The drawing picked as the first of the *.DGX list, which must show `listed`; YES to its
  // question; the output entry then proposes `proposed`.
  void pick_first_drawing(const std::vector<std::string>& listed, const std::string& proposed) {
    session->send_text("c1");
    ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
    enter_name("*.dgx");
    ASSERT_TRUE(wait_for(listed.back())) << screen();
    for (const std::string& name : listed) EXPECT_NE(screen().find(name), std::string::npos) << name << screen();
    session->send_key("Enter");
    ASSERT_TRUE(wait_for("Do you want to")) << screen();
    session->send_text("y");
    ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
    EXPECT_TRUE(wait_for("  " + proposed + " ")) << screen();
  }
  // YES at the confirmation, then what TRAXIM says, dismissed.
  void confirm_and_expect(const std::string& message) {
    ASSERT_TRUE(wait_for("Is this correct?")) << screen();
    session->send_text("y");
    ASSERT_TRUE(wait_for(message)) << screen();
    dismiss();
    ASSERT_TRUE(wait_gone(message)) << screen();
  }
  void quit() {
    const auto ended = e2e::quit_traxim(*session, e2e::TraximExit::quit_menu);
    ASSERT_TRUE(ended) << screen();
    EXPECT_EQ(ended->status, 0);
  }

  Folder folder;
  std::unique_ptr<TmuxSession> session;
};

// A drawing and its image share their alias: the proposed output of floor-plan-1.dgx is
// FLOOR-~1.PCX, which makes floor-plan-1.pcx, and floor-plan-2's image stays as it was.
TEST_F(DosNames, TheProposedImageOfAnAliasedDrawingIsItsOwn) {
  folder.add_sample("PLAN.DGX", "floor-plan-1.dgx");
  folder.add_sample("SMALL.DGX", "floor-plan-2.dgx");
  folder.add_sample("SMALL.PCX", "floor-plan-2.pcx");
  ASSERT_TRUE(start()) << screen();
  pick_first_drawing({"FLOOR-~1.DGX", "FLOOR-~2.DGX"}, "FLOOR-~1.PCX");
  session->send_key("Enter");
  confirm_and_expect("28 - Conversion successfully completed");
  EXPECT_TRUE(folder.file("floor-plan-2.pcx") == read_file(fs::path(SAMPLES_DIR) / "SMALL.PCX")) << "replaced";
  EXPECT_TRUE(folder.file("floor-plan-1.pcx") == folder.dgxconv_pcx("floor-plan-1.dgx")) << "not floor-plan-1's image";
  EXPECT_EQ(folder.names(),
            (std::vector<std::string>{"floor-plan-1.dgx", "floor-plan-1.pcx", "floor-plan-2.dgx", "floor-plan-2.pcx"}));
  // The images list beside their drawings' numbers.
  session->send_text("c2");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  enter_name("*.pcx");
  ASSERT_TRUE(wait_for("FLOOR-~2.PCX")) << screen();
  EXPECT_NE(screen().find("FLOOR-~1.PCX"), std::string::npos) << screen();
  session->send_key("Escape");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  session->send_key("Escape");
  ASSERT_TRUE(wait_gone("I N P U T")) << screen();
  quit();
}

// A real FLOOR-~1.PCX, as copied from FAT media, holds FLOOR-~1 for every extension: the
// drawing beside it lists as FLOOR-~2.DGX, and its proposed image makes floor-plan-1.pcx
// instead of replacing that file.
TEST_F(DosNames, ARealShortNameKeepsItsNumberFromADrawingsAlias) {
  folder.add_sample("PLAN.DGX", "floor-plan-1.dgx");
  folder.add_sample("SMALL.PCX", "FLOOR-~1.PCX");
  ASSERT_TRUE(start()) << screen();
  pick_first_drawing({"FLOOR-~2.DGX"}, "FLOOR-~2.PCX");
  session->send_key("Enter");
  confirm_and_expect("28 - Conversion successfully completed");
  EXPECT_TRUE(folder.file("FLOOR-~1.PCX") == read_file(fs::path(SAMPLES_DIR) / "SMALL.PCX")) << "replaced";
  EXPECT_TRUE(folder.file("floor-plan-1.pcx") == folder.dgxconv_pcx("floor-plan-1.dgx")) << "not floor-plan-1's image";
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"FLOOR-~1.PCX", "floor-plan-1.dgx", "floor-plan-1.pcx"}));
  quit();
}

// con.dgx lists as CON~1.DGX and converts as the drawing it is; CON.DGX typed is the console,
// no file; an output named for a device (NUL.PCX, CON) is refused and asked again.
TEST_F(DosNames, AHostFileNamedLikeADeviceIsTheFileThroughItsAlias) {
  folder.add_sample("PLAN.DGX", "con.dgx");
  ASSERT_TRUE(start()) << screen();
  session->send_text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  enter_name("con.dgx");
  ASSERT_TRUE(wait_for("2 - File not found")) << screen();
  dismiss();
  ASSERT_TRUE(wait_gone("2 - File not found")) << screen();
  session->send_key("Escape");
  ASSERT_TRUE(wait_gone("I N P U T")) << screen();

  pick_first_drawing({"CON~1.DGX"}, "CON~1.PCX");
  for (const char* device : {"NUL.PCX", "CON"}) {
    SCOPED_TRACE(device);
    enter_name(device);
    confirm_and_expect("23 - Can't open PCX file");
    ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  }
  enter_name("CON~1.PCX");
  confirm_and_expect("28 - Conversion successfully completed");
  EXPECT_TRUE(folder.file("con.dgx") == read_file(fs::path(SAMPLES_DIR) / "PLAN.DGX")) << "changed";
  EXPECT_TRUE(folder.file("con.pcx") == folder.dgxconv_pcx("con.dgx")) << "not con.dgx's image";
  EXPECT_EQ(folder.names(), (std::vector<std::string>{"con.dgx", "con.pcx"}));
  quit();
}

}  // namespace
