// curve25519's 64-bit limb field (MULX, ADCX/ADOX) against its portable
// twin, the 51-bit limb field, and OpenSSL's BN: every operation on edge
// operands (0, 1, p - 1, p, p + 1, 2^255 - 1, 2^256 - 1, 2^256 - 38 and
// other values near 2^256 that partly reduced results take) and random
// ones, each result encoded canonically and compared byte for byte. Then the
// ladders on the 64-bit limbs and in AVX-512 IFMA lanes against the 51-bit
// limbs' and OpenSSL's X25519 (u with bit 255 set, u at or above p, points
// of small order), the recovery of v, and the iterated RFC 7748 vectors.
// This file is compiled as the library is, so that the kernels run as the
// library builds them.
#include <gtest/gtest.h>
#include <openssl/bn.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "cryptolib/common/cpu_features.h"
#include "cryptolib/rfc7748/x25519_fast.h"
#include "cryptolib/rings/field25519.h"
#include "cryptolib/rings/field25519_adx.h"
#include "tests/cryptolib/rfc7748/x25519_test_util.h"
#include "tests/support/test_seed.h"
#include "tests/support/vector_file.h"

#if defined(__x86_64__)

namespace cryptolib::test::limbs64 {
namespace {

using Fe64 = f25519_adx::Fe;
using Fe51 = f25519::Fe;
constexpr uint64_t kAll = ~uint64_t{0}, kLow63 = kAll >> 1;
constexpr const char* kPrimeHex = "7fffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffed";

bool MulxAdxRuns() { return CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx); }

#define VY_NEED_MULX_ADX() \
  if (!MulxAdxRuns()) GTEST_SKIP() << "no MULX/ADX on this processor, or the portable code is forced"

// The ladders beside the portable one, each where the processor runs it.
struct FastLadder {
  const char* name;
  bool runs;
  void (*ladderU)(const uint32_t*, const uint32_t*, uint32_t*);
  void (*multiply)(const uint32_t*, const uint32_t*, const uint32_t*, uint32_t*, uint32_t*);
};

std::vector<FastLadder> FastLadders() {
  return {{"64-bit limbs", MulxAdxRuns(), x25519_fast::mulx_adx::LadderU, x25519_fast::mulx_adx::Multiply},
          {"IFMA lanes", CpuHas(CpuFeature::kAvx512Ifma), x25519_fast::ifma::LadderU, x25519_fast::ifma::Multiply}};
}

void PrintTo(const FastLadder& l, std::ostream* out) { *out << l.name; }

#define VY_NEED_FAST_LADDER(l) \
  if (!(l).runs) GTEST_SKIP() << (l).name << ": not on this processor, or the portable code is forced"

class BnValues {
 public:
  BnValues() { BN_hex2bn(&p_, kPrimeHex); }
  ~BnValues() {
    BN_free(p_);
    BN_CTX_free(ctx_);
  }
  BnValues(const BnValues&) = delete;
  BnValues& operator=(const BnValues&) = delete;

  // The four limbs as they stand (any value below 2^256), reduced mod p.
  Bytes Reduced(const Fe64& a) const {
    BIGNUM* v = BN_lebin2bn(reinterpret_cast<const uint8_t*>(a.v), 32, nullptr);
    BN_nnmod(v, v, p_, ctx_);
    Bytes r = ToBytes(v);
    BN_free(v);
    return r;
  }

  // f(a, b) mod p on canonical operands.
  template <class F>
  Bytes Apply(const Bytes& a, const Bytes& b, F f) const {
    BIGNUM *x = BN_lebin2bn(a.data(), 32, nullptr), *y = BN_lebin2bn(b.data(), 32, nullptr), *r = BN_new();
    f(r, x, y, p_, ctx_);
    Bytes out = ToBytes(r);
    BN_free(x);
    BN_free(y);
    BN_free(r);
    return out;
  }

