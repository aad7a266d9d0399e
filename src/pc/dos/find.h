// DOS directory search (4Eh/4Fh) with the disk transfer area; the search state lives in
// host memory, keyed by the reserved bytes at the start of the area.
#pragma once
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pc/dos/drives.h"
#include "pc/machine.h"

namespace pc::dos {

// The disk transfer area as DOS fills it.
constexpr size_t kDtaBytes = 43;
constexpr size_t kDtaAttribute = 21;
constexpr size_t kDtaTime = 22;
constexpr size_t kDtaDate = 24;
constexpr size_t kDtaSize = 26;
constexpr size_t kDtaName = 30;  // 13 bytes, NUL-terminated

using Dta = std::span<uint8_t, kDtaBytes>;

class FindState {
 public:
  explicit FindState(const MachineConfig& config);

  // Pattern with '*' and '?' in the last component. Hidden, system and directory entries
  // only when their bit is in the mask; normal files always; volume labels never.
  // 0, 3 (folder missing or pattern ends in '\'), 15 (drive), 18 (nothing matches). After
  // a failure the area holds no search, so find_next gives 18.
  uint16_t find_first(const DriveTable& drives, std::string_view pattern, uint16_t attributes, Dta dta);
  // 0, or 18 at the end (also for an area no search filled).
  uint16_t find_next(Dta dta);

  // 1Ah / 2Fh. The area starts where DOS puts it: offset 0x80 of the program's prefix.
  void set_dta(uint16_t segment, uint16_t offset) { dta_segment_ = segment, dta_offset_ = offset; }
  uint16_t dta_segment() const { return dta_segment_; }
  uint16_t dta_offset() const { return dta_offset_; }

 private:
  struct Search {
    std::vector<FolderEntry> matches;
    size_t next = 0;
  };
  void fill(Dta dta, uint32_t id, const FolderEntry& entry) const;

  std::map<uint32_t, Search> searches_;
  uint32_t next_id_ = 1;
  uint16_t dta_segment_;
  uint16_t dta_offset_ = 0x80;
};

}  // namespace pc::dos
