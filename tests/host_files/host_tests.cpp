// Which file a name is, the standard descriptors, and errno as DOS tells it.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "folder_fixture.h"
#include "host_files/dos_errors.h"
#include "host_files/file_identity.h"
#include "host_files/standard_descriptors.h"

namespace {

using namespace host_files_testing;
using host_files::identity_of;

class Identity : public FolderTest {};

TEST_F(Identity, NamesOfOneFileAreOneWhateverLeadsToIt) {
  fs::create_directory(folder_ / "sub");
  write_file("sub/PLAN.DGX", "plan");
  write_file("COPY.DGX", "plan");
  fs::create_hard_link(folder_ / "sub" / "PLAN.DGX", folder_ / "HARD.DGX");
  fs::create_symlink("sub/PLAN.DGX", folder_ / "LINK.DGX");
  const auto plan = identity_of(path("sub/PLAN.DGX"));
  ASSERT_TRUE(plan.has_value());
  for (const char* name : {"HARD.DGX", "LINK.DGX", "sub/../sub/./PLAN.DGX"})
    EXPECT_EQ(identity_of(path(name)), plan) << name;
  EXPECT_NE(identity_of(path("COPY.DGX")), plan);
  EXPECT_FALSE(identity_of(path("MISSING.DGX")).has_value());
  const int open = ::open(path("LINK.DGX").c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  ASSERT_EQ(::fstat(open, &status), 0);
  EXPECT_EQ(identity_of(status), plan);  // an open input and a name of it
  ::close(open);
}

// In a child: 0 and 2 closed, then held. Its exit status has a bit for each thing found wrong.
int held_descriptors() {
  ::close(0);
  ::close(2);
  host_files::hold_standard_descriptors();
  struct stat null {};
  struct stat held {};
  int wrong = 0;
  if (::stat("/dev/null", &null) != 0) return 64;
  for (int descriptor : {0, 2}) {
    const int flags = ::fcntl(descriptor, F_GETFD);
    if (flags < 0 || (flags & FD_CLOEXEC) == 0) wrong |= 1;  // open, and known as held
    if (::fstat(descriptor, &held) != 0 || held.st_rdev != null.st_rdev) wrong |= 2;
    if ((::fcntl(descriptor, F_GETFL) & O_ACCMODE) != O_RDWR) wrong |= 4;
  }
  if ((::fcntl(1, F_GETFD) & FD_CLOEXEC) != 0) wrong |= 8;  // an open one is left as it was
  const int next = ::open("/dev/null", O_RDONLY);
  if (next <= 2) wrong |= 16;  // a file opened now takes no standard number
  return wrong;
}

TEST(StandardDescriptors, ClosedOnesAreHeldOnDevNull) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(held_descriptors());
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DosErrors, HostErrorsAsDosTellsThem) {
  const struct {
    int host;
    uint16_t missing;
    uint16_t dos;
  } cases[] = {
      {0, 2, 0},      {ENOENT, 2, 2},  {ENOENT, 3, 3}, {ENOTDIR, 2, 3}, {ELOOP, 2, 3},  {EMFILE, 2, 4},
      {EACCES, 2, 5}, {EISDIR, 2, 5},  {EEXIST, 2, 5}, {EBADF, 2, 6},   {ENOMEM, 2, 8}, {EXDEV, 2, 17},
      {EROFS, 2, 19}, {ENOSPC, 2, 39}, {EFBIG, 2, 39}, {EINVAL, 2, 1},  {EIO, 2, 29},
  };
  for (const auto& c : cases)
    EXPECT_EQ(host_files::dos_error::from_errno(c.host, c.missing), c.dos) << c.host << " " << c.missing;
}

}  // namespace
