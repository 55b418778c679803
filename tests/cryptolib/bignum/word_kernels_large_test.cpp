// The word kernels of 2048 to 32768 bits: 65 to 1025 words, against GMP.
#include "tests/cryptolib/bignum/word_kernels_suite.h"

namespace cryptolib::test {
namespace {

using WordKernelsLargeSizes = ::testing::Types<Size<2048>, Size<3584>, Size<8192>, Size<16384>, Size<32768>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Large, WordKernelTest, WordKernelsLargeSizes);

}  // namespace
}  // namespace cryptolib::test
