// The limb fields of the RFC 7748 / RFC 8032 primes against OpenSSL's BN
// arithmetic: every operation on random operands and on the edge values 0,
// 1, p - 1, p, p + 1 and the largest encodable value, each result encoded
// canonically and compared byte for byte.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cryptolib/rings/field25519.h"
#include "cryptolib/rings/field448.h"
#include "cryptolib/rfc7748/x25519_instances.h"
#include "tests/support/test_seed.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One field: its size, prime, and the operations on encoded operands.
struct LimbField {
  const char* name;
  size_t bytes;
  const char* primeHex;
  std::function<Bytes(const Bytes&, const Bytes&)> add, sub, mul;
  std::function<Bytes(const Bytes&)> sqr, neg, invert, roundTrip;
  std::function<Bytes(const Bytes&, uint32_t)> mulSmall;
};

// The operations of one field on encoded operands; the arithmetic is found
// with its element type.
template <class Fe, Fe (*From)(const uint8_t*), void (*To)(uint8_t*, const Fe&)>
LimbField MakeField(const char* name, size_t bytes, const char* primeHex) {
  auto in = [](const Bytes& b) { return From(b.data()); };
  auto out = [bytes](const Fe& a) {
    Bytes r(bytes);
    To(r.data(), a);
    return r;
  };
  LimbField f{name, bytes, primeHex, {}, {}, {}, {}, {}, {}, {}, {}};
  f.add = [=](const Bytes& a, const Bytes& b) { return out(Add(in(a), in(b))); };
  f.sub = [=](const Bytes& a, const Bytes& b) { return out(Sub(in(a), in(b))); };
  f.mul = [=](const Bytes& a, const Bytes& b) { return out(Mul(in(a), in(b))); };
  f.sqr = [=](const Bytes& a) { return out(Sqr(in(a))); };
  f.neg = [=](const Bytes& a) { return out(Neg(in(a))); };
  f.invert = [=](const Bytes& a) { return out(Invert(in(a))); };
  f.roundTrip = [=](const Bytes& a) { return out(in(a)); };
  f.mulSmall = [=](const Bytes& a, uint32_t k) { return out(MulSmall(in(a), k)); };
  return f;
}

LimbField Field25519() {
  using namespace cryptolib::f25519;
  return MakeField<Fe, FromBytes, ToBytes>("2^255-19", 32,
                                           "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed");
}

LimbField Field448() {
  using namespace cryptolib::f448;
  return MakeField<Fe, FromBytes, ToBytes>(
      "2^448-2^224-1", 56,
      "fffffffffffffffffffffffffffffffffffffffffffffffffffffffeffffffffffffffffffffffffffffffffffffffffffffffffffffffff");
}

struct Bn {
  BIGNUM* v = BN_new();
  Bn() = default;
  explicit Bn(const Bytes& le) { BN_lebin2bn(le.data(), static_cast<int>(le.size()), v); }
  ~Bn() { BN_free(v); }
  Bn(const Bn&) = delete;
  Bn& operator=(const Bn&) = delete;
};

Bytes ToLe(const BIGNUM* v, size_t bytes) {
  Bytes r(bytes);
  BN_bn2lebinpad(v, r.data(), static_cast<int>(bytes));
  return r;
}

class LimbFieldTest : public ::testing::TestWithParam<LimbField (*)()> {
 protected:
  void SetUp() override {
    field_ = GetParam()();
    BN_hex2bn(&p_.v, field_.primeHex);
  }

  // The edge values and random ones, all below 2^(8 bytes) and accepted by
  // the field's decoder.
  std::vector<Bytes> Operands() {
    std::vector<Bytes> values;
    Bn x;
    for (int delta : {-1, 0, 1}) {
      BN_copy(x.v, p_.v);
      if (delta < 0) BN_sub_word(x.v, 1);
      if (delta > 0) BN_add_word(x.v, 1);
      values.push_back(ToLe(x.v, field_.bytes));
    }
    Bytes top(field_.bytes, 0xFF);
    if (field_.bytes == 32) top.back() = 0x7F;  // bit 255 is not a value bit
    values.push_back(top);
    values.push_back(Bytes(field_.bytes, 0));
    Bytes one(field_.bytes, 0);
    one[0] = 1;
    values.push_back(one);
    for (int i = 0; i < 24; ++i) {
      Bytes r(field_.bytes);
      for (auto& b : r) b = static_cast<uint8_t>(vytest::NextRandom());
      if (field_.bytes == 32) r.back() &= 0x7F;
      values.push_back(r);
    }
    return values;
  }

