// EncodePublicPoint on the prime curves: the lengths and statuses of the
// four formats, and their bytes against OpenSSL's octet forms.
#include <gtest/gtest.h>
#include <openssl/ec.h>

#include <algorithm>
#include <map>
#include <vector>

#include "fp_curve_slots.h"

namespace cryptolib::ec::test {
namespace {

// Encodes one random multiple of the generator in each format on the serial class and compares the
// result with OpenSSL's encoding of the same point. For each format the test asks for the length
// with a null buffer, then offers a buffer one byte short, then one that fits exactly, and only
// then compares bytes. OpenSSL's octets are converted to little-endian before the comparison. An
// unknown format number is tried last.
class FpPublicPointTest : public ::testing::TestWithParam<FpCurveCase> {};

TEST_P(FpPublicPointTest, FormatsLengthsAndStatuses) {
  // Formats 2 and 3 need one more byte than x where 2x + 1 has an extra byte.
  const std::map<int, std::pair<uint32_t, uint32_t>> published = {
      {160, {21, 21}}, {192, {25, 25}}, {224, {29, 29}}, {256, {33, 33}},
      {320, {41, 41}}, {384, {49, 49}}, {512, {65, 65}}, {521, {66, 67}}};
  const int m = GetParam().m;
  FpCurveUnderTest t = GetParam().make();
  const BinaryCurveOracle& o = *t.oracle;
  CurveSlots& c = *t.serial;
  const uint32_t l = (m + 7) / 8;
  const uint32_t lp = static_cast<uint32_t>(EC_GROUP_get_degree(o.group.get()) + 7) / 8;
  // At 521 bits l is 66, giving 132, 133, 66 and 67 bytes: 2x + 1 needs 522 bits and still fits in
  // 66 bytes. At 256 bits it needs 257, so formats 2 and 3 both take 33.
  const uint32_t want[4] = {2 * l, 2 * l + 1, static_cast<uint32_t>(m + 8) / 8, l + 1};
  if (published.count(m) != 0) {
    EXPECT_EQ(published.at(m).first, want[2]);
    EXPECT_EQ(published.at(m).second, want[3]);
  }
  const CurvePoint p = o.Mul(o.RandomScalarWords(), o.generator);
  c.Set(CurveSlots::kP, p);
  OsslPoint point = o.OsslPointOf(p);
  for (uint32_t format = 0; format < 4; ++format) {
    uint32_t length = 0;
    // With no buffer the status depends on the format, but the needed length is reported for all
    // four.
    EXPECT_EQ(format < 2 ? kBadLength : kNullPointer, c.Encode(CurveSlots::kP, nullptr, &length, format));
    EXPECT_EQ(want[format], length);
    // The extra byte holds a pattern that shows a write past the end; the first byte shows whether
    // the short-buffer call wrote there.
    std::vector<uint8_t> out(want[format] + 1, 0xEE);
    length = want[format] - 1;
    EXPECT_EQ(kBadLength, c.Encode(CurveSlots::kP, out.data(), &length, format));
    EXPECT_EQ(want[format], length);
    EXPECT_EQ(0xEE, out[0]);
    length = want[format];
    ASSERT_EQ(kOk, c.Encode(CurveSlots::kP, out.data(), &length, format)) << "format " << format;
    EXPECT_EQ(want[format], length);
    EXPECT_EQ(0xEE, out[want[format]]) << "nothing past the format's bytes";

    // OpenSSL's octets are big-endian, each coordinate in the bytes of p
    // (lp, below l for secp224k1 at 225 bits): reversed and zero-extended,
    // they are ours.
    const bool compressed = format >= 2;
    std::vector<uint8_t> oct(2 * l + 1);
    const size_t n = EC_POINT_point2oct(o.group.get(), point.get(),
                                        compressed ? POINT_CONVERSION_COMPRESSED : POINT_CONVERSION_UNCOMPRESSED,
                                        oct.data(), oct.size(), nullptr);
    ASSERT_EQ(compressed ? lp + 1 : 2 * lp + 1, n);
    std::vector<uint8_t> x(oct.begin() + 1, oct.begin() + 1 + lp);
    std::reverse(x.begin(), x.end());
    // Extending after the reversal puts the zeros at the most significant end.
    x.resize(l, 0);
    if (format == 3) {
      EXPECT_EQ(oct[0], out[0]);
      EXPECT_TRUE(std::equal(x.begin(), x.end(), out.begin() + 1));
    } else if (format == 2) {
      // Format 2 is the number 2x + b, with b the low bit of OpenSSL's 02 or 03 prefix: x = 5 with
      // prefix 03 gives 11.
      Bn folded(BN_lebin2bn(x.data(), static_cast<int>(l), nullptr));
      BN_lshift1(folded.get(), folded.get());
      BN_add_word(folded.get(), oct[0] & 1u);
      std::vector<uint8_t> expected(want[2]);
      BN_bn2lebinpad(folded.get(), expected.data(), static_cast<int>(want[2]));
      EXPECT_TRUE(std::equal(expected.begin(), expected.end(), out.begin()));
    } else {
      std::vector<uint8_t> y(oct.begin() + 1 + lp, oct.begin() + 1 + 2 * lp);
      std::reverse(y.begin(), y.end());
      y.resize(l, 0);
      // Format 1 is format 0 behind a leading 4, so the coordinates start one byte later.
      const uint8_t* body = out.data() + (format == 1 ? 1 : 0);
      if (format == 1) {
        EXPECT_EQ(4, out[0]);
      }
      EXPECT_TRUE(std::equal(x.begin(), x.end(), body));
      EXPECT_TRUE(std::equal(y.begin(), y.end(), body + l));
    }
  }
  uint32_t length = 77;
  uint8_t out[8];
  EXPECT_EQ(kUnsupportedForm, c.Encode(CurveSlots::kP, out, &length, 4));
  EXPECT_EQ(77u, length) << "length untouched";
}

INSTANTIATE_TEST_SUITE_P(Curves, FpPublicPointTest, ::testing::ValuesIn(FpCurveCases()), FpCurveCaseName);

}  // namespace
}  // namespace cryptolib::ec::test
