// The word kernels of 512 to 1536 bits: 17 to 49 words, against GMP.
#include "tests/cryptolib/bignum/word_kernels_suite.h"

namespace cryptolib::test {
namespace {

using WordKernelsMediumSizes = ::testing::Types<Size<512>, Size<571>, Size<768>, Size<1024>, Size<1536>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Medium, WordKernelTest, WordKernelsMediumSizes);

}  // namespace
}  // namespace cryptolib::test
