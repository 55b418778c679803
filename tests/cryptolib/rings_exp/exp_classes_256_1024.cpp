// The ring classes of 256 to 1024 bits under the exponentiation suites.
#include "exp_classes.h"

namespace cryptolib::test {

std::vector<ExpClass> ExpClasses256To1024() {
  return {SINGLE(256), ALL_NINE(512), SINGLE(768), SINGLE(1024), MATCHED(512), MATCHED(1024)};
}

}  // namespace cryptolib::test
