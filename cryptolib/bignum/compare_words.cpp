#include "cryptolib/bignum/word_kernels.h"

namespace cryptolib {

int32_t CompareWordsFrom(const uint32_t* a, const uint32_t* b, int32_t top) {
  for (int32_t i = top; i >= 0; --i) {
    if (a[i] != b[i]) return a[i] > b[i] ? 1 : -1;
  }
  return 0;
}

}  // namespace cryptolib
