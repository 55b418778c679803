// The public point of the 163- and 167-bit binary curves as bytes.
#include <gtest/gtest.h>

#include "cryptolib/ec/public_point_encoding.h"
#include "cryptolib/f2mcurves/curve_cases.h"

namespace cryptolib::ec::test {
namespace {

template <class Case>
class PublicPointExportTest : public ::testing::Test {
 protected:
  // Built on first use and kept for the whole run, one world for each curve type, because the
  // static sits inside a class template.
  static CurveWorld<Case>& w() {
    static CurveWorld<Case> world;
    return world;
  }
};

using ExportCurves = ::testing::Types<CurveCase<163, 0, 0>, CurveCase<167, 0, 0>, CurveCase<163, 1, NID_sect163r2>>;
TYPED_TEST_SUITE(PublicPointExportTest, ExportCurves, CurveCaseNames);

TYPED_TEST(PublicPointExportTest, FormsLengthsAndBytes) {
  auto& w = this->w();
  const auto& curve = *w.serial;
  typename TypeParam::Affine q;
  curve.Multiply(w.g, w.RandomScalar(), q);
  uint8_t out[64];
  uint32_t length = 0;

  EXPECT_EQ(kUnsupportedForm, EncodePublicPoint(q, out, &length, curve, 4));
  length = sizeof out;
  // The length goes in as the buffer's capacity and comes out as the bytes written, so it is reset
  // before each call. Both degrees, 163 and 167, take (m + 7) / 8 = 21 bytes a coordinate: 42 for
  // the pair, 43 with the prefix 4.
  EXPECT_EQ(kOk, EncodePublicPoint(q, out, &length, curve, 0));
  EXPECT_EQ(42u, length);
  length = sizeof out;
  EXPECT_EQ(kOk, EncodePublicPoint(q, out, &length, curve, 1));
  EXPECT_EQ(43u, length);
  EXPECT_EQ(4, out[0]);

  for (uint32_t form : {2u, 3u}) {
    const uint32_t need = form == 2 ? 21 : 22;
    length = 100;
    // A null buffer is refused, yet the needed length is still reported.
    EXPECT_EQ(kNullPointer, EncodePublicPoint(q, nullptr, &length, curve, form));
    EXPECT_EQ(need, length);
    std::memset(out, 0xEE, sizeof out);
    length = need - 1;
    // The length is checked before the first byte is written, so a buffer one short keeps its 0xEE
    // filler.
    EXPECT_EQ(kBadLength, EncodePublicPoint(q, out, &length, curve, form));
    EXPECT_EQ(need, length);
    EXPECT_EQ(0xEE, out[0]);
    length = sizeof out;
    ASSERT_EQ(kOk, EncodePublicPoint(q, out, &length, curve, form));
    EXPECT_EQ(need, length);
    EXPECT_EQ(0xEE, out[need]);  // nothing past the form's bytes
  }

  // Form 2: x with the trace bit (DSTU 4145) or 2x plus the bit of y/x.
  typename TypeParam::Element z;
  w.field->Inverse(q.x, z);
  w.field->Mul(z, q.y, z);
  typename TypeParam::Element expected = q.x;
  if (TypeParam::kDstu) {
    // The trace bit takes the place of bit 0 of x, so decompression below has to restore that bit.
    expected.w[0] = (expected.w[0] & ~1u) | static_cast<uint32_t>(w.field->Trace(z));
  } else {
    TypeParam::Element::Words::ShiftLeft1(expected, q.x);
    expected.w[0] |= z.w[0] & 1u;
  }
  length = sizeof out;
  ASSERT_EQ(kOk, EncodePublicPoint(q, out, &length, curve, 2));
  EXPECT_EQ(0, std::memcmp(out, expected.w, 21));
  // Zeroed first, since 21 bytes do not fill the last 32-bit word.
  typename TypeParam::Element back{};
  std::memcpy(back.w, out, 21);
  typename TypeParam::Affine r;
  ASSERT_EQ(kOk, curve.Decompress(back, r, 0));
  EXPECT_TRUE(r.IsEqual(q));

  // Form 3 of (0, 0): the prefix 0 and 21 zero bytes.
  length = sizeof out;
  // The buffer still holds the form 2 bytes, so the zeros must really be written.
  ASSERT_EQ(kOk, EncodePublicPoint(typename TypeParam::Affine(), out, &length, curve, 3));
  for (int i = 0; i < 22; ++i) EXPECT_EQ(0, out[i]) << i;
}

}  // namespace
}  // namespace cryptolib::ec::test
