/*
 * Computes the expected results of the curve tests with OpenSSL. The constructor builds a group,
 * either from a curve NID or from parameters read out of a text file, and copies its constants
 * into word vectors. The point operations then turn word coordinates into an EC_POINT, let OpenSSL
 * compute, and convert back through PointOf. They share the object's group and its one BN_CTX,
 * which even const methods use as scratch, so an oracle must not be used from two threads at once.
 * Most failures surface as gtest failures, not as return values.
 */
#include "cryptolib/f2mcurves/oracle/binary_curve_oracle.h"

#include <gtest/gtest.h>
#include <openssl/err.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "tests/support/bn_hex.h"
#include "tests/support/vector_file.h"

namespace cryptolib::ec::test {
namespace {

// One DSTU 4145 curve from the standards file, by degree.
struct DstuRecord {
  // Exponents of the nonzero terms of the field polynomial. An empty list means the curve was not
  // found.
  std::vector<int> exponents;
  std::string a, b, n, gx, gy;
  uint32_t h = 0;
};

// A missing curve marks the test as failed but still returns, with an empty record.
DstuRecord ReadDstuCurve(int m) {
  const std::string name = "DSTU4145_CURVE_" + std::to_string(m);
  const auto curves = vytest::VectorFile("dstu4145-curves.txt").Texts();
  DstuRecord record;
  const auto curve = curves.find(name);
  if (curve != curves.end() && curve->second.count("poly_exponents") != 0) {
    const vytest::Block& c = curve->second;
    std::istringstream s(c.at("poly_exponents"));
    for (int e; s >> e;) record.exponents.push_back(e);
    record.a = c.at("A");
    record.b = c.at("B");
    record.n = c.at("n");
    record.gx = c.at("Gx");
    record.gy = c.at("Gy");
    // The cofactor is read as decimal, whereas the constructor reads the other numbers as
    // hexadecimal.
    record.h = static_cast<uint32_t>(std::stoul(c.at("h")));
  }
  EXPECT_FALSE(record.exponents.empty()) << "no [" << name << "] in dstu4145-curves.txt";
  return record;
}

Words BnWords(const BIGNUM* bn, int count) {
  Words w(count, 0);
  BnToWords(bn, w.data(), count);
  return w;
}

}  // namespace

// Given a null pointer, BN_hex2bn allocates the number, and the returned Bn owns it.
Bn HexBn(const std::string& hex) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, hex.c_str());
  return Bn(bn);
}

// Reading the words as one little-endian byte string relies on a little-endian host. The words {1,
// 2} give 2 * 2^32 + 1.
Bn WordsToBn(const uint32_t* words, int count) {
  return Bn(BN_lebin2bn(reinterpret_cast<const unsigned char*>(words), 4 * count, nullptr));
}

void BnToWords(const BIGNUM* bn, uint32_t* words, int count) {
  // The assertion leaves only this function. The caller goes on with its words unchanged, which in
  // BnWords are zeros.
  ASSERT_LE(BN_num_bytes(bn), 4 * count);
  BN_bn2lebinpad(bn, reinterpret_cast<unsigned char*>(words), 4 * count);
}

// (0, 0) is free to stand for infinity because at x = 0 the binary equation becomes y^2 = b, and b
// is nonzero on a nonsingular curve. A default-constructed point with empty vectors counts as
// infinity too.
bool CurvePoint::IsInfinity() const {
  const auto zero = [](uint32_t v) { return v == 0; };
  return std::all_of(x.begin(), x.end(), zero) && std::all_of(y.begin(), y.end(), zero);
}

void PrintTo(const CurvePoint& p, std::ostream* os) {
  if (p.IsInfinity()) {
    *os << "(infinity)";
    return;
  }
  Bn x = WordsToBn(p.x.data(), static_cast<int>(p.x.size())), y = WordsToBn(p.y.data(), static_cast<int>(p.y.size()));
  *os << "(" << vytest::BnHex(x.get()) << ", " << vytest::BnHex(y.get()) << ")";
}

