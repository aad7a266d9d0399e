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

// Working memory from ui_alloc, given back when the owner goes out of scope.
template <typename T>
class UiArray {
 public:
  explicit UiArray(size_t count) : data_(static_cast<T*>(ui_alloc(count * sizeof(T)))) {}
  ~UiArray() {
    if (data_ != nullptr) ui_free(data_);
  }
  UiArray(const UiArray&) = delete;
  UiArray& operator=(const UiArray&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](size_t index) const { return data_[index]; }

 private:
  T* data_;
};

}  // namespace textui