 private:
  static Bytes ToBytes(const BIGNUM* v) {
    Bytes r(32);
    BN_bn2lebinpad(v, r.data(), 32);
    return r;
  }
  BIGNUM* p_ = nullptr;
  BN_CTX* ctx_ = BN_CTX_new();
};

Bytes Encoded(const Fe64& a) {
  Bytes r(32);
  f25519_adx::ToBytes(r.data(), a);
  return r;
}

Bytes Encoded(const Fe51& a) {
  Bytes r(32);
  f25519::ToBytes(r.data(), a);
  return r;
}

// The edge operands, then random ones (some limbs all ones or zero, so that
// carries run the whole length).
std::vector<Fe64> Operands() {
  std::vector<Fe64> values = {
      {{0, 0, 0, 0}},
      {{1, 0, 0, 0}},
      {{kAll - 19, kAll, kAll, kLow63}},  // p - 1
      {{kAll - 18, kAll, kAll, kLow63}},  // p
      {{kAll - 17, kAll, kAll, kLow63}},  // p + 1
      {{kAll, kAll, kAll, kLow63}},       // 2^255 - 1
      {{0, 0, 0, kLow63 + 1}},            // 2^255
      {{kAll - 37, kAll, kAll, kAll}},    // 2^256 - 38 = 2p
      {{kAll - 36, kAll, kAll, kAll}},    // 2^256 - 37
      {{kAll - 38, kAll, kAll, kAll}},    // 2^256 - 39
      {{kAll, kAll, kAll, kAll}},         // 2^256 - 1
      {{37, 0, 0, 0}},
      {{38, 0, 0, 0}},
      {{kAll, 0, kAll, 0}},
      {{0, kAll, 0, kAll}},
  };
  for (int i = 0; i < 24; ++i) {
    Fe64 r;
    for (auto& limb : r.v) {
      const uint64_t draw = vytest::NextRandom();
      limb = (draw & 7) == 0 ? kAll : (draw & 7) == 1 ? 0 : vytest::NextRandom();
    }
    values.push_back(r);
  }
  return values;
}

// One field operation on both fields and in BN; unary ones ignore b.
struct FieldOp {
  const char* name;
  Fe64 (*limbs64)(const Fe64&, const Fe64&);
  Fe51 (*limbs51)(const Fe51&, const Fe51&);
  void (*bn)(BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* p, BN_CTX* ctx);
};

// (p - 5) / 8 = 2^252 - 3.
void PowP58Bn(BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* p, BN_CTX* ctx) {
  BIGNUM* e = BN_new();
  BN_set_bit(e, 252);
  BN_sub_word(e, 3);
  BN_mod_exp(r, a, e, p, ctx);
  BN_free(e);
}

const FieldOp kFieldOps[] = {
    {"add", [](const Fe64& a, const Fe64& b) { return f25519_adx::Add(a, b); },
     [](const Fe51& a, const Fe51& b) { return f25519::Add(a, b); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* p, BN_CTX* c) { BN_mod_add(r, a, b, p, c); }},
    {"sub", [](const Fe64& a, const Fe64& b) { return f25519_adx::Sub(a, b); },
     [](const Fe51& a, const Fe51& b) { return f25519::Sub(a, b); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* p, BN_CTX* c) { BN_mod_sub(r, a, b, p, c); }},
    {"mul", [](const Fe64& a, const Fe64& b) { return f25519_adx::Mul(a, b); },
     [](const Fe51& a, const Fe51& b) { return f25519::Mul(a, b); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM* b, const BIGNUM* p, BN_CTX* c) { BN_mod_mul(r, a, b, p, c); }},
    {"sqr", [](const Fe64& a, const Fe64&) { return f25519_adx::Sqr(a); },
     [](const Fe51& a, const Fe51&) { return f25519::Sqr(a); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* p, BN_CTX* c) { BN_mod_sqr(r, a, p, c); }},
    {"neg", [](const Fe64& a, const Fe64&) { return f25519_adx::Neg(a); },
     [](const Fe51& a, const Fe51&) { return f25519::Neg(a); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* p, BN_CTX* c) { BN_mod_sub(r, p, a, p, c); }},
    {"a24", [](const Fe64& a, const Fe64&) { return f25519_adx::MulSmall(a, 121665); },
     [](const Fe51& a, const Fe51&) { return f25519::MulSmall(a, 121665); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* p, BN_CTX* c) {
       BN_copy(r, a);
       BN_mul_word(r, 121665);
       BN_nnmod(r, r, p, c);
     }},
    {"2^32 - 1", [](const Fe64& a, const Fe64&) { return f25519_adx::MulSmall(a, 0xFFFFFFFFu); },
     [](const Fe51& a, const Fe51&) { return f25519::MulSmall(a, 0xFFFFFFFFu); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* p, BN_CTX* c) {
       BN_copy(r, a);
       BN_mul_word(r, 0xFFFFFFFFu);
       BN_nnmod(r, r, p, c);
     }},
    {"invert", [](const Fe64& a, const Fe64&) { return f25519_adx::Invert(a); },
     [](const Fe51& a, const Fe51&) { return f25519::Invert(a); },
     [](BIGNUM* r, const BIGNUM* a, const BIGNUM*, const BIGNUM* p, BN_CTX* c) {
       if (BN_mod_inverse(r, a, p, c) == nullptr) BN_zero(r);  // 0 for 0
     }},
    {"(p-5)/8", [](const Fe64& a, const Fe64&) { return f25519_adx::PowP58(a); },
     [](const Fe51& a, const Fe51&) { return f25519::PowP58(a); }, PowP58Bn},
};

TEST(Limbs64Field25519, MatchesTheLimbs51FieldAndBn) {
  VY_NEED_MULX_ADX();
  const BnValues bn;
  const auto values = Operands();
  for (const FieldOp& op : kFieldOps) {
    for (size_t i = 0; i < values.size(); ++i) {
      const Bytes a = bn.Reduced(values[i]);
      for (size_t j = 0; j < values.size(); ++j) {
        SCOPED_TRACE(std::string(op.name) + " of operands " + std::to_string(i) + ", " + std::to_string(j));
        const Bytes b = bn.Reduced(values[j]);
        const Bytes expected = bn.Apply(a, b, op.bn);
        EXPECT_EQ(Encoded(op.limbs64(values[i], values[j])), expected);
        EXPECT_EQ(Encoded(op.limbs51(f25519::FromBytes(a.data()), f25519::FromBytes(b.data()))), expected);
      }
    }
  }
}

// Encoding reduces any four limbs; equality and zero tests work mod p.
TEST(Limbs64Field25519, EncodingAndMasksReduceModP) {
  VY_NEED_MULX_ADX();
  const BnValues bn;
  const auto values = Operands();
  for (size_t i = 0; i < values.size(); ++i) {
    SCOPED_TRACE("operand " + std::to_string(i));
    const Bytes reduced = bn.Reduced(values[i]);
    EXPECT_EQ(Encoded(values[i]), reduced);
    const bool zero = reduced == Bytes(32, 0);
    EXPECT_EQ(f25519_adx::ZeroMask(values[i]), zero ? kAll : 0);
    EXPECT_EQ(f25519_adx::EqualMask(values[i], f25519_adx::FromBytes(reduced.data())), kAll);
    EXPECT_EQ(f25519_adx::EqualMask(values[i], f25519_adx::Add(values[i], f25519_adx::One())), 0u);
    Bytes topSet = reduced;
    topSet[31] |= 0x80;  // bit 255 is dropped on decoding
    EXPECT_EQ(Encoded(f25519_adx::FromBytes(topSet.data())), reduced);
  }
}

// Long chains of partly reduced results stay exact: a running product of
// sums and differences, against BN at every step.
TEST(Limbs64Field25519, ChainedOperationsStayExact) {
  VY_NEED_MULX_ADX();
  const BnValues bn;
  const auto values = Operands();
  Fe64 acc = values.back();
  Bytes expected = bn.Reduced(acc);
  for (int round = 0; round < 200; ++round) {
    const Fe64& b = values[round % values.size()];
    const Bytes bb = bn.Reduced(b);
    acc = f25519_adx::Mul(f25519_adx::Add(acc, b), f25519_adx::Sub(acc, b));
    const Bytes sum = bn.Apply(expected, bb, kFieldOps[0].bn), diff = bn.Apply(expected, bb, kFieldOps[1].bn);
    expected = bn.Apply(sum, diff, kFieldOps[2].bn);
    ASSERT_EQ(Encoded(acc), expected) << "round " << round;
  }
}

using Words = std::vector<uint32_t>;

Words ToWords(const Bytes& b) {
  Words w(8);
  std::memcpy(w.data(), b.data(), 32);
  return w;
}

Bytes ToBytes(const Words& w) {
  Bytes b(32);
  std::memcpy(b.data(), w.data(), 32);
  return b;
}

// The ladder's input as the key objects make it: bit 255 masked, one p
// subtracted from values at or above it.
Words LadderInput(const Bytes& u) {
  Bytes b = u;
  b[31] &= 0x7F;
  const BnValues bn;
  Fe64 value;
  std::memcpy(value.v, b.data(), 32);
  return ToWords(bn.Reduced(value));
}

Bytes Clamped(Bytes k) {
  k[0] &= 0xF8;
  k[31] = static_cast<uint8_t>((k[31] & 0x7F) | 0x40);
  return k;
}

Bytes RandomBytes() {
  Bytes b(32);
  for (auto& byte : b) byte = static_cast<uint8_t>(vytest::NextRandom());
  return b;
}

Bytes SmallU(uint8_t v) {
  Bytes b(32, 0);
  b[0] = v;
  return b;
}

// p + delta, delta small.
Bytes NearPrime(int delta) {
  const Fe64 value{{kAll - 18 + static_cast<uint64_t>(delta), kAll, kAll, kLow63}};
  Bytes b(32);
  std::memcpy(b.data(), value.v, 32);
  return b;
}

struct UCase {
  const char* name;
  Bytes u;
};

std::vector<UCase> LadderCases() {
  Bytes nineTop = SmallU(9);
  nineTop[31] |= 0x80;
  std::vector<UCase> cases = {
      {"u = 9", SmallU(9)},
      {"u = 9, bit 255 set", nineTop},
      {"u = 0, order 2", SmallU(0)},
      {"u = 1, order 4", SmallU(1)},
      {"order 8", vytest::Hex("e0eb7a7c3b41b8ae1656e3faf19fc46ada098deb9c32b1fd866205165f49b800")},
      {"order 8, other", vytest::Hex("5f9c95bca3508c24b1d0b1559c83ef5b04445cc4581c8e86d8224eddd09f1157")},
      {"u = p - 1", NearPrime(-1)},
      {"u = p", NearPrime(0)},
      {"u = p + 1", NearPrime(1)},
      {"u = 2^255 - 1", NearPrime(18)},
      {"all bytes 0xff", Bytes(32, 0xFF)},
  };
  for (int i = 0; i < 12; ++i) cases.push_back({"random u", RandomBytes()});
  return cases;
}

class FastLadderTest : public ::testing::TestWithParam<FastLadder> {};

// X25519 by the ladder, the 51-bit limbs' and OpenSSL, for clamped scalars
// (the smallest and largest too): OpenSSL refuses an all-zero result, which
// both ladders then give.
TEST_P(FastLadderTest, MatchesTheLimbs51LadderAndOpenssl) {
  const FastLadder& l = GetParam();
  VY_NEED_FAST_LADDER(l);
  std::vector<Bytes> scalars = {Bytes(32, 0), Bytes(32, 0xFF)};
  for (int i = 0; i < 4; ++i) scalars.push_back(RandomBytes());
  for (const UCase& c : LadderCases()) {
    for (const Bytes& scalar : scalars) {
      SCOPED_TRACE(std::string(c.name) + " " + vytest::ToHex(c.u) + ", k " + vytest::ToHex(scalar));
      const Words u = LadderInput(c.u), k = ToWords(Clamped(scalar));
      Words ours(8), twin(8);
      l.ladderU(u.data(), k.data(), ours.data());
      x25519_fast::portable::LadderU(u.data(), k.data(), twin.data());
      EXPECT_EQ(ours, twin);
      Bytes expected = OpensslXDerive(255, scalar, c.u);
      if (expected.empty()) expected.assign(32, 0);
      EXPECT_EQ(vytest::ToHex(ToBytes(ours)), vytest::ToHex(expected));
    }
  }
}

// k (u, v) by the ladder and the 51-bit limbs, with v as the 51-bit limbs
// decode it: the points at infinity, -P and order 2 included.
TEST_P(FastLadderTest, MultiplesMatchTheLimbs51Field) {
  const FastLadder& l = GetParam();
  VY_NEED_FAST_LADDER(l);
  std::vector<Bytes> scalars = {Bytes(32, 0), SmallU(1), SmallU(8)};
  for (int i = 0; i < 3; ++i) scalars.push_back(RandomBytes());
  int onCurve = 0;
  for (const UCase& c : LadderCases()) {
    SCOPED_TRACE(std::string(c.name) + " " + vytest::ToHex(c.u));
    const Words u = LadderInput(c.u);
    Words v(8);
    if (!x25519_fast::portable::Decompress(u.data(), v.data())) continue;
    ++onCurve;
    for (const Bytes& scalar : scalars) {
      SCOPED_TRACE("k " + vytest::ToHex(scalar));
      const Words k = ToWords(scalar);
      Words ru(8), rv(8), ruTwin(8), rvTwin(8);
      l.multiply(u.data(), v.data(), k.data(), ru.data(), rv.data());
      x25519_fast::portable::Multiply(u.data(), v.data(), k.data(), ruTwin.data(), rvTwin.data());
      EXPECT_EQ(ru, ruTwin);
      EXPECT_EQ(rv, rvTwin);
    }
  }
  EXPECT_GT(onCurve, 6);
}

// RFC 7748's iterated X25519 (k = u = 9; then u = k, k = X25519(k, u)), after
// one and 1000 rounds.
void CheckIterated(void (*ladder)(const uint32_t*, const uint32_t*, uint32_t*)) {
  Bytes k = SmallU(9), u = SmallU(9);
  for (int round = 1; round <= 1000; ++round) {
    const Words kw = ToWords(Clamped(k)), uw = LadderInput(u);
    Words out(8);
    ladder(uw.data(), kw.data(), out.data());
    u = k;
    k = ToBytes(out);
    if (round == 1) {
      EXPECT_EQ(k, vytest::Hex("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
    }
  }
  EXPECT_EQ(k, vytest::Hex("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
}

TEST_P(FastLadderTest, IteratedRfc7748Vectors) {
  const FastLadder& l = GetParam();
  VY_NEED_FAST_LADDER(l);
  CheckIterated(l.ladderU);
}

INSTANTIATE_TEST_SUITE_P(FastLadders, FastLadderTest, ::testing::ValuesIn(FastLadders()),
                         [](const auto& info) { return info.index == 0 ? "mulx_adx" : "ifma"; });

// The 64-bit limbs decode u as the 51-bit limbs do: the same root, the same
// refusals of the twist.
TEST(Limbs64X25519, DecompressMatchesTheLimbs51Field) {
  VY_NEED_MULX_ADX();
  for (const UCase& c : LadderCases()) {
    SCOPED_TRACE(std::string(c.name) + " " + vytest::ToHex(c.u));
    const Words u = LadderInput(c.u);
    Words v(8), vTwin(8);
    ASSERT_EQ(x25519_fast::mulx_adx::Decompress(u.data(), v.data()),
              x25519_fast::portable::Decompress(u.data(), vTwin.data()));
    EXPECT_EQ(v, vTwin);
  }
}

// The portable ladder and the one the library chooses, on the same vectors.
TEST(Limbs64X25519, IteratedRfc7748VectorsOnEveryProcessor) {
  CheckIterated(x25519_fast::portable::LadderU);
  CheckIterated(x25519_fast::LadderU);
}

}  // namespace
}  // namespace cryptolib::test::limbs64

#endif
