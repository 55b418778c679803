/*
 * Compares two numbers up to an inclusive top word.
 */
#include "cryptolib/bignum/word_kernels.h"
#include "cryptolib/common/constant_time.h"

namespace cryptolib {

// A top of 3 compares four words; a negative one none, giving 0.
int32_t CompareWordsFrom(const uint32_t* a, const uint32_t* b, int32_t top) {
  if (top < 0) return 0;
  return CompareWordsConstantTime(a, b, top + 1);
}

}  // namespace cryptolib