BinaryCurveOracle::BinaryCurveOracle(int degree, int nid, int elementWordCount, int scalarWordCount)
    : m(degree), elementWords(elementWordCount), scalarWords(scalarWordCount) {
  Bn p(BN_new()), bnA(BN_new()), bnB(BN_new());
  if (nid == 0) {
    const DstuRecord r = ReadDstuCurve(m);
    // Each exponent e becomes bit e, so exponents 4, 1 and 0 would give 19.
    for (int e : r.exponents) BN_set_bit(p.get(), e);
    bnA = HexBn(r.a);
    bnB = HexBn(r.b);
    group.reset(EC_GROUP_new_curve_GF2m(p.get(), bnA.get(), bnB.get(), ctx.get()));
    OsslPoint gen(EC_POINT_new(group.get()));
    Bn gx = HexBn(r.gx), gy = HexBn(r.gy), bnN = HexBn(r.n), bnH(BN_new());
    BN_set_word(bnH.get(), r.h);
    EC_POINT_set_affine_coordinates(group.get(), gen.get(), gx.get(), gy.get(), ctx.get());
    // The group copies the generator, order and cofactor, so the locals may be freed afterwards.
    EC_GROUP_set_generator(group.get(), gen.get(), bnN.get(), bnH.get());
  } else {
    group.reset(EC_GROUP_new_by_curve_name(nid));
    EC_GROUP_get_curve(group.get(), p.get(), bnA.get(), bnB.get(), ctx.get());
  }
  // get0 returns a pointer the group still owns, hence the copies.
  order.reset(BN_dup(EC_GROUP_get0_order(group.get())));
  cofactor.reset(BN_dup(EC_GROUP_get0_cofactor(group.get())));
  h = static_cast<uint32_t>(BN_get_word(cofactor.get()));
  // Meaningful only for a coefficient that fits one word; aWords holds the full value.
  a = static_cast<uint32_t>(BN_get_word(bnA.get()));
  polynomial = BnWords(p.get(), elementWords);
  aWords = BnWords(bnA.get(), elementWords);
  bWords = BnWords(bnB.get(), elementWords);
  orderWords = BnWords(order.get(), scalarWords);
  // Comes last because PointOf needs the group and the element word count.
  generator = PointOf(EC_GROUP_get0_generator(group.get()));
}

CurvePoint BinaryCurveOracle::PointOf(const EC_POINT* p) const {
  CurvePoint r{Words(elementWords, 0), Words(elementWords, 0)};
  // Infinity has no affine coordinates to ask for, so the zero words are returned directly.
  if (EC_POINT_is_at_infinity(group.get(), p)) return r;
  Bn x(BN_new()), y(BN_new());
  EC_POINT_get_affine_coordinates(group.get(), p, x.get(), y.get(), ctx.get());
  BnToWords(x.get(), r.x.data(), elementWords);
  BnToWords(y.get(), r.y.data(), elementWords);
  return r;
}

// Returns null when OpenSSL refuses the coordinates. Mul, Add and Negate turn that into a test
// failure, OnCurve into false.
OsslPoint BinaryCurveOracle::OsslPointOf(const CurvePoint& p) const {
  OsslPoint r(EC_POINT_new(group.get()));
  if (p.IsInfinity()) {
    EC_POINT_set_to_infinity(group.get(), r.get());
  } else {
    Bn x = WordsToBn(p.x.data(), static_cast<int>(p.x.size()));
    Bn y = WordsToBn(p.y.data(), static_cast<int>(p.y.size()));
    if (EC_POINT_set_affine_coordinates(group.get(), r.get(), x.get(), y.get(), ctx.get()) != 1) r.reset();
  }
  return r;
}

