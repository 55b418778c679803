// Public-point import and validation on the DSTU 4145 curves, against
// OpenSSL's binary-curve arithmetic: the points of small order (2 and 4, from
// the cofactor part of the curve), off-curve points, the point at infinity,
// coordinates outside the field, and the decompression of imported x values.
#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/dstu4145/dstu4145_instances.h"
#include "cryptolib/ec/public_point_validation.h"
#include "tests/cryptolib/f2mcurves/oracle/binary_curve_oracle.h"

namespace cryptolib::ec::test {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes WordBytes(const Words& w) {
  Bytes out(4 * w.size());
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return out;
}

Bytes Concat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One curve of the library, reached through non-template calls.
struct CurveUnderTest {
  int m = 0;
  int elementWords = 0, scalarWords = 0;
  // ValidatePublicPoint of the point whose coordinates are these bytes.
  std::function<int32_t(const Bytes&, const Bytes&)> validate;
  // ImportPublicPoint of an encoded point; the decoded point on success.
  std::function<int32_t(const Bytes&, uint8_t, CurvePoint*)> import;
};

template <int m>
CurveUnderTest MakeCurve() {
  using Affine = TAffineECPoint<m, TBigPoly<m>>;
  std::shared_ptr<TDSTU4145SystemParamsBase<m>> params;
  EXPECT_EQ(kOk, CreateStandardDstu4145Params<m>(0, 0, params));
  CurveUnderTest c;
  c.m = m;
  c.elementWords = TBigPoly<m>::kWords;
  c.scalarWords = TBigNum<m>::kWords;
  c.validate = [params](const Bytes& x, const Bytes& y) {
    Affine q;
    EXPECT_EQ(kOk, q.SetCoordinates(x.data(), static_cast<uint32_t>(x.size()), y.data(),
                                    static_cast<uint32_t>(y.size())));
    return ValidatePublicPoint(q, *params->GetCurve(), *params->GetOrder());
  };
  c.import = [params](const Bytes& data, uint8_t tagged, CurvePoint* out) {
    Affine q;
    const int32_t status = ImportPublicPoint(data.data(), static_cast<uint32_t>(data.size()), tagged,
                                             *params->GetCurve(), *params->GetOrder(), q);
    out->x.assign(q.x.w, q.x.w + TBigPoly<m>::kWords);
    out->y.assign(q.y.w, q.y.w + TBigPoly<m>::kWords);
    return status;
  };
  return c;
}

std::vector<CurveUnderTest> Curves() {
  return {MakeCurve<163>(), MakeCurve<173>(), MakeCurve<257>(), MakeCurve<431>()};
}

// The verdict OpenSSL gives: off the curve, at infinity, outside the
// subgroup of order n, or valid.
int32_t OracleVerdict(const BinaryCurveOracle& o, const CurvePoint& p) {
  // Our (0, 0) stands for the point at infinity but is tested as a point:
  // it satisfies y^2 + xy = x^3 + Ax^2 + B only when B = 0.
  if (p.IsInfinity()) return o.bWords == p.x ? kPublicKeyRejected : kPointRejected;
  if (!o.OnCurve(p)) return kPointRejected;
  return o.Mul(o.orderWords, p).IsInfinity() ? kOk : kPublicKeyRejected;
}

TEST(PublicPointValidationTest, SmallOrderOffCurveAndInfinityAreRefused) {
  for (const CurveUnderTest& c : Curves()) {
    SCOPED_TRACE("m = " + std::to_string(c.m));
    BinaryCurveOracle o(c.m, 0, c.elementWords, c.scalarWords);
    const CurvePoint g = o.generator;
    CurvePoint yChanged = g;
    yChanged.y[0] ^= 1;
    const CurvePoint infinity{Words(c.elementWords, 0), Words(c.elementWords, 0)};
    const CurvePoint order2 = o.SmallOrderPoint(2);
    struct Case {
      std::string name;
      CurvePoint point;
      int32_t expected;
    };
    std::vector<Case> cases = {
        {"base point", g, kOk},
        {"2G", o.Mul(o.WordScalar(2), g), kOk},
        {"-G", o.Negate(g), kOk},
        {"y changed", yChanged, kPointRejected},
        {"infinity as (0, 0)", infinity, kPointRejected},
        {"order 2", order2, kPublicKeyRejected},
        {"order 2n", o.Add(g, order2), kPublicKeyRejected},
    };
    if (o.h == 4) {
      const CurvePoint order4 = o.SmallOrderPoint(4);
      cases.push_back({"order 4", order4, kPublicKeyRejected});
      cases.push_back({"order 4n", o.Add(g, order4), kPublicKeyRejected});
    }
    for (const Case& k : cases) {
      SCOPED_TRACE(k.name);
      EXPECT_EQ(k.expected, OracleVerdict(o, k.point));
      EXPECT_EQ(k.expected, c.validate(WordBytes(k.point.x), WordBytes(k.point.y)));
    }
  }
}

TEST(PublicPointValidationTest, CoordinatesOutsideTheFieldAreRefused) {
  for (const CurveUnderTest& c : Curves()) {
    SCOPED_TRACE("m = " + std::to_string(c.m));
    BinaryCurveOracle o(c.m, 0, c.elementWords, c.scalarWords);
    const Bytes x = WordBytes(o.generator.x), y = WordBytes(o.generator.y);
    // Bit m of x: the same value modulo f would be another element.
    Bytes xHigh = x;
    xHigh[c.m / 8] ^= static_cast<uint8_t>(1u << (c.m % 8));
    EXPECT_EQ(kPointRejected, c.validate(xHigh, y));
    Bytes yHigh = y;
    yHigh[c.m / 8 + 1] ^= 0x80;
    EXPECT_EQ(kPointRejected, c.validate(x, yHigh));
    // Long coordinates (both halves of the input) whose last byte is not
    // zero: beyond the words the arithmetic reads.
    const size_t longest = (2 * c.m + 7) / 8;
    Bytes xLong = x, yLong = y;
    xLong.resize(longest, 0);
    yLong.resize(longest, 0);
    CurvePoint decoded;
    xLong.back() = 1;
    EXPECT_EQ(kPointRejected, c.import(Concat(xLong, yLong), 0, &decoded));
    xLong.back() = 0;
    yLong.back() = 0x80;
    EXPECT_EQ(kPointRejected, c.import(Concat(xLong, yLong), 0, &decoded));
    yLong.back() = 0;
    EXPECT_EQ(kOk, c.import(Concat(xLong, yLong), 0, &decoded));
    EXPECT_EQ(o.generator, decoded);
  }
}

TEST(PublicPointValidationTest, ImportDecompressesAndValidates) {
  for (const CurveUnderTest& c : Curves()) {
    SCOPED_TRACE("m = " + std::to_string(c.m));
    BinaryCurveOracle o(c.m, 0, c.elementWords, c.scalarWords);
    const size_t L = (c.m + 7) / 8;
    // OpenSSL's compressed octets of 5G: prefix (2 + bit of y/x), x big-endian.
    const CurvePoint p = o.Mul(o.WordScalar(5), o.generator);
    OsslPoint op = o.OsslPointOf(p);
    Bytes octets(L + 1);
    ASSERT_EQ(L + 1, EC_POINT_point2oct(o.group.get(), op.get(), POINT_CONVERSION_COMPRESSED, octets.data(),
                                        octets.size(), o.ctx.get()));
    Bytes ours(L + 1);
    ours[0] = octets[0];
    std::reverse_copy(octets.begin() + 1, octets.end(), ours.begin() + 1);
    CurvePoint decoded;
    EXPECT_EQ(kOk, c.import(ours, 1, &decoded));
    EXPECT_EQ(p, decoded);
    // The other prefix gives -5G, also valid.
    ours[0] ^= 1;
    EXPECT_EQ(kOk, c.import(ours, 1, &decoded));
    EXPECT_EQ(o.Negate(p), decoded);
    // An x that no point has.
    Bn x(BN_new());
    do {
      BN_rand(x.get(), c.m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    } while (o.FromX(x.get(), 0, &decoded));
    Bytes noPoint(L + 1, 0);
    noPoint[0] = 2;
    Bytes be(L);
    BN_bn2binpad(x.get(), be.data(), static_cast<int>(L));
    std::reverse_copy(be.begin(), be.end(), noPoint.begin() + 1);
    EXPECT_EQ(kPointRejected, c.import(noPoint, 1, &decoded));
    // Uncompressed x y of the order-2 point: decoded, then refused.
    const CurvePoint order2 = o.SmallOrderPoint(2);
    Bytes raw = WordBytes(order2.x);
    raw.resize(L);
    Bytes ry = WordBytes(order2.y);
    raw.insert(raw.end(), ry.begin(), ry.begin() + L);
    EXPECT_EQ(kPublicKeyRejected, c.import(raw, 0, &decoded));
  }
}

}  // namespace
}  // namespace cryptolib::ec::test
