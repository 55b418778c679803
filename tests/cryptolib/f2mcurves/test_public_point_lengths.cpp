// The byte lengths of the public-point formats on every binary curve size:
// format 2 in ceil((m+1)/8) bytes, format 3 in ceil(m/8) + 1.
#include <gtest/gtest.h>

#include <map>

#include "cryptolib/f2mcurves/curve_slots.h"

namespace cryptolib::ec::test {
namespace {

class PublicPointLengthTest : public ::testing::TestWithParam<F2mCurveCase> {};

TEST_P(PublicPointLengthTest, FormatLengths) {
  // The published lengths of formats 2 and 3 where they are listed.
  const std::map<int, std::pair<uint32_t, uint32_t>> published = {
      {173, {22, 23}}, {179, {23, 24}}, {191, {24, 25}}, {283, {36, 37}}, {409, {52, 53}}, {571, {72, 73}}};
  const int m = GetParam().m;
  CurveUnderTest t = GetParam().make();
  const uint32_t l = (m + 7) / 8;
  const uint32_t want[4] = {2 * l, 2 * l + 1, static_cast<uint32_t>(m + 8) / 8, l + 1};
  if (published.count(m) != 0) {
    EXPECT_EQ(published.at(m).first, want[2]);
    EXPECT_EQ(published.at(m).second, want[3]);
  }
  t.serial->Set(CurveSlots::kP, t.oracle->generator);
  for (uint32_t format = 0; format < 4; ++format) {
    uint32_t length = 0;
    EXPECT_EQ(format < 2 ? kBadLength : kNullPointer, t.serial->Encode(CurveSlots::kP, nullptr, &length, format));
    EXPECT_EQ(want[format], length) << "format " << format;
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, PublicPointLengthTest, ::testing::ValuesIn(F2mCurveCases()), F2mCurveCaseName);

}  // namespace
}  // namespace cryptolib::ec::test