  Bytes Reduce(const BIGNUM* v) {
    Bn r;
    BN_nnmod(r.v, v, p_.v, ctx_);
    return ToLe(r.v, field_.bytes);
  }

  LimbField field_;
  Bn p_;
  BN_CTX* ctx_ = BN_CTX_new();
  ~LimbFieldTest() override { BN_CTX_free(ctx_); }
};

TEST_P(LimbFieldTest, MatchesOpensslBn) {
  const auto values = Operands();
  for (size_t i = 0; i < values.size(); ++i) {
    const Bn a(values[i]);
    SCOPED_TRACE(std::string(field_.name) + " operand " + std::to_string(i));
    EXPECT_EQ(field_.roundTrip(values[i]), Reduce(a.v));
    Bn r;
    BN_mod_sqr(r.v, a.v, p_.v, ctx_);
    EXPECT_EQ(field_.sqr(values[i]), Reduce(r.v));
    BN_sub(r.v, p_.v, a.v);
    EXPECT_EQ(field_.neg(values[i]), Reduce(r.v));
    BN_copy(r.v, a.v);
    BN_mul_word(r.v, 121665);
    EXPECT_EQ(field_.mulSmall(values[i], 121665), Reduce(r.v));
    Bytes inverse(field_.bytes, 0);  // 0 for 0
    if (BN_mod_inverse(r.v, a.v, p_.v, ctx_) != nullptr) inverse = ToLe(r.v, field_.bytes);
    EXPECT_EQ(field_.invert(values[i]), inverse);
    for (size_t j = 0; j < values.size(); j += 1 + i % 3) {
      const Bn b(values[j]);
      SCOPED_TRACE("with operand " + std::to_string(j));
      BN_add(r.v, a.v, b.v);
      EXPECT_EQ(field_.add(values[i], values[j]), Reduce(r.v));
      BN_sub(r.v, a.v, b.v);
      EXPECT_EQ(field_.sub(values[i], values[j]), Reduce(r.v));
      BN_mul(r.v, a.v, b.v, ctx_);
      EXPECT_EQ(field_.mul(values[i], values[j]), Reduce(r.v));
    }
  }
}

// Long chains keep the limbs in range: a running product of sums and
// differences, checked at the end.
TEST_P(LimbFieldTest, ChainedOperationsStayExact) {
  const auto values = Operands();
  Bytes acc = values[0];
  Bn expected(values[0]);
  for (int round = 0; round < 64; ++round) {
    const Bytes& b = values[round % values.size()];
    const Bn bn(b);
    Bytes s = field_.add(acc, b), d = field_.sub(acc, b);
    acc = field_.mul(s, d);
    Bn sum, diff;
    BN_mod_add(sum.v, expected.v, bn.v, p_.v, ctx_);
    BN_mod_sub(diff.v, expected.v, bn.v, p_.v, ctx_);
    BN_mod_mul(expected.v, sum.v, diff.v, p_.v, ctx_);
  }
  EXPECT_EQ(acc, ToLe(expected.v, field_.bytes));
}

// The curve's square root (v of a u) is the root the generic prime field's
// square root gives, so decoded points keep their v.
template <int N, uint32_t C>
void CheckDecompress(uint32_t a) {
  using namespace cryptolib;
  using Params = VY_RFC7748_PARAMS_CLASS(N, C);
  using Num = TBigNum<N>;
  constexpr int kValueWords = Num::kValueWords;
  Params params(N == 255 ? 0 : 1, 0, 0);
  ASSERT_TRUE(params.IsUsable());
  const auto& curve = *params.GetCurve();
  const auto& field = *params.GetField();
  int decoded = 0;
  for (int i = 0; i < 40; ++i) {
    Num u{};
    for (int w = 0; w < kValueWords; ++w) u.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    if (N == 255) u.w[7] &= 0x7FFFFFFFu;
    if (i < 3) {
      std::memset(u.w, 0, sizeof u.w);
      u.w[0] = static_cast<uint32_t>(i);  // 0, 1 and 2
    }
    if (Num::Compare(u.w, field.GetModulus()->w) >= 0) continue;
    Num f, t, root;
    field.AddWord(u, a, t);
    field.Mul(t, u, t);
    field.AddWord(t, 1, t);
    field.Mul(t, u, f);
    const bool square = field.Sqrt(f, root);
    TAffineMCFpPoint<N, Num> point;
    ASSERT_EQ(curve.Decompress(u, point), square ? 0 : kPointRejected) << N << " " << i;
    if (!square) continue;
    ++decoded;
    EXPECT_EQ(std::memcmp(point.y.w, root.w, 4 * kValueWords), 0) << N << " " << i;
    EXPECT_EQ(curve.IsOnCurve(point), 0) << N << " " << i;
  }
  EXPECT_GT(decoded, 5) << N;
}

