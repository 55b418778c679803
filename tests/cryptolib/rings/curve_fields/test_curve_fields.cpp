// Every prime-field instance of the curve sizes, over the moduli it is built
// for, against OpenSSL's BIGNUM: products (BN_mod_mul), squares, reductions
// of double-length values (BN_nist_mod_192 ... _521 for the FIPS primes,
// BN_mod otherwise), inversion by either method (BN_mod_inverse), the Jacobi
// symbol (BN_kronecker), square roots (BN_mod_sqrt) and powers, on edge and
// random operands; the remaining slots against GMP.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <unistd.h>

#include "bn_numbers.h"
#include "cryptolib/rings/checks/ring_checks.h"
#include "curve_field_makers.h"
#include "curve_moduli.h"
#include "tests/support/oracle.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {
namespace {

constexpr RingSlots::Reg A = RingSlots::kA, B = RingSlots::kB, R = RingSlots::kR, T = RingSlots::kT;

std::vector<CurveFieldMaker> AllCurveFields() {
  std::vector<CurveFieldMaker> all;
  for (auto group : {&SmallCurveFields, &MediumCurveFields, &LargeCurveFields}) {
    // The range-for keeps the returned vector alive for the whole loop, so its elements can be
    // moved out.
    for (CurveFieldMaker& maker : group()) all.push_back(std::move(maker));
  }
  return all;
}

// Lower-case digits without leading zeros, which is also what Python's %x prints; the Python test
// compares the two as strings.
std::string Hex(const mpz_class& z) { return z.get_str(16); }

// BIGNUM arithmetic modulo p, as the checks need it.
class BnModulus {
 public:
  explicit BnModulus(const mpz_class& p) : ctx_(BN_CTX_new()), p_(ToBn(p)) {
    // Null unless p is one of the FIPS primes that OpenSSL has a special routine for; Reduce
    // chooses its path by this.
    nist_ = BN_nist_mod_func(p_.get());
  }

  bool IsNist() const { return nist_ != nullptr; }

  // Runs one BIGNUM operation into a fresh result. op must return 1 for success; anything else
  // fails the test, but execution goes on with whatever the result then holds.
  mpz_class Apply(const std::function<int(BIGNUM*, BN_CTX*)>& op) const {
    Bn r(BN_new());
    EXPECT_EQ(op(r.get(), ctx_.get()), 1);
    return FromBn(r.get());
  }
  mpz_class Mul(const mpz_class& a, const mpz_class& b) const {
    Bn x = ToBn(a), y = ToBn(b);
    return Apply([&](BIGNUM* r, BN_CTX* c) { return BN_mod_mul(r, x.get(), y.get(), p_.get(), c); });
  }
  mpz_class Sqr(const mpz_class& a) const {
    Bn x = ToBn(a);
    return Apply([&](BIGNUM* r, BN_CTX* c) { return BN_mod_sqr(r, x.get(), p_.get(), c); });
  }
  // x mod p for a double-length x: the NIST routine for a FIPS prime.
  mpz_class Reduce(const mpz_class& value) const {
    Bn x = ToBn(value);
    if (nist_ != nullptr) return Apply([&](BIGNUM* r, BN_CTX* c) { return nist_(r, x.get(), p_.get(), c); });
    return Apply([&](BIGNUM* r, BN_CTX* c) { return BN_nnmod(r, x.get(), p_.get(), c); });
  }
  mpz_class MulWord(const mpz_class& a, uint32_t w) const {
    Bn x = ToBn(a);
    return Apply([&](BIGNUM* r, BN_CTX* c) {
      // BN_copy reports by pointer and BN_mul_word by 1, so both are folded into one status: a
      // failure in either gives 0, which Apply reports.
      return BN_copy(r, x.get()) != nullptr && BN_mul_word(r, w) == 1 ? BN_nnmod(r, r, p_.get(), c) : 0;
    });
  }
  // a^-1 mod p, or 0 when there is none.
  mpz_class Inverse(const mpz_class& a) const {
    Bn x = ToBn(a), r(BN_new());
    // Does not go through Apply, because a null return is an expected answer here: for a = 0 or a
    // multiple of p there is no inverse.
    return BN_mod_inverse(r.get(), x.get(), p_.get(), ctx_.get()) != nullptr ? FromBn(r.get()) : mpz_class(0);
  }
  int Kronecker(const mpz_class& a) const {
    Bn x = ToBn(a);
    // Gives 1, 0 or -1, and -2 when OpenSSL fails, which no Jacobi symbol equals.
    return BN_kronecker(x.get(), p_.get(), ctx_.get());
  }
  mpz_class Sqrt(const mpz_class& a) const {
    Bn x = ToBn(a);
    // Needs a prime modulus and a square; CheckAgainstBn makes sure of both before it calls this.
    return Apply([&](BIGNUM* r, BN_CTX* c) { return BN_mod_sqrt(r, x.get(), p_.get(), c) != nullptr ? 1 : 0; });
  }
  mpz_class Pow(const mpz_class& a, const mpz_class& e) const {
    Bn x = ToBn(a), y = ToBn(e);
    return Apply([&](BIGNUM* r, BN_CTX* c) { return BN_mod_exp(r, x.get(), y.get(), p_.get(), c); });
  }
  bool IsPrime() const { return BN_check_prime(p_.get(), ctx_.get(), nullptr) == 1; }

