// The key decoder on any input: it always moves on, holds no more than one key's bytes back,
// and gives the same keys and mouse reports however the input is cut into reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "host_base/key_decoder.h"

namespace {

constexpr size_t kMostHeldBack = 64;

struct Taken {
  std::vector<uint16_t> words;
  std::vector<pc::host::MouseReport> reports;
  bool operator==(const Taken&) const = default;
};

void take_all(pc::host::KeyBytes& input, bool complete, Taken& taken) {
  while (auto word = input.take(complete)) taken.words.push_back(*word);
  while (auto report = input.take_mouse()) {
    // A report names a cell from the top left, never one before it.
    if (report->column < 0 || report->row < 0) std::abort();
    taken.reports.push_back(*report);
  }
}

Taken keys_in_reads(std::string_view bytes, size_t read_size) {
  pc::host::KeyBytes input;
  Taken taken;
  while (!bytes.empty()) {
    const size_t length = read_size < bytes.size() ? read_size : bytes.size();
    input.append(bytes.substr(0, length));
    bytes.remove_prefix(length);
    take_all(input, false, taken);
    if (input.size() > kMostHeldBack) std::abort();
  }
  take_all(input, true, taken);
  if (!input.empty()) std::abort();
  return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (!bytes.empty()) {
    const auto key = pc::host::decode_key(bytes, true);
    if (key.length == 0 || key.length > bytes.size()) std::abort();
    // A mouse report is never also a key.
    if (key.mouse && key.word) std::abort();
  }
  const auto whole = keys_in_reads(bytes, size + 1);
  // Read at once, reports past the most kept give way to later ones.
  const bool all_reports_kept = whole.reports.size() < pc::host::KeyBytes::kMostMouseReports;
  for (size_t read_size : {size_t(1), size_t(2), size_t(7)}) {
    const auto pieces = keys_in_reads(bytes, read_size);
    if (pieces.words != whole.words) std::abort();
    if (all_reports_kept && pieces.reports != whole.reports) std::abort();
  }
  return 0;
}
