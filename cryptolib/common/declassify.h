// A verdict computed from secrets that the caller learns anyway (a key is
// taken or refused, a result is released or withheld) is public from then
// on. Declassified() says so to memcheck, which the constant-time tests run
// with the secrets marked undefined: a branch on the verdict is then no
// report. Elsewhere it costs a few instructions and changes nothing.
#pragma once

#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VY_HAVE_MEMCHECK_REQUESTS 1
#endif
#endif

namespace cryptolib {

inline bool Declassified(bool verdict) {
#ifdef VY_HAVE_MEMCHECK_REQUESTS
  VALGRIND_MAKE_MEM_DEFINED(&verdict, sizeof verdict);
#endif
  return verdict;
}

}  // namespace cryptolib
