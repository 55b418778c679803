// Affine and projective points: octet forms (little-endian), the form byte,
// coordinates, comparison and the text dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <vector>

#include "cryptolib/ec/ec_point.h"

namespace cryptolib::ec::test {
namespace {

using Point163 = TAffineECPoint<163, TBigPoly<163>>;  // L = 21, T = 40, C = 41
using Point256 = TAffineECPoint<256, TBigNum<256>>;   // L = 32, T = 64, C = 64

// Byte i holds first + i (mod 256), so a value read back tells its offset: in FilledBytes(42, 1)
// the second 21-byte half starts with 0x16, and its low word is 0x19181716.
std::vector<uint8_t> FilledBytes(size_t n, uint8_t first) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(first + i);
  return v;
}

// Infinity is the pair of zero coordinates, and a new point already has form 4, so its tagged
// encoding is the byte 4 and 2 * 21 zero bytes, 43 in all.
TEST(EcPointTest, NewPointIsInfinityAndEncodesAsZeros) {
  Point163 p;
  EXPECT_TRUE(p.IsInfinity());
  EXPECT_EQ(4u, p.GetForm());
  uint8_t out[43];
  uint32_t length = sizeof out;
  ASSERT_EQ(kOk, p.GetEncoded(out, &length, 1));
  EXPECT_EQ(43u, length);
  EXPECT_EQ(4, out[0]);
  for (int i = 1; i < 43; ++i) EXPECT_EQ(0, out[i]);
  // A null buffer or a short one reports the length needed.
  length = 1000;
  // The length is capacity on the way in and the size needed on the way out, also on failure. With
  // flag 0 there is no form byte, hence 42 rather than 43.
  EXPECT_EQ(kBadLength, p.GetEncoded(nullptr, &length, 0));
  EXPECT_EQ(42u, length);
  // Room for both coordinates but not for the form byte.
  length = 42;
  EXPECT_EQ(kBadLength, p.GetEncoded(out, &length, 1));
  EXPECT_EQ(43u, length);
}

TEST(EcPointTest, EncodedFormsRoundTripLittleEndian) {
  Point163 p;
  const auto xy = FilledBytes(42, 1);
  // All 42 bytes are set, so x has bits above degree 162; the round trip below holds because
  // neither direction reduces the coordinates.
  ASSERT_EQ(kOk, p.SetCoordinates(xy.data(), 21, xy.data() + 21, 21));
  EXPECT_EQ(0x04030201u, p.x.w[0]);  // least significant byte first
  uint8_t out[43];
  uint32_t length = sizeof out;
  ASSERT_EQ(kOk, p.GetEncoded(out, &length, 1));
  Point163 q;
  ASSERT_EQ(kOk, q.SetEncoded(out, length, 1));
  EXPECT_TRUE(p.IsEqual(q));
  EXPECT_EQ(4u, q.GetForm());
  // Exactly the untagged size; the call must not ask for the form byte's room when the flag is 0.
  length = 42;
  ASSERT_EQ(kOk, p.GetEncoded(out, &length, 0));
  Point163 r;
  ASSERT_EQ(kOk, r.SetEncoded(out, length, 0));
  EXPECT_TRUE(p.IsEqual(r));
}

// With flag 1 a leading 2 or 4 is taken as the form and the rest as coordinates, while a leading 0
// stays part of the data. With flag 0 the length alone decides: 40 bytes are split in halves, 39
// are taken as x alone with form 0.
TEST(EcPointTest, SetEncodedByLeadingByteAndLength) {
  struct Case {
    std::vector<uint8_t> in;
    uint8_t flag;
    int32_t status;
    uint32_t form;
    uint32_t xLowWord, yLowWord;
  };
  std::vector<uint8_t> compressed = {2};
  for (uint8_t b : FilledBytes(21, 0x10)) compressed.push_back(b);
  // One form byte and 22 bytes of x, one more than the 21 a coordinate takes.
  std::vector<uint8_t> tooLong = {3};
  for (uint8_t b : FilledBytes(22, 0x10)) tooLong.push_back(b);
  std::vector<uint8_t> zeroLead = {0};
  for (uint8_t b : FilledBytes(41, 1)) zeroLead.push_back(b);
  const std::vector<Case> cases = {
      {{4}, 1, kOk, 0, 0, 0},                               // no coordinates: x = y = 0, form 0
      {compressed, 1, kOk, 2, 0x13121110u, 0},              // x from the string, y missing
      {{2}, 1, kOk, 2, 0, 0},                               // x = 0
      {zeroLead, 1, kOk, 4, 0x03020100u, 0x18171615u},  // 0x00 is data: two 21-byte halves
      {FilledBytes(42, 1), 0, kOk, 4, 0x04030201u, 0x19181716u},
      {FilledBytes(43, 1), 0, kOk, 4, 0x04030201u, 0x19181716u},  // last byte ignored
      {FilledBytes(40, 1), 0, kOk, 4, 0x04030201u, 0x18171615u},  // two 20-byte halves
      {FilledBytes(39, 1), 0, kOk, 0, 0x04030201u, 0},            // x alone
  };
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    Point163 p;
    // A nonzero x beforehand makes the rows that expect x = 0 show that decoding clears the old
    // value rather than leaving it.
    p.x.w[0] = 0xDEAD;
    EXPECT_EQ(c.status, p.SetEncoded(c.in.data(), static_cast<uint32_t>(c.in.size()), c.flag)) << i;
    EXPECT_EQ(c.form, p.GetForm()) << i;
    EXPECT_EQ(c.xLowWord, p.x.w[0]) << i;
    EXPECT_EQ(c.yLowWord, p.y.w[0]) << i;
  }
  // Too long a compressed form leaves the point as it was.
  Point163 p;
  p.x.w[0] = 0xDEAD;
  EXPECT_EQ(kBadLength, p.SetEncoded(tooLong.data(), static_cast<uint32_t>(tooLong.size()), 1));
  EXPECT_EQ(0xDEADu, p.x.w[0]);
  EXPECT_EQ(4u, p.GetForm());
}

