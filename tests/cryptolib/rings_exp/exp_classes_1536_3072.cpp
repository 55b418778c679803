// The ring classes of 1536 to 3072 bits under the exponentiation suites.
#include "exp_classes.h"

namespace cryptolib::test {

std::vector<ExpClass> ExpClasses1536To3072() {
  return {SINGLE(1536), ALL_NINE(2048), FIVE(3072), MATCHED(3072), PRE_SINGLE(1536), PRE_SINGLE(2048)};
}

}  // namespace cryptolib::test
