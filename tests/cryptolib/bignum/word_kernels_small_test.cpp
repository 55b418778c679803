// The word kernels of 128 to 384 bits: 5 to 13 words, against GMP.
#include "tests/cryptolib/bignum/word_kernels_suite.h"

namespace cryptolib::test {
namespace {

using WordKernelsSmallSizes = ::testing::Types<Size<128>, Size<192>, Size<256>, Size<288>, Size<384>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Small, WordKernelTest, WordKernelsSmallSizes);

}  // namespace
}  // namespace cryptolib::test