TEST(EcPointTest, EmptyInputIsRefusedBeforeAnyByteIsRead) {
  Point163 p;
  p.x.w[0] = 7;
  EXPECT_EQ(kBadLength, p.SetEncoded(nullptr, 0, 1));
  // A form byte behind a zero length: had it been used, the point would have become x = 0 with
  // form 0, as for the input {4} above.
  const uint8_t guard = 4;
  EXPECT_EQ(kBadLength, p.SetEncoded(&guard, 0, 1));
  EXPECT_EQ(7u, p.x.w[0]);
  EXPECT_EQ(4u, p.GetForm());
}

TEST(EcPointTest, SetAndGetCoordinates) {
  const auto x = FilledBytes(41, 1), y = FilledBytes(41, 0x80);
  Point163 p;
  // The vectors hold 41 bytes, so the length 42 must be refused before anything is copied.
  EXPECT_EQ(kBadLength, p.SetCoordinates(x.data(), 42, y.data(), 21));
  EXPECT_TRUE(p.IsInfinity());
  EXPECT_EQ(4u, p.GetForm());
  EXPECT_EQ(kOk, p.SetCoordinates(x.data(), 41, y.data(), 41));  // C bytes, stored unreduced
  // The last of the 41 bytes is 1 + 40 = 0x29. Reading the words as bytes in this way relies on a
  // little-endian host.
  EXPECT_EQ(0x29u, reinterpret_cast<const uint8_t*>(p.x.w)[40]);

  Point163 q;
  // A null pointer is accepted when its length is 0 and means that the coordinate is not given. x
  // alone sets form 0; y alone sets form 4 and keeps x.
  EXPECT_EQ(kOk, q.SetCoordinates(x.data(), 21, nullptr, 0));
  EXPECT_EQ(0u, q.GetForm());
  EXPECT_EQ(kOk, q.SetCoordinates(nullptr, 0, y.data(), 21));
  EXPECT_EQ(4u, q.GetForm());
  EXPECT_EQ(0x04030201u, q.x.w[0]);  // x unchanged
  // A null pointer with a nonzero length is an error, but x is stored before y is looked at. After
  // this failure the point has the new x, so a caller can't count on its old value.
  EXPECT_EQ(kNullPointer, q.SetCoordinates(y.data(), 21, nullptr, 21));
  EXPECT_EQ(0x83828180u, q.x.w[0]);

  uint8_t xo[21], yo[21];
  // Only y is too short, yet both lengths come back as the size needed.
  uint32_t xl = 21, yl = 20;
  EXPECT_EQ(kBadLength, q.GetCoordinates(xo, &xl, yo, &yl));
  EXPECT_EQ(21u, xl);
  EXPECT_EQ(21u, yl);
  EXPECT_EQ(kNullPointer, q.GetCoordinates(nullptr, &xl, yo, &yl));
  EXPECT_EQ(kNullPointer, q.GetCoordinates(xo, &xl, nullptr, &yl));
  // x has been copied out although no call has succeeded so far; the output buffers are not
  // untouched after an error.
  EXPECT_EQ(0x80, xo[0]);
  EXPECT_EQ(kOk, q.GetCoordinates(xo, &xl, yo, &yl));
}