TEST(LimbCurves, DecompressKeepsTheFieldsRoot) {
  CheckDecompress<255, 19>(486662);
  CheckDecompress<448, 0>(156326);
}

// Key generation's k G through edwards25519's table and the birational map
// gives the generic curve's (u, v) for clamped scalars.
TEST(LimbCurves, BaseMultiplesThroughTheEdwardsTable) {
  using namespace cryptolib;
  using Params = VY_RFC7748_PARAMS_CLASS(255, 19);
  Params params(0, 0, 0);
  ASSERT_TRUE(params.IsUsable());
  const auto& g = *params.GetBasePoint();
  ASSERT_TRUE(x25519_fast::IsBasePoint(g.x.w, g.y.w));
  for (int i = 0; i < 8; ++i) {
    TBigNum<255> k{};
    for (int w = 0; w < 8; ++w) k.w[w] = static_cast<uint32_t>(vytest::NextRandom());
    if (i == 0) std::memset(k.w, 0, 32);  // the smallest and largest clamped values
    if (i == 1) std::memset(k.w, 0xFF, 32);
    k.w[0] &= ~7u;
    k.w[7] = (k.w[7] & 0x7FFFFFFFu) | 0x40000000u;
    TAffineMCFpPoint<255, TBigNum<255>> expected;
    params.GetCurve()->MultiplyPublic(g, k, expected);
    TBigNum<255> u{}, v{};
    x25519_fast::MultiplyBase(k.w, u.w, v.w);
    EXPECT_EQ(std::memcmp(u.w, expected.x.w, 32), 0) << i;
    EXPECT_EQ(std::memcmp(v.w, expected.y.w, 32), 0) << i;
  }
}

