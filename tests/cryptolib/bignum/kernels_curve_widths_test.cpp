// The word kernels and the product kernels at the element widths of the
// curve fields that no ring shares (160 to 571 bits: 6 to 19 words, products
// of 5 to 18 value words), against GMP.
#include "tests/cryptolib/bignum/mul_kernels_suite.h"
#include "tests/cryptolib/bignum/word_kernels_suite.h"

namespace cryptolib::test {
namespace {

using WordSizes = ::testing::Types<Size<160>, Size<224>, Size<320>, Size<409>, Size<448>, Size<521>>;
INSTANTIATE_TYPED_TEST_SUITE_P(CurveWidths, WordKernelTest, WordSizes);

using ProductSizes = ::testing::Types<Size<160>, Size<163>, Size<224>, Size<257>, Size<320>, Size<409>, Size<448>,
                                      Size<521>, Size<571>>;
INSTANTIATE_TYPED_TEST_SUITE_P(CurveWidths, MulKernelTest, ProductSizes);

}  // namespace
}  // namespace cryptolib::test
