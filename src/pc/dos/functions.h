// DOS's function numbers (AH of int 0x21) and the sub-functions (AL) of those that hold more
// than one, named once: the service table registers under them and the client raises them.
#pragma once
#include <cstdint>

namespace pc::dos {

constexpr uint8_t kDosInterrupt = 0x21;

namespace function {

// Console.
constexpr uint8_t kWriteCharacter = 0x02;
constexpr uint8_t kDirectConsole = 0x06;
constexpr uint8_t kReadRaw = 0x07;  // no Ctrl-C check
constexpr uint8_t kReadCharacter = 0x08;
constexpr uint8_t kWriteString = 0x09;
constexpr uint8_t kCharacterWaiting = 0x0B;

// Drives and directories.
constexpr uint8_t kSelectDrive = 0x0E;
constexpr uint8_t kCurrentDrive = 0x19;
constexpr uint8_t kMakeDirectory = 0x39;
constexpr uint8_t kRemoveDirectory = 0x3A;
constexpr uint8_t kChangeDirectory = 0x3B;
constexpr uint8_t kCurrentDirectory = 0x47;

// Find.
constexpr uint8_t kSetTransferArea = 0x1A;
constexpr uint8_t kGetTransferArea = 0x2F;
constexpr uint8_t kFindFirst = 0x4E;
constexpr uint8_t kFindNext = 0x4F;

// Files and handles.
constexpr uint8_t kCreate = 0x3C;
constexpr uint8_t kOpen = 0x3D;
constexpr uint8_t kClose = 0x3E;
constexpr uint8_t kRead = 0x3F;
constexpr uint8_t kWrite = 0x40;
constexpr uint8_t kDelete = 0x41;
constexpr uint8_t kSeek = 0x42;
constexpr uint8_t kAttributes = 0x43;     // AL kGet, kSet
constexpr uint8_t kDeviceControl = 0x44;  // AL kDeviceInformation
constexpr uint8_t kDuplicate = 0x45;
constexpr uint8_t kForceDuplicate = 0x46;
constexpr uint8_t kRename = 0x56;
constexpr uint8_t kDateTime = 0x57;  // AL kGet, kSet
constexpr uint8_t kExtended = 0x71;  // AL kSeekWide, kSameFile, kAbandon

// Memory blocks.
constexpr uint8_t kAllocate = 0x48;
constexpr uint8_t kFree = 0x49;
constexpr uint8_t kResize = 0x4A;

// Processes.
constexpr uint8_t kExec = 0x4B;  // AL kLoadAndExecute
constexpr uint8_t kTerminate = 0x4C;
constexpr uint8_t kChildReturnCode = 0x4D;
constexpr uint8_t kOldProgramPrefix = 0x51;
constexpr uint8_t kProgramPrefix = 0x62;

// Sub-functions in AL.
constexpr uint8_t kGet = 0x00;  // 43h, 57h
constexpr uint8_t kSet = 0x01;
constexpr uint8_t kDeviceInformation = 0x00;  // 4400h
constexpr uint8_t kLoadAndExecute = 0x00;     // 4B00h
constexpr uint8_t kSeekWide = 0x42;           // 7142h, as later DOS versions have it
constexpr uint8_t kSameFile = 0xE0;           // 71E0h, ours
constexpr uint8_t kAbandon = 0xE1;            // 71E1h, ours

}  // namespace function

}  // namespace pc::dos
