// One switch for the SSE2 paths: every x86-64 CPU has SSE2, and CONVERT_SCALAR keeps the portable
// path built and tested on such a CPU too. Paths beyond SSE2 (SSSE3, AVX-512) are target functions
// chosen at run time.
#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64)) && !defined(CONVERT_SCALAR)
#define CONVERT_SSE2 1
#include <emmintrin.h>
#else
#define CONVERT_SSE2 0
#endif

#if CONVERT_SSE2 && defined(__GNUC__)
#define CONVERT_SSSE3_DISPATCH 1
#define CONVERT_AVX512_DISPATCH 1
#include <immintrin.h>
#else
#define CONVERT_SSSE3_DISPATCH 0
#define CONVERT_AVX512_DISPATCH 0
#endif

#include <array>
#include <cstddef>
#include <span>

namespace convert {

// The forms of one loop this CPU runs, the portable one first and the fastest last.
template <typename Path, size_t capacity>
struct PathList {
  std::array<Path, capacity> paths{};
  size_t count = 0;
  void add(const Path& path) { paths[count++] = path; }
  std::span<const Path> all() const { return std::span(paths.data(), count); }
};

#if CONVERT_SSSE3_DISPATCH
// The SSSE3 forms count bits too, and some CPUs with SSSE3 lack POPCNT.
inline bool cpu_runs_ssse3_forms() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
}
#endif

#if CONVERT_AVX512_DISPATCH
// The AVX-512 forms pack bytes under a mask (VBMI2), permute bytes across the vector (VBMI) and
// spread bits (BMI2, fast on every CPU with those two). The check includes the OS saving the
// registers.
#define CONVERT_AVX512 gnu::target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,bmi,bmi2,popcnt")
inline bool cpu_runs_avx512_forms() {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
         __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
         __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
}
#endif

}  // namespace convert
