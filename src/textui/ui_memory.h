// The UI library's working memory. Every window, save buffer and widget table comes from
// here, so a test can make the n-th request fail and see the documented result.
#pragma once
#include <cstddef>

namespace textui {

void* ui_alloc(size_t bytes);  // nullptr when the request fails
void ui_free(void* block);

// Test switch: the n-th request from now fails (1 = the next one); 0 turns it off.
void ui_fail_request(int n);
// Blocks handed out and not yet freed, for leak checks.
int ui_blocks_in_use();

}  // namespace textui
