// Products and squares of 255 to 1024 bits in the three back-ends, against GMP.
#include "tests/cryptolib/bignum/mul_kernels_suite.h"

namespace cryptolib::test {
namespace {

using Sizes = ::testing::Types<Size<255>, Size<256>, Size<384>, Size<512>, Size<768>, Size<1024>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Small, MulKernelTest, Sizes);

}  // namespace
}  // namespace cryptolib::test
