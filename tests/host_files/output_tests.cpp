#include "host_files/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "folder_fixture.h"

namespace {

using namespace host_files_testing;
using host_files::Outcome;
using host_files::Output;
using host_files::Permissions;

constexpr char kPrefix[] = ".pending-";

// A host as an output finds it: each refusal is one the library has to find its way around.
struct Host {
  const char* name;
  host_files::testing::Refusals refusals;
  bool hidden_at_first;  // the first output has a hidden name in the folder until committed
  bool hidden_later;     // and those made after one was committed
};

const Host kHosts[] = {
    {"AsItIs", {}, false, false},
    {"WithoutUnnamedFiles", {EOPNOTSUPP, 0, 0}, true, true},
    {"WithAKernelWithoutUnnamedFiles", {EISDIR, 0, 0}, true, true},
    // Kernels that link a descriptor only for privileged processes answer in different words;
    // /proc links what they refuse, with no copy.
    {"RefusingDescriptorLinksWithENOENT", {0, ENOENT, 0}, false, false},
    {"RefusingDescriptorLinksWithEPERM", {0, EPERM, 0}, false, false},
    {"RefusingDescriptorLinksWithEINVAL", {0, EINVAL, 0}, false, false},
    {"WithoutProc", {0, 0, ENOENT}, false, false},
    // Copied once; each output would be written twice, so the next ones are made named.
    {"WhereNoUnnamedFileLinks", {0, EPERM, ENOENT}, false, true},
};

void PrintTo(const Host& host, std::ostream* out) { *out << host.name; }

class OutputTest : public FolderTest, public ::testing::WithParamInterface<Host> {
 protected:
  OutputTest() : saved_mask_(::umask(022)) { host_files::testing::refuse(GetParam().refusals); }
  ~OutputTest() override {
    host_files::testing::refuse({});
    ::umask(saved_mask_);
  }

  // An output in the folder that holds text, not yet committed.
  Output written(const std::string& text) {
    Output output;
    EXPECT_EQ(output.open(folder_.string(), kPrefix), 0);
    EXPECT_EQ(::write(output.descriptor(), text.data(), text.size()), ssize_t(text.size()));
    return output;
  }
  size_t hidden_names() const {
    const std::vector<std::string> all = names();
    return size_t(
        std::count_if(all.begin(), all.end(), [](const std::string& name) { return name.starts_with(kPrefix); }));
  }
  mode_t bits_of(const std::string& name) const {
    struct stat status {};
    ::stat(path(name).c_str(), &status);
    return status.st_mode & 07777;
  }