CurvePoint BinaryCurveOracle::Mul(const Words& k, const CurvePoint& p) const {
  OsslPoint q = OsslPointOf(p), r(EC_POINT_new(group.get()));
  Bn bk = WordsToBn(k.data(), static_cast<int>(k.size()));
  // The null argument is the generator's scalar, so the result is k times p alone.
  EXPECT_TRUE(q && EC_POINT_mul(group.get(), r.get(), nullptr, q.get(), bk.get(), ctx.get()) == 1);
  return PointOf(r.get());
}

CurvePoint BinaryCurveOracle::Add(const CurvePoint& p, const CurvePoint& q) const {
  OsslPoint a1 = OsslPointOf(p), a2 = OsslPointOf(q), r(EC_POINT_new(group.get()));
  EXPECT_TRUE(a1 && a2 && EC_POINT_add(group.get(), r.get(), a1.get(), a2.get(), ctx.get()) == 1);
  return PointOf(r.get());
}

CurvePoint BinaryCurveOracle::Negate(const CurvePoint& p) const {
  OsslPoint q = OsslPointOf(p);
  EXPECT_TRUE(q && EC_POINT_invert(group.get(), q.get(), ctx.get()) == 1);
  // After a failure the input is handed back so that the test can continue without a null point.
  return q ? PointOf(q.get()) : p;
}

bool BinaryCurveOracle::OnCurve(const CurvePoint& p) const {
  OsslPoint q = OsslPointOf(p);
  return q && EC_POINT_is_on_curve(group.get(), q.get(), ctx.get()) == 1;
}

bool BinaryCurveOracle::FromX(const BIGNUM* x, int bit, CurvePoint* p) const {
  OsslPoint q(EC_POINT_new(group.get()));
  // Many x belong to no point, so a failure here is normal. The mark drops its errors from
  // OpenSSL's queue and keeps the older ones.
  ERR_set_mark();
  const bool found = EC_POINT_set_compressed_coordinates(group.get(), q.get(), x, bit, ctx.get()) == 1;
  ERR_pop_to_mark();
  if (found) *p = PointOf(q.get());
  return found;
}

CurvePoint BinaryCurveOracle::SmallOrderPoint(uint32_t smallOrder) const {
  for (int draw = 0; draw < 200; ++draw) {
    Bn x(BN_new());
    CurvePoint p;
    BN_rand(x.get(), m, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
    if (!FromX(x.get(), 0, &p)) continue;
    // Multiplying by n removes the part of order n and leaves a point whose order divides the
    // cofactor.
    const CurvePoint t = Mul(orderWords, p);
    if (t.IsInfinity()) continue;
    // For order 4 this asks for 4T = infinity and 2T not, which rules out order 2. Halving is a
    // sufficient test only for powers of two.
    if (Mul(WordScalar(smallOrder), t).IsInfinity() && !Mul(WordScalar(smallOrder / 2), t).IsInfinity()) return t;
  }
  ADD_FAILURE() << "no point of order " << smallOrder;
  return generator;
}

Words BinaryCurveOracle::RandomScalarWords() const {
  Bn k(BN_new());
  // The range is 0 to n - 1, so zero is possible.
  BN_rand_range(k.get(), order.get());
  return BnWords(k.get(), scalarWords);
}

Words BinaryCurveOracle::WordScalar(uint32_t v) const {
  Words s(scalarWords, 0);
  s[0] = v;
  return s;
}

// The sum is not reduced, so n + 1 really exceeds the order. The sign is split off because
// OpenSSL's word functions take unsigned values.
Words BinaryCurveOracle::OrderPlusWords(int delta) const {
  Bn k(BN_dup(order.get()));
  if (delta >= 0) {
    BN_add_word(k.get(), static_cast<BN_ULONG>(delta));
  } else {
    BN_sub_word(k.get(), static_cast<BN_ULONG>(-delta));
  }
  return BnWords(k.get(), scalarWords);
}

}  // namespace cryptolib::ec::test
