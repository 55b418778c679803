// The built-in field polynomials against published curve data: the ten DSTU
// 4145 curves of the standards file and OpenSSL's FIPS 186-3 binary curves.
// Each base point must satisfy y^2 + xy = x^3 + Ax^2 + B in the built-in field
// and in the field over the same polynomial given at run time.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cryptolib/f2m/field_cases.h"
#include "tests/support/vector_file.h"

namespace cryptolib::f2m::test {
namespace {

using Block = std::map<std::string, std::string>;

// BN_hex2bn allocates the number because b starts null, and returns 0 when nothing parses. The
// BnPtr takes ownership, so the number is freed after FromBn has read it. EXPECT is used because
// ASSERT cannot return from a function with a result.
template <int m>
TBigPoly<m> FromHex(const std::string& hex) {
  BIGNUM* b = nullptr;
  EXPECT_GT(BN_hex2bn(&b, hex.c_str()), 0) << hex;
  BnPtr owned(b);
  return FromBn<m>(b);
}

// y^2 + xy = x^3 + Ax^2 + B.
template <int m>
bool OnCurve(const IField<m, TBigPoly<m>>& F, const TBigPoly<m>& a, const TBigPoly<m>& b, const TBigPoly<m>& x,
             const TBigPoly<m>& y) {
  // Both sides are built without any division, so x = 0 needs no special case. AddInPlace adds its
  // first argument into its second, and x2 is kept because both x^3 and Ax^2 need it.
  TBigPoly<m> lhs, t, rhs, x2;
  F.Sqr(y, lhs);
  F.Mul(x, y, t);
  F.AddInPlace(t, lhs);
  F.Sqr(x, x2);
  F.Mul(x2, x, rhs);
  F.Mul(x2, a, t);
  F.AddInPlace(t, rhs);
  F.AddInPlace(b, rhs);
  return SameElement(lhs, rhs);
}

// The published polynomial is compared word for word with the built-in one first, so a mismatch is
// reported as such and not as a point off the curve.
template <int m, int k>
void CheckCurve(const std::vector<uint32_t>& f, const TBigPoly<m>& a, const TBigPoly<m>& b, const TBigPoly<m>& x,
                const TBigPoly<m>& y) {
  const auto& standard = TPolynomialReducer<m, k>::StandardWords();
  for (int i = 0; i < TBigPoly<m>::kWords; ++i) ASSERT_EQ(f[i], standard[i]) << "m = " << m << ", word " << i;
  std::shared_ptr<IField<m, TBigPoly<m>>> builtIn, runtime;
  ASSERT_EQ(kOk, (CreateF2mField<m, k>(f.data(), builtIn)));
  ASSERT_EQ(kOk, (CreateF2mField<m, kRuntimePolynomial>(f.data(), runtime)));
  EXPECT_TRUE(OnCurve<m>(*builtIn, a, b, x, y)) << "m = " << m << ", kind " << k;
  EXPECT_TRUE(OnCurve<m>(*runtime, a, b, x, y)) << "m = " << m << ", run time";
  TBigPoly<m> other = y;
  // Adding 1 to y changes the left side by x + 1, since (y + 1)^2 + x(y + 1) = y^2 + xy + x + 1.
  // The point therefore leaves the curve unless x = 1, which shows that OnCurve can fail.
  other[0] ^= 1;
  EXPECT_FALSE(OnCurve<m>(*builtIn, a, b, x, other));
}

template <int m>
void CheckDstuCurve(const Block& block) {
  std::vector<uint32_t> f(TBigPoly<m>::kWords, 0);
  std::istringstream exponents(block.at("poly_exponents"));
  // Exponent 163 sets bit 3 of word 5. The order of the exponents in the text does not matter.
  for (int e; exponents >> e;) f[e / 32] |= 1u << (e % 32);
  CheckCurve<m, kDstuPolynomial>(f, FromHex<m>(block.at("A")), FromHex<m>(block.at("B")),
                                 FromHex<m>(block.at("Gx")), FromHex<m>(block.at("Gy")));
}

TEST(F2mStandardCurves, DstuPolynomialsAndBasePoints) {
  const vytest::VectorFile file("dstu4145-curves.txt");
  ASSERT_EQ(10u, file.Names().size());
  for (const std::string& name : file.Names()) {
    const Block& block = file.Texts().at(name);
    // The degree is a template argument, so the value read from the file has to select an
    // instantiation; an unlisted degree fails rather than being skipped.
    switch (std::stoi(block.at("m"))) {
      case 163: CheckDstuCurve<163>(block); break;
      case 167: CheckDstuCurve<167>(block); break;
      case 173: CheckDstuCurve<173>(block); break;
      case 179: CheckDstuCurve<179>(block); break;
      case 191: CheckDstuCurve<191>(block); break;
      case 233: CheckDstuCurve<233>(block); break;
      case 257: CheckDstuCurve<257>(block); break;
      case 307: CheckDstuCurve<307>(block); break;
      case 367: CheckDstuCurve<367>(block); break;
      case 431: CheckDstuCurve<431>(block); break;
      default: ADD_FAILURE() << "unexpected degree " << block.at("m");
    }
  }
}

template <int m>
void CheckFipsCurve(int nid) {
  BnCtxPtr ctx(BN_CTX_new());
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  ASSERT_NE(nullptr, group);
  BnPtr p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new());
  // For a binary curve p receives the field polynomial, with bit i standing for x^i, so its words
  // serve directly as f.
  ASSERT_EQ(1, EC_GROUP_get_curve(group, p.get(), a.get(), b.get(), ctx.get()));
  ASSERT_EQ(1, EC_POINT_get_affine_coordinates(group, EC_GROUP_get0_generator(group), x.get(), y.get(), ctx.get()));
  // The generator belongs to the group, so its coordinates must be copied out before this call.
  EC_GROUP_free(group);
  std::vector<uint32_t> f(TBigPoly<m>::kWords);
  ASSERT_TRUE(WordsFromBn(p.get(), f.data(), TBigPoly<m>::kWords));
  CheckCurve<m, kFipsPolynomial>(f, FromBn<m>(a.get()), FromBn<m>(b.get()), FromBn<m>(x.get()),
                                 FromBn<m>(y.get()));
}

// The two curves of each degree share one field polynomial but differ in their coefficients and
// base point, so each field is checked with two independent sets of data.
TEST(F2mStandardCurves, FipsPolynomialsAndBasePoints) {
  CheckFipsCurve<163>(NID_sect163r2);  // B-163
  CheckFipsCurve<163>(NID_sect163k1);  // K-163
  CheckFipsCurve<233>(NID_sect233r1);
  CheckFipsCurve<233>(NID_sect233k1);
  CheckFipsCurve<283>(NID_sect283r1);
  CheckFipsCurve<283>(NID_sect283k1);
  CheckFipsCurve<409>(NID_sect409r1);
  CheckFipsCurve<409>(NID_sect409k1);
  CheckFipsCurve<571>(NID_sect571r1);
  CheckFipsCurve<571>(NID_sect571k1);
}

}  // namespace
}  // namespace cryptolib::f2m::test
