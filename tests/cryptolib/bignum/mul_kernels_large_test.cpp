// Products and squares of 3072 to 16384 bits in the three back-ends, against
// GMP.
#include "tests/cryptolib/bignum/mul_kernels_suite.h"

namespace cryptolib::test {
namespace {

using MulKernelsLargeSizes = ::testing::Types<Size<3072>, Size<3584>, Size<3840>, Size<4096>, Size<7168>, Size<7680>, Size<8192>,
                               Size<15360>, Size<16384>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Large, MulKernelTest, MulKernelsLargeSizes);

}  // namespace
}  // namespace cryptolib::test
