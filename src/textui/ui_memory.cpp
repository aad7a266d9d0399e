/*
 * Wraps malloc and free with a count of the blocks in use and a countdown that makes one chosen
 * request return null.
 */
#include "textui/ui_memory.h"

#include <cstdlib>

namespace textui {

namespace {

int requests_until_failure = 0;
int blocks_in_use = 0;

}  // namespace

void* ui_alloc(size_t bytes) {
  // Reaching zero also turns the countdown off, so later requests succeed again.
  if (requests_until_failure > 0 && --requests_until_failure == 0) return nullptr;
  void* block = std::malloc(bytes == 0 ? 1 : bytes);
  if (block != nullptr) ++blocks_in_use;
  return block;
}

void ui_free(void* block) {
  if (block == nullptr) return;
  std::free(block);
  --blocks_in_use;
}

void ui_fail_request(int n) { requests_until_failure = n < 0 ? 0 : n; }

int ui_blocks_in_use() { return blocks_in_use; }

}  // namespace textui
