// TRAXIM's dialogues where a user or a script can lead them astray, in a real terminal: a folder
// too deep for the panel, a drive with nothing behind it, a file picked from a subfolder's list,
// an input in the parent folder, and output names DOS will not create.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "start_folder.h"
#include "tmux_session.h"
#include "traxim_exit.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using e2e::StartFolder;
using e2e::TmuxOptions;
using e2e::TmuxSession;

void copy_sample(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(fs::path(SAMPLES_DIR) / name, to);
}

class TraximDialogueFaults : public testing::Test {
 protected:
  // TRAXIM in the folder, at its menu bar, with the input not viewed.
  bool start(const fs::path& working_directory) {
    session = std::make_unique<TmuxSession>(std::vector<std::string>{TRAXIM_PATH},
                                            TmuxOptions{.working_directory = working_directory.string()});
    if (!session->started() || !wait_for("Modify Parameters")) return false;
    text("m6");
    return wait_for("No Files Viewed");
  }
  std::string screen() const { return session->capture(); }
  bool wait_for(const std::string& shown) const { return session->wait_for(shown, 5s); }
  bool wait_gone(const std::string& shown) const { return session->wait_gone(shown, 5s); }
  void text(const std::string& typed) const { session->send_text(typed); }
  // Dialogues and messages drop keys typed ahead of them: a key goes once the program waits.
  void press(const char* key) const {
    std::this_thread::sleep_for(150ms);
    session->send_key(key);
  }
  // Erases `length` characters before the cursor, then types one key at a time (the PC's
  // keyboard buffer holds 15) and presses Enter.
  void retype(size_t length, const std::string& typed) const {
    std::this_thread::sleep_for(150ms);
    for (size_t i = 0; i < length; ++i) {
      session->send_key("BSpace");
      std::this_thread::sleep_for(5ms);
    }
    for (char c : typed) {
      text(std::string(1, c));
      std::this_thread::sleep_for(5ms);
    }
    std::this_thread::sleep_for(50ms);
    session->send_key("Enter");
  }
  // The message box with its text and the line below it.
  void expect_message(const std::string& message, const std::string& reason) const {
    ASSERT_TRUE(wait_for("│  " + message)) << screen();
    EXPECT_NE(screen().find("│       " + reason), std::string::npos) << screen();
    press("Space");
    ASSERT_TRUE(wait_gone("Press any key")) << screen();
  }
  void quit() const {
    const auto ended = e2e::quit_traxim(*session, e2e::TraximExit::quit_menu);
    ASSERT_TRUE(ended) << screen();
    EXPECT_EQ(ended->status, 0);
  }

  StartFolder folder;
  std::unique_ptr<TmuxSession> session;
};

// A folder 57 characters deep as DOS names it: each part an 8.3 name in capitals.
fs::path folder_of_57(const StartFolder& folder, std::string& dos_text) {
  fs::path deep = folder.path;
  dos_text = folder.dos_text();
  while (dos_text.size() < 57) {
    const size_t part = std::min<size_t>(8, 57 - dos_text.size() - 1);
    const std::string name(part, 'D');
    deep /= name;
    dos_text += "\\" + name;
  }
  fs::create_directories(deep);
  return deep;
}

// DOS would go 66 characters deep, but TRAXIM shows and browses only what it reads back in 60
// bytes: the change is refused, and the panel and the list stay on the folder DOS is in.
TEST_F(TraximDialogueFaults, AChangeTooDeepToShowIsRefusedAndTheListStaysWhereDosIs) {
  if (folder.dos_text().size() > 46) GTEST_SKIP() << "the temporary folder is too deep: " << folder.dos_text();
  std::string dos_text;
  const fs::path deep = folder_of_57(folder, dos_text);
  ASSERT_EQ(dos_text.size(), 57u);
  copy_sample("PLAN.DGX", deep / "PLAN.DGX");
  copy_sample("SMALL.DGX", deep / "FFFFFFFF" / "SMALL.DGX");
  ASSERT_TRUE(start(deep)) << screen();
  ASSERT_TRUE(wait_for("Current Directory: " + dos_text)) << screen();

  text("d2");
  ASSERT_TRUE(wait_for("Enter new directory:")) << screen();
  press("End");  // the field shows 25 of the 57 characters
  retype(dos_text.size(), "FFFFFFFF");
  expect_message("3 - Path not found", "Result too large");
  ASSERT_TRUE(wait_for("Enter new directory:")) << "asked again\n" << screen();
  press("Escape");
  ASSERT_TRUE(wait_gone("Enter new directory:")) << screen();
  EXPECT_NE(screen().find("Current Directory: " + dos_text + " "), std::string::npos) << screen();

  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  press("Enter");  // "*.*" as it stands
  ASSERT_TRUE(wait_for("PLAN.DGX")) << screen();
  EXPECT_EQ(screen().find("SMALL.DGX"), std::string::npos) << screen();
  press("Escape");
  ASSERT_TRUE(wait_for("Enter DIAGRIX file name:")) << screen();
  press("Escape");
  ASSERT_TRUE(wait_gone("I N P U T")) << screen();
  quit();
}

