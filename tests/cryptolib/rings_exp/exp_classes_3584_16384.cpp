// The ring classes of 3584 to 16384 bits under the exponentiation suites.
#include "exp_classes.h"

namespace cryptolib::test {

std::vector<ExpClass> ExpClasses3584To16384() {
  return {SINGLE(3584),         SINGLE(3840),         SINGLE(4096),         SINGLE(7168),         SINGLE(7680),
          SINGLE(8192),         SINGLE(15360),        SINGLE(16384),        PRE_SINGLE(4096),     PRE_SINGLE(7168),
          PRE_SINGLE(7680),     PRE_SINGLE(8192),     PRE_SINGLE(15360),    PRE_SINGLE(16384)};
}

}  // namespace cryptolib::test
