// Values computed from secrets that the protocol then makes public: a
// signature's r and s, the verdict that a drawn nonce lies in range, the
// verdict that an agreement met the point at infinity, the verdict that a key
// is taken or a result released. The constant-time tests run the library
// under valgrind's memcheck with the secrets marked undefined, and everything
// computed from them stays undefined; these calls mark such a value defined
// where it stops being secret, so that branching on it afterwards is not
// reported. Outside valgrind a mark is a short sequence of instructions that
// does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VY_MEMCHECK_MARKS 1
#endif

namespace cryptolib {

inline void DeclassifyPublic(const void* p, std::size_t length) {
#ifdef VY_MEMCHECK_MARKS
  (void)VALGRIND_MAKE_MEM_DEFINED(p, length);
#else
  (void)p;
  (void)length;
#endif
}

// The mask (all ones or zero) of a verdict that is public, as a bool.
inline bool PublicVerdict(uint32_t mask) {
  DeclassifyPublic(&mask, sizeof mask);
  return mask != 0;
}

// A verdict the caller learns anyway, as it stands.
inline bool Declassified(bool verdict) {
  DeclassifyPublic(&verdict, sizeof verdict);
  return verdict;
}

}  // namespace cryptolib
