// What TRAXIM keeps in its data segment for DOS, which sees only emulated memory: the two
// 8000-byte file buffers of the conversion and the DOS client's area. The top 4 KiB belong to
// the UI library's scratch (textui::DataScratch).
#pragma once
#include <cstdint>

#include "pc/dos/client.h"
#include "pc/memory_map.h"

namespace shell::data_segment {

constexpr uint16_t kFileBufferBytes = 8000;
constexpr pc::dos::FarPointer kRecordBuffer{pc::memory_map::kDataSegment, 0x0000};
constexpr pc::dos::FarPointer kPcxBuffer{pc::memory_map::kDataSegment, 0x2000};
constexpr pc::dos::ClientArea kDosArea{{pc::memory_map::kDataSegment, 0x4000}, 0x0400};

static_assert(kFileBufferBytes <= kPcxBuffer.offset - kRecordBuffer.offset);
static_assert(kFileBufferBytes <= kDosArea.start.offset - kPcxBuffer.offset);
static_assert(kDosArea.bytes >= pc::dos::Client::kMinimumAreaBytes);

}  // namespace shell::data_segment
