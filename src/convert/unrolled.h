// Loops over a fixed count spelled out at compile time: -O2 keeps short loops rolled, and rolled
// they index word arrays through memory and shift by a register.
#pragma once
#include <cstddef>
#include <type_traits>
#include <utility>

namespace convert {

// Calls body(std::integral_constant<size_t, k>{}) for k = 0 to count - 1, in order.
template <size_t count, typename Body>
[[gnu::always_inline]] inline void unrolled(Body&& body) {
  [&]<size_t... k>(std::index_sequence<k...>) { (body(std::integral_constant<size_t, k>{}), ...); }
  (std::make_index_sequence<count>{});
}

}  // namespace convert
