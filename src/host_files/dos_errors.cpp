/*
 * Maps a host errno to a DOS error number through a single stateless switch. Several errnos share
 * one number, so the host's exact cause cannot be recovered from the result.
 */
#include "host_files/dos_errors.h"

#include <cerrno>

namespace host_files::dos_error {

uint16_t from_errno(int host_errno, uint16_t missing) {
  switch (host_errno) {
    case 0: return kNone;
    case ENOENT: return missing;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP: return kPathNotFound;
    case EMFILE:
    case ENFILE: return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY: return kAccessDenied;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kInsufficientMemory;
    case EXDEV: return kNotSameDevice;
    case EROFS: return kWriteProtected;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return kDiskFull;
    case EINVAL: return kInvalidFunction;
    // An errno without a case, such as EIO, becomes 29 here, so it is never mistaken for kNone.
    default: return kWriteFault;
  }
}

}  // namespace host_files::dos_error