// A drive letter within the count with nothing behind it (A:) can be chosen; Change Directory
// then says with its number why it knows no directory, and its entry starts empty.
TEST_F(TraximDialogueFaults, AfterAnEmptyDriveChangeDirectoryIsNumberedAndStartsEmpty) {
  ASSERT_TRUE(start(folder.path)) << screen();
  text("d1");
  ASSERT_TRUE(wait_for("Enter new drive letter:")) << screen();
  press("a");
  ASSERT_TRUE(wait_gone("Enter new drive letter:")) << screen();
  EXPECT_EQ(screen().find("Current Directory: C:"), std::string::npos) << screen();

  text("d2");
  expect_message("15 - Invalid drive", "No such device");
  ASSERT_TRUE(wait_for("Enter new directory:")) << screen();
  retype(0, folder.dos_text());
  ASSERT_TRUE(wait_for("Current Directory: " + folder.dos_text())) << screen();
  EXPECT_EQ(screen().find("Enter new directory:"), std::string::npos) << screen();
  quit();
}

// A file picked from the list of SUB\*.DGX is opened in SUB; the output is made here.
TEST_F(TraximDialogueFaults, AFileChosenFromASubfolderListConverts) {
  copy_sample("PLAN.DGX", folder.at("SUB") / "PLAN.DGX");
  ASSERT_TRUE(start(folder.path)) << screen();
  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  retype(3, "sub\\*.dgx");
  ASSERT_TRUE(wait_for("PLAN.DGX")) << screen();
  press("Enter");
  ASSERT_TRUE(wait_for("Do you want to")) << screen();
  EXPECT_NE(screen().find("│  SUB\\PLAN.DGX"), std::string::npos) << screen();
  text("y");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  EXPECT_NE(screen().find("SUB\\PLAN.PCX"), std::string::npos) << screen();
  press("Enter");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("28 - Conversion successfully completed")) << screen();
  press("Space");
  ASSERT_TRUE(wait_gone("Press any key")) << screen();
  EXPECT_GT(fs::file_size(folder.at("PLAN.PCX")), 128u);
  quit();
}

// ..\X.DGX proposes ..\X.PCX, cut at the name's own dot, and that proposal converts.
TEST_F(TraximDialogueFaults, AnInputInTheParentFolderProposesANameThatConverts) {
  copy_sample("PLAN.DGX", folder.at("X.DGX"));
  fs::create_directory(folder.at("WORK"));
  ASSERT_TRUE(start(folder.at("WORK"))) << screen();
  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  retype(3, "..\\x.dgx");
  ASSERT_TRUE(wait_for("Do you want to")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  EXPECT_NE(screen().find("│  ..\\X.PCX "), std::string::npos) << screen();
  press("Enter");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("28 - Conversion successfully completed")) << screen();
  press("Space");
  ASSERT_TRUE(wait_gone("Press any key")) << screen();
  EXPECT_TRUE(fs::exists(folder.at("WORK") / "X.PCX"));
  quit();
}

// An input with a blank in its host name is read, but DOS makes no file of such a name; a
// read-only file is not replaced. Each refusal says why, and the output name is asked again.
TEST_F(TraximDialogueFaults, AnOutputDosWillNotCreateIsToldWithItsReason) {
  copy_sample("PLAN.DGX", folder.at("a b.dgx"));
  std::ofstream(folder.at("LOCKED.PCX")) << "kept";
  fs::permissions(folder.at("LOCKED.PCX"), fs::perms::owner_read);
  ASSERT_TRUE(start(folder.path)) << screen();
  text("c1");
  ASSERT_TRUE(wait_for("I N P U T    F I L E")) << screen();
  retype(3, "a b.dgx");
  ASSERT_TRUE(wait_for("Do you want to")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  press("Enter");  // A B.PCX, as proposed
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  expect_message("23 - Can't open PCX file", "not a DOS file name");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  EXPECT_NE(screen().find("│  A B.PCX "), std::string::npos) << "offered again\n" << screen();
  retype(7, "locked.pcx");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  expect_message("23 - Can't open PCX file", "read-only file");
  ASSERT_TRUE(wait_for("Enter PCX file name:")) << screen();
  retype(10, "good.pcx");
  ASSERT_TRUE(wait_for("Is this correct?")) << screen();
  text("y");
  ASSERT_TRUE(wait_for("28 - Conversion successfully completed")) << screen();
  press("Space");
  ASSERT_TRUE(wait_gone("Press any key")) << screen();
  EXPECT_EQ(folder.file("LOCKED.PCX"), "kept");
  EXPECT_GT(fs::file_size(folder.at("GOOD.PCX")), 128u);
  EXPECT_FALSE(fs::exists(folder.at("A B.PCX")) || fs::exists(folder.at("a b.pcx")));
  quit();
}

}  // namespace