 private:
  mode_t saved_mask_;
};

TEST_P(OutputTest, ANewNameAppearsOnlyWhenCommittedWithANewFilesBits) {
  Output output = written("new bytes");
  EXPECT_EQ(hidden_names(), GetParam().hidden_at_first ? 1u : 0u);
  const host_files::CommitResult result = output.commit(path("PLAN.PCX"), {});
  EXPECT_EQ(result.outcome, Outcome::created) << std::strerror(result.error);
  EXPECT_FALSE(output.is_open());
  EXPECT_EQ(read_file("PLAN.PCX"), "new bytes");
  EXPECT_EQ(names(), std::vector<std::string>{"PLAN.PCX"});
  EXPECT_EQ(bits_of("PLAN.PCX"), 0644u);
}

TEST_P(OutputTest, AReplacedFileStaysWholeUntilTheCommitAndIsReplacedNotRewritten) {
  write_file("PLAN.PCX", "old");
  ::chmod(path("PLAN.PCX").c_str(), 0640);
  fs::create_hard_link(path("PLAN.PCX"), path("OLD.PCX"));  // sees what happens to the old file
  Output output = written("new");
  EXPECT_EQ(read_file("PLAN.PCX"), "old");
  const host_files::CommitResult result = output.commit(path("PLAN.PCX"), {0640});
  EXPECT_EQ(result.outcome, Outcome::replaced) << std::strerror(result.error);
  EXPECT_EQ(read_file("PLAN.PCX"), "new");
  EXPECT_EQ(read_file("OLD.PCX"), "old");
  EXPECT_EQ(bits_of("PLAN.PCX"), 0640u);
  EXPECT_EQ(names(), (std::vector<std::string>{"OLD.PCX", "PLAN.PCX"}));
}

TEST_P(OutputTest, AnAbandonedOrDroppedOutputLeavesNothing) {
  write_file("PLAN.PCX", "old");
  Output output = written("half");
  output.abandon();
  EXPECT_FALSE(output.is_open());
  { Output dropped = written("half"); }
  EXPECT_EQ(names(), std::vector<std::string>{"PLAN.PCX"});
  EXPECT_EQ(read_file("PLAN.PCX"), "old");
}

TEST_P(OutputTest, CommitNewLeavesATakenNameAloneAndTheOutputOpen) {
  write_file("PLAN.PCX", "old");
  Output output = written("new");
  const host_files::CommitResult taken = output.commit_new(path("PLAN.PCX"), {});
  EXPECT_EQ(taken.outcome, Outcome::taken);
  EXPECT_EQ(taken.error, EEXIST);
  EXPECT_TRUE(output.is_open());
  EXPECT_EQ(read_file("PLAN.PCX"), "old");
  EXPECT_EQ(output.commit(path("PLAN.PCX"), {}).outcome, Outcome::replaced);
  EXPECT_EQ(read_file("PLAN.PCX"), "new");

  Output fresh = written("fresh");
  EXPECT_EQ(fresh.commit_new(path("NEW.PCX"), {}).outcome, Outcome::created);
  EXPECT_EQ(read_file("NEW.PCX"), "fresh");
  EXPECT_EQ(names(), (std::vector<std::string>{"NEW.PCX", "PLAN.PCX"}));
}

TEST_P(OutputTest, ReadOnlyTakesEveryWriteBitOff) {
  write_file("OLD.LIB", "old");
  const struct {
    const char* target;
    Permissions permissions;
    mode_t bits;
  } cases[] = {
      {"NEW.LIB", {std::nullopt, true}, 0444},
      {"OLD.LIB", {0660, true}, 0440},
  };
  for (const auto& c : cases) {
    Output output = written("bytes");
    EXPECT_TRUE(output.commit(path(c.target), c.permissions).ok()) << c.target;
    EXPECT_EQ(bits_of(c.target), c.bits) << c.target;
  }
}

// DOS sets a file's time before its last close: the commit keeps it, whichever way it names.
TEST_P(OutputTest, TheTimesOfTheFileAreKept) {
  Output output = written("dated");
  const timespec times[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
  ASSERT_EQ(::futimens(output.descriptor(), times), 0);
  ASSERT_TRUE(output.commit(path("DATED.DGX"), {}).ok());
  struct stat status {};
  ASSERT_EQ(::stat(path("DATED.DGX").c_str(), &status), 0);
  EXPECT_EQ(status.st_mtim.tv_sec, 946684800);
}

TEST_P(OutputTest, AFolderThatCannotTakeAFileIsTheOpensError) {
  write_file("file", "");
  const std::pair<const char*, int> cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}};
  for (const auto& [folder, error] : cases) {
    Output output;
    EXPECT_EQ(output.open(path(folder), kPrefix), error) << folder;
    EXPECT_FALSE(output.is_open()) << folder;
  }
}

TEST_P(OutputTest, LaterOutputsAreMadeTheWayTheFirstWasNamed) {
  for (const char* target : {"FIRST", "SECOND", "THIRD"}) {
    Output output = written(target);
    const bool first = std::string(target) == "FIRST";
    EXPECT_EQ(hidden_names(), (first ? GetParam().hidden_at_first : GetParam().hidden_later) ? 1u : 0u) << target;
    EXPECT_TRUE(output.commit(path(target), {}).ok()) << target;
  }
  EXPECT_EQ(names(), (std::vector<std::string>{"FIRST", "SECOND", "THIRD"}));
}

INSTANTIATE_TEST_SUITE_P(Hosts, OutputTest, ::testing::ValuesIn(kHosts),
                         [](const ::testing::TestParamInfo<Host>& host) { return std::string(host.param.name); });

// Runs check in a child process as an unprivileged user (nobody) when the tests run as root,
// so that a permission check binds; its exit status is what check returned.
int as_unprivileged(int (*check)(const std::string&), const std::string& argument) {
  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 && ::setresuid(65534, 65534, 65534) != 0) ::_exit(126);
    ::_exit(check(argument));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int refusal_of(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return 125;
  return host_files::replace_refusal(path, status);
}

TEST_F(FolderTest, ReadOnlyFilesAreNotReplacedEvenForRoot) {
  write_file("WRITABLE", "");
  write_file("READONLY", "");
  ::chmod(path("READONLY").c_str(), 0444);
  EXPECT_EQ(refusal_of(path("WRITABLE")), 0);
  EXPECT_EQ(refusal_of(path("READONLY")), EACCES);  // the owner's bit decides, for root too
  // A file whose owner may write it, but not this user.
  ::chmod(folder_.c_str(), 0755);
  const std::string others = ::geteuid() == 0 ? path("WRITABLE") : "/";
  EXPECT_EQ(as_unprivileged(refusal_of, others), EACCES);
}

}  // namespace