// The curve25519 ladder's operands between two products: uncarried sums and
// differences (limbs up to 2^53), which no carried operation leaves, go
// into Mul, Sqr and MulSmall. Each result's value, read from its limbs as
// they stand, is checked against BN, and its limbs against the bounds the
// ladder counts on.
namespace loose25519 {

using cryptolib::f25519::Fe;
constexpr uint64_t kBit51 = uint64_t{1} << 51, kBit52 = kBit51 << 1, kBit53 = kBit52 << 1;
constexpr const char* kPrimeHex = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";

// The value of the limbs mod p, 32 little-endian bytes.
Bytes ValueOf(const Fe& a, BN_CTX* ctx) {
  Bn sum, limb, p;
  BN_hex2bn(&p.v, kPrimeHex);
  BN_zero(sum.v);
  for (int i = 4; i >= 0; --i) {
    BN_lshift(sum.v, sum.v, 51);
    BN_set_word(limb.v, a.v[i]);
    BN_add(sum.v, sum.v, limb.v);
  }
  BN_nnmod(sum.v, sum.v, p.v, ctx);
  return ToLe(sum.v, 32);
}

// (ValueOf(a) op ValueOf(b)) mod p, op one of BN_mod_add, _sub and _mul.
template <class Op>
Bytes Expected(const Fe& a, const Fe& b, Op op, BN_CTX* ctx) {
  const Bn x(ValueOf(a, ctx)), y(ValueOf(b, ctx));
  Bn r, p;
  BN_hex2bn(&p.v, kPrimeHex);
  op(r.v, x.v, y.v, p.v, ctx);
  return ToLe(r.v, 32);
}

Fe Limbs(uint64_t l0, uint64_t l1, uint64_t l2, uint64_t l3, uint64_t l4) { return Fe{{l0, l1, l2, l3, l4}}; }

// Edge limbs below `bound` (a power of two from 2^52 up), then random ones.
std::vector<Fe> Operands(uint64_t bound) {
  const uint64_t top = bound - 1;
  std::vector<Fe> values = {
      Limbs(0, 0, 0, 0, 0),
      Limbs(top, top, top, top, top),                                          // every limb at the bound
      Limbs(top, 0, top, 0, top),
      Limbs(kBit51 - 19, kBit51 - 1, kBit51 - 1, kBit51 - 1, kBit51 - 1),      // p
      Limbs(kBit51 - 20, kBit51 - 1, kBit51 - 1, kBit51 - 1, kBit51 - 1),      // p - 1
      Limbs(kBit51 - 1, kBit51 - 1, kBit51 - 1, kBit51 - 1, kBit51 - 1),       // 2^255 - 1
      Limbs(kBit52 - 38, kBit52 - 2, kBit52 - 2, kBit52 - 2, kBit52 - 2),      // 2p
      Limbs(kBit51 - 1, kBit51 + 4095, kBit51 - 1, kBit51 - 1, kBit51 + 4095), // a product's largest limbs
  };
  for (int i = 0; i < 16; ++i) {
    Fe r;
    for (auto& limb : r.v) limb = vytest::NextRandom() & top;
    values.push_back(r);
  }
  return values;
}

// Limbs 1 and 4 of a product below 2^51 + 2^12, the others below 2^51.
bool WithinProductBounds(const Fe& a) {
  return a.v[0] < kBit51 && a.v[2] < kBit51 && a.v[3] < kBit51 && a.v[1] < kBit51 + 4096 && a.v[4] < kBit51 + 4096;
}

bool Below(const Fe& a, uint64_t bound) {
  for (uint64_t limb : a.v)
    if (limb >= bound) return false;
  return true;
}

TEST(UncarriedLimbs25519, ProductsOfLimbsUpTo2To53) {
  using namespace cryptolib::f25519;
  BN_CTX* ctx = BN_CTX_new();
  const auto values = Operands(kBit53);
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("operand " + std::to_string(i));
    const Fe& a = values[i];
    const Fe square = Sqr(a);
    EXPECT_EQ(ValueOf(square, ctx), Expected(a, a, BN_mod_mul, ctx));
    EXPECT_TRUE(WithinProductBounds(square));
    for (uint32_t k : {121665u, 973324u, 0xFFFFFFFFu}) {
      const Fe scaled = MulSmall(a, k);
      EXPECT_EQ(ValueOf(scaled, ctx), Expected(a, FromWord(k), BN_mod_mul, ctx)) << k;
      EXPECT_TRUE(Below(scaled, kBit51 + (uint64_t{1} << 39))) << k;
    }
    for (const Fe& b : values) {
      const Fe product = Mul(a, b);
      EXPECT_EQ(ValueOf(product, ctx), Expected(a, b, BN_mod_mul, ctx));
      EXPECT_TRUE(WithinProductBounds(product));
      Bytes encoded(32);
      ToBytes(encoded.data(), product);
      EXPECT_EQ(encoded, ValueOf(product, ctx));
    }
  }
  BN_CTX_free(ctx);
}

// Minuends below 2^52 (any carried result), subtrahends up to 2p's limbs.
TEST(UncarriedLimbs25519, SumsAndDifferencesStayBelow2To53) {
  using namespace cryptolib::f25519;
  BN_CTX* ctx = BN_CTX_new();
  const auto values = Operands(kBit52);
  for (size_t i = 0; i < values.size(); ++i) {
    const Fe& a = values[i];
    for (size_t j = 0; j < values.size(); ++j) {
      SCOPED_TRACE("operands " + std::to_string(i) + ", " + std::to_string(j));
      const Fe& b = values[j];
      const Fe sum = AddUncarried(a, b);
      EXPECT_EQ(ValueOf(sum, ctx), Expected(a, b, BN_mod_add, ctx));
      EXPECT_TRUE(Below(sum, kBit53));
      Fe subtrahend = b;  // within 2p's limbs
      subtrahend.v[0] = std::min(subtrahend.v[0], kBit52 - 38);
      for (int l = 1; l < 5; ++l) subtrahend.v[l] = std::min(subtrahend.v[l], kBit52 - 2);
      const Fe difference = SubUncarried(a, subtrahend);
      EXPECT_EQ(ValueOf(difference, ctx), Expected(a, subtrahend, BN_mod_sub, ctx));
      EXPECT_TRUE(Below(difference, kBit53));
      EXPECT_EQ(ValueOf(Mul(sum, difference), ctx), Expected(sum, difference, BN_mod_mul, ctx));
    }
  }
  BN_CTX_free(ctx);
}

}  // namespace loose25519

INSTANTIATE_TEST_SUITE_P(Fields, LimbFieldTest, ::testing::Values(&Field25519, &Field448),
                         [](const auto& info) { return std::string(info.param().name) == "2^255-19" ? "p25519" : "p448"; });

}  // namespace