TEST(EcPointTest, ComparisonIgnoresTheFormAndRefusesOtherClassesWithoutThrowing) {
  Point163 a, b;
  a.x.w[1] = b.x.w[1] = 5;
  a.y.w[0] = b.y.w[0] = 9;
  // The form only records how the point was given, so points with equal coordinates are equal
  // whatever it says.
  a.form = 2;
  EXPECT_TRUE(a.IsEqual(b));
  b.y.w[0] = 8;
  EXPECT_FALSE(a.IsEqual(b));
  // The binary element's spare word takes no part.
  b.y.w[0] = 9;
  // The top word of the array lies above the 163 bits of the element; a comparison of whole arrays
  // would fail here.
  b.y.w[TBigPoly<163>::kWords - 1] = 1;
  EXPECT_TRUE(a.IsEqual(b));
  // One operand differs in field size only, the other in the kind of coordinate; both must give
  // false, not an exception.
  TAffineECPoint<167, TBigPoly<167>> other;
  Point256 prime;
  EXPECT_NO_THROW(EXPECT_FALSE(a.IsEqual(other)));
  EXPECT_NO_THROW(EXPECT_FALSE(prime.IsEqual(a)));
}

TEST(EcPointTest, ProjectivePoints) {
  // A new projective point is infinity with X = Y = 1, not all zeros like the affine one.
  TPrjECPoint<163, TBigPoly<163>> p;
  EXPECT_TRUE(p.IsInfinity());
  EXPECT_EQ(1u, p.X.w[0]);
  EXPECT_EQ(1u, p.Y.w[0]);
  // The affine point at infinity is not carried over: (0 : 0 : 1).
  TPrjECPoint<163, TBigPoly<163>> q{Point163()};
  // The conversion sets Z = 1 without looking at the coordinates, so code that may hold an affine
  // infinity must test for it before converting.
  EXPECT_FALSE(q.IsInfinity());
  EXPECT_EQ(1u, q.Z.w[0]);
}

TEST(EcPointTest, PrintDumpsBytesInStorageOrder) {
  TAffineECPoint<160, TBigNum<160>> p;
  std::ostringstream out;
  p.Print(out);
  std::string zeros;
  // 160 bits are 20 bytes, each printed as two digits and a comma.
  for (int i = 0; i < 20; ++i) zeros += "00,";
  EXPECT_EQ("\n{ " + zeros + " }, { " + zeros + " },\n", out.str());
  TAffineECPoint<571, TBigPoly<571>> big;
  // The low byte of word 0 is stored first, so AB must open the dump.
  big.x.w[0] = 0xAB;
  std::ostringstream text;
  big.Print(text);
  const std::string dump = text.str();
  // 72 bytes a coordinate, each followed by a comma, and two separators.
  EXPECT_EQ(2 * 72 + 2, std::count(dump.begin(), dump.end(), ','));
  EXPECT_EQ(0u, dump.find("\n{ AB,00,"));
}

}  // namespace
}  // namespace cryptolib::ec::test
