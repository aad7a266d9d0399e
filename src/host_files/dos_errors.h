// DOS error numbers, and the one place where a host errno becomes one of them.
#pragma once
#include <cstdint>

namespace host_files::dos_error {

constexpr uint16_t kNone = 0;
constexpr uint16_t kInvalidFunction = 1;
constexpr uint16_t kFileNotFound = 2;
constexpr uint16_t kPathNotFound = 3;
constexpr uint16_t kTooManyOpenFiles = 4;
constexpr uint16_t kAccessDenied = 5;
constexpr uint16_t kInvalidHandle = 6;
constexpr uint16_t kInsufficientMemory = 8;
constexpr uint16_t kInvalidMemoryBlock = 9;
constexpr uint16_t kInvalidAccess = 12;
constexpr uint16_t kInvalidDrive = 15;
constexpr uint16_t kRemovingCurrentDirectory = 16;
constexpr uint16_t kNotSameDevice = 17;
constexpr uint16_t kNoMoreFiles = 18;
constexpr uint16_t kWriteProtected = 19;
constexpr uint16_t kSeekError = 25;
constexpr uint16_t kWriteFault = 29;
constexpr uint16_t kReadFault = 30;
constexpr uint16_t kDiskFull = 39;

// ENOENT is 2 when the name itself is missing; callers that know a folder was missing
// pass kPathNotFound through `missing`.
uint16_t from_errno(int host_errno, uint16_t missing = kFileNotFound);

}  // namespace host_files::dos_error
