// Products and squares of 1536 to 4096 bits in the three back-ends, against GMP.
#include "tests/cryptolib/bignum/mul_kernels_suite.h"

namespace cryptolib::test {
namespace {

using Sizes = ::testing::Types<Size<1536>, Size<2048>, Size<3072>, Size<3584>, Size<3840>, Size<4096>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Medium, MulKernelTest, Sizes);

}  // namespace
}  // namespace cryptolib::test
