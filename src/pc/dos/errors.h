// DOS error numbers and `from_errno` as DOS's services name them: the host-files library's own.
#pragma once
#include "host_files/dos_errors.h"

namespace pc::dos {

namespace error = host_files::dos_error;

}  // namespace pc::dos
