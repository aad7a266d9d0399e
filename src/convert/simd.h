// One switch for the SSE2 paths: every x86-64 CPU has SSE2, and CONVERT_SCALAR keeps the portable
// path built and tested on such a CPU too. Paths beyond SSE2 are target functions chosen at run time.
#pragma once

#if defined(__SSE2__) && (defined(__x86_64__) || defined(_M_X64)) && !defined(CONVERT_SCALAR)
#define CONVERT_SSE2 1
#include <emmintrin.h>
#else
#define CONVERT_SSE2 0
#endif

#if CONVERT_SSE2 && defined(__GNUC__)
#define CONVERT_SSSE3_DISPATCH 1
#include <tmmintrin.h>
#else
#define CONVERT_SSSE3_DISPATCH 0
#endif