 private:
  BnCtx ctx_;
  Bn p_;
  int (*nist_)(BIGNUM*, const BIGNUM*, const BIGNUM*, BN_CTX*) = nullptr;
};

// Operands that stress carries, borrows and the corrections, then random ones.
std::vector<mpz_class> Operands(const mpz_class& p, RandomNumbers& rnd) {
  const unsigned bits = static_cast<unsigned>(mpz_sizeinbase(p.get_mpz_t(), 2));
  // For a 521-bit p, Pow2(bits - 1) is 2^520, the top bit alone, and the last power gives (521 -
  // 1) / 32 = 16 full words, that is 2^512 - 1. Both lie below p, because an odd p of that length
  // exceeds 2^520.
  std::vector<mpz_class> ops = {0, 1, 2, 3, p - 1, p - 2, (p - 1) / 2, (p + 1) / 2,
                                Pow2(32) - 1, Pow2(bits - 1), p - Pow2(32), Pow2(32 * ((bits - 1) / 32)) - 1,
                                rnd.SparseBits(bits - 1), rnd.SparseBits(bits - 2)};
  for (int i = 0; i < 6; ++i) ops.push_back(rnd.Below(p));
  return ops;
}

// Runs one field through the slots that OpenSSL can confirm, then through the common checks. The
// ASSERT macros leave only this function, so the caller has to look at HasFatalFailure. folding
// tells whether the reducer ignores the bits above twice the modulus length.
void CheckAgainstBn(RingSlots& f, const mpz_class& p, bool folding, RandomNumbers& rnd) {
  const BnModulus bn(p);
  // The inverses, Jacobi symbols and square roots below are compared on the assumption that p is
  // prime.
  ASSERT_TRUE(bn.IsPrime());
  ASSERT_TRUE(f.IsUsable());
  ASSERT_EQ(f.Modulus(), p);
  const int bitLength = static_cast<int>(mpz_sizeinbase(p.get_mpz_t(), 2));
  ASSERT_EQ(f.GetBitLength(), bitLength);
  const std::vector<mpz_class> ops = Operands(p, rnd);

  for (const mpz_class& a : ops) {
    SCOPED_TRACE("a = " + Hex(a));
    // A is loaded once per operand and read by every slot down to Negate, so a slot that changed
    // its operand would spoil the comparisons after it.
    f.Set(A, a);
    for (const mpz_class& b : ops) {
      f.Set(B, b);
      f.Mul(A, B, R);
      ASSERT_EQ(f.Get(R), bn.Mul(a, b)) << "b = " << Hex(b);
      f.Set(T, a * b);
      // Here the result overwrites the double-length operand; the loop over the wide values
      // reduces into another register.
      f.Reduce(T, T);
      ASSERT_EQ(f.Get(T), bn.Reduce(a * b)) << "b = " << Hex(b);
    }
    f.Sqr(A, R);
    ASSERT_EQ(f.Get(R), bn.Sqr(a));
    for (uint32_t w : {0u, 1u, 2u, 19u, 0xFFFFFFFFu}) {
      f.MulWord(A, w, R);
      ASSERT_EQ(f.Get(R), bn.MulWord(a, w)) << w;
    }
    f.Inverse(A, R);
    ASSERT_EQ(f.Get(R), bn.Inverse(a));
    ASSERT_EQ(f.Jacobi(A), bn.Kronecker(a));
    // A marker value: for a non-square, Sqrt has to return false and leave the result register as
    // it was.
    f.Set(R, 77);
    // Zero has the symbol 0 and counts as a square with the root 0.
    if (bn.Kronecker(a) >= 0) {
      ASSERT_TRUE(f.Sqrt(A, R));
      const mpz_class s = bn.Sqrt(a);
      // Either root is right, as the two sides may choose different signs. The % p turns p - 0
      // back into 0 for the root of zero.
      ASSERT_TRUE(f.Get(R) == s || f.Get(R) == (p - s) % p) << Hex(f.Get(R));
    } else {
      ASSERT_FALSE(f.Sqrt(A, R));
      ASSERT_EQ(f.Get(R), 77);
    }
    const mpz_class e = rnd.Below(p);
    f.Pow(A, e, R);
    ASSERT_EQ(f.Get(R), bn.Pow(a, e));
    // a^0 = 1, the base 0 included; -0 = 0.
    f.Pow(A, 0, R);
    ASSERT_EQ(f.Get(R), 1);
    f.PowWord(A, 0, R);
    ASSERT_EQ(f.Get(R), 1);
    f.Negate(A, R);
    // For a = 0 the difference is p itself, and the % p brings it to 0.
    ASSERT_EQ(f.Get(R), mpz_class((p - a) % p));
  }

  // Double-length values at the edges of the reducers' range.
  const mpz_class wide[] = {0, p, 2 * p, p - 1, (p - 1) * (p - 1), p * (p - 1), Pow2(bitLength), Pow2(bitLength) + 1,
                            Pow2(2 * bitLength - 2), p * p - 1};
  // These values all stay below p^2. The multiples of p must leave 0, and p * p - 1 must leave p -
  // 1, the largest remainder.
  for (const mpz_class& x : wide) {
    f.Set(T, x);
    f.Reduce(T, R);
    ASSERT_EQ(f.Get(R), bn.Reduce(x)) << "x = " << Hex(x);
  }
  // The folding reducers read bits 0 ... 2 bitLength - 1 only.
  const int spareBits = 32 * f.DoubleWords() - 2 * bitLength;
  if (folding && spareBits > 0) {
    // (p - 1)^2 leaves 1 and is below 2^(2 bitLength), so the random part sits wholly above it. A
    // reducer that read those upper bits would in general not return 1.
    const mpz_class x = (p - 1) * (p - 1) + rnd.Bits(static_cast<unsigned>(spareBits)) * Pow2(2 * bitLength);
    f.Set(T, x);
    f.Reduce(T, R);
    ASSERT_EQ(f.Get(R), 1);
  }
  // Unreduced operands of the inversion, up to 2^(32W) - 1.
  const mpz_class top = Pow2(32 * f.Words()) - 1;
  // The element type is spelled out because GMP expressions such as 2 * p and p + 1 have types of
  // their own. The first three operands are multiples of p and must invert to 0; the inversion
  // runs in place.
  for (const mpz_class& a : std::vector<mpz_class>{p, 2 * p, 3 * p, p + 1, top, top - p}) {
    f.Set(A, a);
    f.Inverse(A, A);
    ASSERT_EQ(f.Get(A), bn.Inverse(a % p)) << "a = " << Hex(a);
  }
  CheckCommonSlots(f, p, rnd, 3);
}

TEST(CurveFields, EveryInstanceHasItsModuli) {
  const std::vector<CurveFieldMaker> makers = AllCurveFields();
  // 12 small, 9 medium and 7 large instances. The number has to change whenever a group file gains
  // or loses one, so that no instance drops out unnoticed.
  ASSERT_EQ(makers.size(), 28u);
  for (const CurveFieldMaker& maker : makers) {
    SCOPED_TRACE(std::to_string(maker.bits) + " " + maker.reducer);
    const std::vector<CurveModulus> moduli = CurveModuliFor(maker.bits, maker.reducer);
    ASSERT_FALSE(moduli.empty());
    for (const CurveModulus& m : moduli) {
      const int bits = static_cast<int>(mpz_sizeinbase(m.value.get_mpz_t(), 2));
      EXPECT_LE(bits, maker.bits) << m.name;
      // A group order may be a little shorter than its instance: the Ed25519 order has 253 bits
      // and runs in the 255-bit one.
      EXPECT_GE(bits, maker.bits - 3) << m.name;
    }
  }
}

TEST(CurveFields, EveryInstanceAgreesWithOpensslBn) {
  RandomNumbers rnd(36);
  for (const CurveFieldMaker& maker : AllCurveFields()) {
    // Every reducer but Barrett folds, and only those get the check with bits set above the double
    // length.
    const bool folding = maker.reducer != "Barrett";
    for (const CurveModulus& m : CurveModuliFor(maker.bits, maker.reducer)) {
      SCOPED_TRACE(std::to_string(maker.bits) + " " + maker.reducer + ": " + m.name);
      std::unique_ptr<RingSlots> field = maker.make(m.value);
      CheckAgainstBn(*field, m.value, folding, rnd);
      // A failed ASSERT in the helper does not end this test by itself; without this line every
      // later instance would run on after the first mismatch.
      if (HasFatalFailure()) return;
    }
  }
}

// The constant-time inversion gives what BN_mod_inverse gives, also for
// zero, multiples of p and unreduced operands.
TEST(CurveFields, ConstantTimeInverseAgreesWithOpensslBn) {
  RandomNumbers rnd(37);
  for (const CurveFieldMaker& maker : AllCurveFields()) {
    for (const CurveModulus& m : CurveModuliFor(maker.bits, maker.reducer)) {
      SCOPED_TRACE(std::to_string(maker.bits) + " " + maker.reducer + ": " + m.name);
      const mpz_class& p = m.value;
      const BnModulus bn(p);
      // One word more than the instance size needs: for 521 bits, 552 / 32 = 17 and one more makes
      // 18, so the last operand below is 2^576 - 1.
      const int words = (maker.bits + 31) / 32 + 1;
      std::vector<mpz_class> ops = Operands(p, rnd);
      for (const mpz_class& a : std::vector<mpz_class>{p, 2 * p, p + 1, Pow2(32 * words) - 1}) ops.push_back(a);
      for (const mpz_class& a : ops) {
        // The operand goes in unreduced, while the oracle gets a % p; both must give 0 for p and
        // 2p.
        ASSERT_EQ(maker.inverseConstantTime(p, a), bn.Inverse(a % p)) << "a = " << Hex(a);
      }
    }
  }
}

// A folding reducer serves its own prime only.
TEST(CurveFields, FoldingReducersRefuseOtherModuli) {
  for (const CurveFieldMaker& maker : AllCurveFields()) {
    if (maker.reducer == "Barrett") continue;
    SCOPED_TRACE(std::to_string(maker.bits) + " " + maker.reducer);
    // A folding instance has a single modulus in the tables, so the first entry is its own prime.
    const mpz_class p = CurveModuliFor(maker.bits, maker.reducer).front().value;
    for (const mpz_class& other : std::vector<mpz_class>{p - 2, p + 2, Pow2(maker.bits - 1) + 1}) {
      std::unique_ptr<RingSlots> field = maker.make(other);
      EXPECT_FALSE(field->IsUsable()) << Hex(other);
      field->Set(A, 5);
      field->Set(B, 7);
      field->Mul(A, B, R);
      // The product 35 is below each of these moduli and would be the right answer in a working
      // field; 0 shows that the refused field does not compute.
      EXPECT_EQ(field->Get(R), 0);
    }
  }
}

// A draw at or above p is drawn again, not reduced by one subtraction of p
// (which would make the values below 2^bitLength - p twice as likely).
TEST(CurveFields, RandomElementsAreDrawnAgainNotFolded) {
  for (const CurveFieldMaker& maker : AllCurveFields()) {
    for (const CurveModulus& m : CurveModuliFor(maker.bits, maker.reducer)) {
      SCOPED_TRACE(std::to_string(maker.bits) + " " + maker.reducer + ": " + m.name);
      const mpz_class& p = m.value;
      const size_t bytes = (mpz_sizeinbase(p.get_mpz_t(), 2) + 7) / 8;
      std::vector<uint8_t> replay;
      // Three draws in a row: p, all bits set, and p - 1. The second is at least p even if it is
      // first cut to the bit length of p, so only the third may be accepted. One subtraction of p
      // would have turned the first draw into 0.
      for (const mpz_class& draw : std::vector<mpz_class>{p, Pow2(static_cast<unsigned>(8 * bytes)) - 1, p - 1}) {
        for (size_t i = 0; i < bytes; ++i) {
          // Each draw is laid out with its least significant byte first.
          replay.push_back(static_cast<uint8_t>(mpz_class((draw >> static_cast<unsigned>(8 * i)) & 0xFF).get_ui()));
        }
      }
      ReplayRng rng(replay);
      std::unique_ptr<RingSlots> field = maker.make(p);
      ASSERT_EQ(field->Random(rng, R), 0);
      EXPECT_EQ(field->Get(R), p - 1);
      // The generator has nothing left: its status, and a zero element.
      EXPECT_NE(field->Random(rng, R), 0);
      // R still held p - 1 from the draw before, so the zero must have been written by the failing
      // call.
      EXPECT_EQ(field->Get(R), 0);
    }
  }
}

// V_k(3, 2) = 2^k + 1 and U_k(3, 2) = 2^k - 1; k = 1 gives (P, 1).
TEST(CurveFields, LucasSequenceRows) {
  RandomNumbers rnd(38);
  for (const CurveFieldMaker& maker : AllCurveFields()) {
    const mpz_class p = CurveModuliFor(maker.bits, maker.reducer).front().value;
    SCOPED_TRACE(std::to_string(maker.bits) + " " + maker.reducer);
    // With P = 3 and Q = 2 the polynomial x^2 - 3x + 2 has the roots 2 and 1, hence the closed
    // forms above: 2^9 + 1 = 513 and 2^9 - 1 = 511.
    const LucasValues nine = maker.lucas(p, 3, 2, 9);
    EXPECT_EQ(nine.v, 513);
    EXPECT_EQ(nine.u, 511);
    const mpz_class P = rnd.Below(p), Q = rnd.Below(p);
    const LucasValues one = maker.lucas(p, P, Q, 1);
    EXPECT_EQ(one.v, P);
    EXPECT_EQ(one.u, 1);
    // Setting the lowest bit keeps the index from being zero. The expected 2^k mod p comes from
    // GMP, independently of the field.
    const mpz_class k = rnd.Bits(static_cast<unsigned>(maker.bits)) | 1;
    mpz_class twoK;
    mpz_powm(twoK.get_mpz_t(), mpz_class(2).get_mpz_t(), k.get_mpz_t(), p.get_mpz_t());
    const LucasValues big = maker.lucas(p, 3, 2, k);
    EXPECT_EQ(big.v, (twoK + 1) % p);
    EXPECT_EQ(big.u, (twoK - 1 + p) % p);
  }
}

// Square roots of the three residue classes of p on the curve primes.
TEST(CurveFields, SquareRootRows) {
  struct Row {
    int bits;
    const char* reducer;
    mpz_class a;
    bool square;
    mpz_class root;  // either root of the pair
  };
  const mpz_class p25519 = Pow2(255) - 19, p192 = Pow2(192) - Pow2(64) - 1, p521 = Pow2(521) - 1;
  // 2^255 - 19 is 5 mod 8, so 2 has no root there. The other two primes are 3 mod 4, so p192 - 1,
  // which is -1, has none; 2^521 - 1 is also 1 mod 3, which by reciprocity rules out 3.
  const Row rows[] = {
      {255, "generalised Mersenne", 4, true, 2},  {255, "generalised Mersenne", 9, true, 3},
      {255, "generalised Mersenne", 2, false, 0}, {192, "Mersenne", 4, true, 2},
      {192, "Mersenne", 9, true, 3},              {192, "Mersenne", p192 - 1, false, 0},
      {521, "Mersenne", 9, true, 3},              {521, "Mersenne", 3, false, 0},
  };
  const std::vector<CurveFieldMaker> makers = AllCurveFields();
  for (const Row& row : rows) {
    SCOPED_TRACE(std::to_string(row.bits) + " " + row.reducer + ": a = " + Hex(row.a));
    for (const CurveFieldMaker& maker : makers) {
      if (maker.bits != row.bits || maker.reducer != row.reducer) continue;
      const mpz_class p = row.bits == 255 ? p25519 : row.bits == 192 ? p192 : p521;
      std::unique_ptr<RingSlots> field = maker.make(p);
      field->Set(A, row.a);
      field->Set(R, 55);
      ASSERT_EQ(field->Sqrt(A, R), row.square);
      if (row.square) {
        EXPECT_TRUE(field->Get(R) == row.root || field->Get(R) == p - row.root);
      } else {
        EXPECT_EQ(field->Get(R), 55);
      }
      // The result over the operand.
      field->Sqrt(A, A);
      if (row.square) {
        // Squaring the result accepts either root of the pair.
        EXPECT_EQ(field->Get(A) * field->Get(A) % p, row.a);
      }
    }
  }
}

// Python's integers as a second oracle: for each line "p a b" (hex) the
// script prints a b mod p, a^2 mod p and a^-1 mod p (0 without one).
std::vector<std::string> PythonLines(const std::string& input) {
  char path[] = "/tmp/vy_curve_fields_XXXXXX";
  const int fd = mkstemp(path);
  // An empty result makes the caller's comparison of line counts fail, so a missing file or a
  // failed start of Python cannot pass for agreement.
  if (fd < 0) return {};
  close(fd);
  // The unnamed stream is flushed and closed at the end of this statement, before Python opens the
  // file. A file is needed because popen connects only one direction, used here for the output.
  std::ofstream(path) << input;
  // The shell takes the script in single quotes, so the script itself may contain double quotes
  // only.
  const std::string command = std::string("python3 -c '\n"
                                          "import sys\n"
                                          "for line in sys.stdin:\n"
                                          "    p, a, b = (int(x, 16) for x in line.split())\n"
                                          "    inv = pow(a, -1, p) if a % p else 0\n"
                                          "    print(\"%x %x %x\" % (a * b % p, a * a % p, inv))\n"
                                          "' < ") + path;
  std::vector<std::string> lines;
  if (FILE* out = popen(command.c_str(), "r")) {
    // Three numbers of at most 571 bits take 3 * 143 digits, two spaces and a newline, 432
    // characters, so one fgets call reads a whole line.
    char buffer[1024];
    while (fgets(buffer, sizeof buffer, out) != nullptr) {
      std::string line = buffer;
      if (!line.empty() && line.back() == '\n') line.pop_back();
      lines.push_back(line);
    }
    pclose(out);
  }
  unlink(path);
  return lines;
}

TEST(CurveFields, EveryInstanceAgreesWithPythonIntegers) {
  VY_NEED_ORACLE(vytest::Oracle::kPython3);
  RandomNumbers rnd(39);
  struct Case {
    // Points into makers, which therefore has to outlive the cases and must not be resized.
    const CurveFieldMaker* maker;
    mpz_class p, a, b;
  };
  const std::vector<CurveFieldMaker> makers = AllCurveFields();
  std::vector<Case> cases;
  std::ostringstream input;
  for (const CurveFieldMaker& maker : makers) {
    for (const CurveModulus& m : CurveModuliFor(maker.bits, maker.reducer)) {
      const std::vector<mpz_class> ops = Operands(m.value, rnd);
      for (size_t i = 0; i < ops.size(); ++i) {
        // Operands returns 20 values, and 7 has no common factor with 20, so each value serves as
        // b exactly once, and never beside itself: i = 0 pairs with 3, i = 1 with 10.
        cases.push_back({&maker, m.value, ops[i], ops[(i * 7 + 3) % ops.size()]});
        input << Hex(m.value) << ' ' << Hex(cases.back().a) << ' ' << Hex(cases.back().b) << '\n';
      }
    }
  }
  // One Python process answers all cases, in input order, so that line i belongs to case i.
  const std::vector<std::string> lines = PythonLines(input.str());
  ASSERT_EQ(lines.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(std::to_string(c.maker->bits) + " " + c.maker->reducer + ": p = " + Hex(c.p) + ", a = " + Hex(c.a) +
                 ", b = " + Hex(c.b));
    std::unique_ptr<RingSlots> field = c.maker->make(c.p);
    field->Set(A, c.a);
    field->Set(B, c.b);
    field->Mul(A, B, R);
    field->Sqr(A, T);
    // Product and square become text before Inverse reuses R.
    const std::string product = Hex(field->Get(R)), square = Hex(field->Get(T));
    field->Inverse(A, R);
    EXPECT_EQ(product + " " + square + " " + Hex(field->Get(R)), lines[i]);
  }
}

}  // namespace
}  // namespace cryptolib::test
