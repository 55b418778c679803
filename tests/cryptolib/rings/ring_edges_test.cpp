// Edge rows of the ring operations, the inversion pair, the Montgomery
// set-up, refused moduli and the wiping of secrets on release.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>

#include "cryptolib/rings/gmp_numbers.h"
#include "cryptolib/rings/ring_part_instances.h"

namespace cryptolib::test {
namespace {

using T256 = TLargeNum<256>;
using Ring256 = TIntRing<256, TBigReg<256>, T256, TBarrettReducer<256, T256>>;
using Ring256x = TIntRing<256, TBigReg<256>, TLargeNum2x<256>, TBarrettReducerMx<256, TLargeNum2x<256>>>;
using Mont512 = TIntMontRing<512, TBigReg<512>, TLargeNum<512>, TBarrettReducer<512, TLargeNum<512>>>;
using Pre512 = TIntMontRingPre<512, TBigReg<512>, TLargeNum<512>, TBarrettReducer<512, TLargeNum<512>>>;
using Pre2048 = TIntMontRingPre<2048, TBigReg<2048>, TLargeNumMx<2048>, TBarrettReducerMx<2048, TLargeNumMx<2048>>>;

// Close to 2^256, so that sums of two residues carry into the spare word.
const mpz_class kM = Pow2(256) - 189;

// Calls one slot through a pointer to an interface member. T is deduced from that pointer, so one
// helper serves any 256-bit ring. The result starts at 777, so a slot that fails to write it does
// not pass by chance.
template <class Ring, class T>
mpz_class Apply(const Ring& ring, void (IRing<256, T>::*op)(const T&, const T&, T&) const, const mpz_class& a,
                const mpz_class& b) {
  T r = Make<T>(777);
  (ring.*op)(Make<T>(a), Make<T>(b), r);
  return Value(r);
}

// Rows where the sum or difference meets 0, m or 2^256. For instance (m - 1) + (m - 1) = 2m - 2
// exceeds 2^256, and one subtraction of m leaves m - 2. The two operands near 2^200 agree in every
// word but the lowest, so the comparison is settled only there, and 5 - 9 wraps to m - 4. An
// operand equal to m is taken too, and m - 0 must give 0.
TEST(RingEdges, AdditionAndSubtractionRows) {
  Ring256 ring(Make<T256>(kM));
  using I = IRing<256, T256>;
  const mpz_class a = kM / 3;
  const struct {
    const char* name;
    void (I::*op)(const T256&, const T256&, T256&) const;
    mpz_class x, y, want;
  } rows[] = {
      {"a + (m - a) = 0", &I::Add, a, kM - a, 0},
      {"carry into the spare word", &I::Add, kM - 1, kM - 1, kM - 2},
      {"x - x", &I::Sub, a, a, 0},
      {"x - 0", &I::Sub, a, 0, a},
      {"0 - y", &I::Sub, 0, a, kM - a},
      {"0 - (m - 1)", &I::Sub, 0, kM - 1, 1},
      {"m - y", &I::Sub, kM, a, kM - a},
      {"m - 0 stays below m", &I::Sub, kM, 0, 0},
      {"differ in word 0 only", &I::Sub, Pow2(200) + 5, Pow2(200) + 9, kM - 4},
  };
  for (const auto& row : rows) EXPECT_EQ(Apply(ring, row.op, row.x, row.y), row.want) << row.name;

  T256 r;
  // The sum is exactly m, which must come out as 0; a test for greater than m alone would leave m.
  ring.AddWord(Make<T256>(kM - 1), 1, r);
  EXPECT_EQ(Value(r), 0);
  ring.AddWord(Make<T256>(a), 0, r);
  EXPECT_EQ(Value(r), a);
  // 5 - 7 wraps to m - 2, while 2^32 - 1 stays positive but has to borrow from word 1, leaving
  // 0xFFFFFFFF in word 0.
  const struct {
    mpz_class x;
    uint32_t w;
    mpz_class want;
  } wordRows[] = {{a, 0, a}, {0, 1, kM - 1}, {5, 7, kM - 2}, {Pow2(32), 1, Pow2(32) - 1}, {kM, 1, kM - 1}};
  for (const auto& row : wordRows) {
    // Words above the element and the old result must not matter.
    T256 x = Make<T256>(row.x);
    // The first word past the element. Value reads just kWords words, so the junk can show up only
    // if the subtraction itself takes it in.
    x.w[T256::kWords] = 0xDEADBEEF;
    r = Make<T256>(Pow2(255) + 3);
    ring.SubWord(x, row.w, r);
    EXPECT_EQ(Value(r), row.want) << row.x.get_str(16) << " - " << row.w;
    // The in-place form gets the same x, with the junk word still above it.
    ring.SubWordInPlace(row.w, x);
    EXPECT_EQ(Value(x), row.want);
  }
  // Negating zero gives zero, never m.
  T256 zero = Make<T256>(0);
  ring.Negate(zero, r);
  EXPECT_EQ(Value(r), 0);
  ring.NegateInPlace(zero);
  EXPECT_EQ(Value(zero), 0);
  T256 x = Make<T256>(a);
  // Operand and destination are one object, so a word must be read before it is overwritten.
  ring.SubInPlace(x, x);
  EXPECT_EQ(Value(x), 0);
  x = Make<T256>(a);
  // With a = m / 3 the sum 2a is still below m, so this row is about the shared object, not the
  // reduction.
  ring.AddInPlace(x, x);
  EXPECT_EQ(Value(x), 2 * a % kM);
}

// The same values go through two rings that differ in number type and reducer, and both must agree
// with GMP.
TEST(RingEdges, ReductionShiftAndProductRows) {
  Ring256 single(Make<T256>(kM));
  Ring256x parallel(Make<TLargeNum2x<256>>(kM));
  const mpz_class a = kM / 5 + 12345;
  // (m - 1)^2 is the largest product of two residues and reduces to 1; m^2 - 1 is the largest
  // value below m^2 and reduces to m - 1.
  const mpz_class inputs[] = {0, a, kM, (kM - 1) * (kM - 1), kM * kM - 1};
  for (const mpz_class& x : inputs) {
    T256 t = Make<T256>(x);
    single.Reduce(t, t);
    EXPECT_EQ(Value(t), x % kM);
    TLargeNum2x<256> u = Make<TLargeNum2x<256>>(x);
    parallel.Reduce(u, u);
    EXPECT_EQ(Value(u), x % kM);
  }
  T256 r;
  // m - 1 is -1 modulo m, so its square is 1.
  single.Sqr(Make<T256>(kM - 1), r);
  EXPECT_EQ(Value(r), 1);
  single.Mul(Make<T256>(a), Make<T256>(1), r);
  EXPECT_EQ(Value(r), a);
  single.Mul(Make<T256>(a), Make<T256>(0), r);
  EXPECT_EQ(Value(r), 0);
  single.MulWord(Make<T256>(a), 1, r);
  EXPECT_EQ(Value(r), a);
  single.MulWord(Make<T256>(a), 0, r);
  EXPECT_EQ(Value(r), 0);

  // An unreduced operand shifted by 0 comes out reduced; bits pushed past the
  // top word are lost before the reduction.
  const mpz_class big = Pow2(288) - 1;
  // A shift by 32 moves whole words with no bit part, while 287 = 8 * 32 + 31 combines the two.
  // For big, 288 ones shifted by 40, the bits from 288 up drop out first, and what is reduced is
  // 2^288 - 2^40.
  const struct {
    mpz_class x;
    uint32_t s;
    mpz_class want;
  } shiftRows[] = {
      {kM + 7, 0, 7}, {a, 1, 2 * a % kM}, {a, 32, (a << 32) % kM}, {big, 40, ((big << 40) % Pow2(288)) % kM},
      {a, 287, ((a << 287) % Pow2(288)) % kM},
  };
  for (const auto& row : shiftRows) {
    single.ShiftLeft(Make<T256>(row.x), row.s, r);
    EXPECT_EQ(Value(r), row.want) << row.s;
  }
  // Right shifts do not reduce the operand first: m + 2 gives (m + 2) / 2, where its residue 2
  // would give 1.
  single.ShiftRight1(Make<T256>(kM + 2), r);
  EXPECT_EQ(Value(r), (kM + 2) / 2);
  single.ShiftRight(Make<T256>(a), 0, r);
  EXPECT_EQ(Value(r), a);
  single.ShiftRight(Make<T256>(a), 256, r);
  EXPECT_EQ(Value(r), 0);
  // The result 2^256 - 1 is greater than m, so a right shift does not reduce its result either.
  single.ShiftRight(Make<T256>(big), 32, r);
  EXPECT_EQ(Value(r), big >> 32);
}

TEST(RingEdges, ExponentRows) {
  Ring256 ring(Make<T256>(kM));
  T256 r;
  ring.PowWord(Make<T256>(5), 0, r);
  EXPECT_EQ(Value(r), 1);
  ring.Pow(Make<T256>(5), Make<TBigReg<256>>(0), r);
  EXPECT_EQ(Value(r), 1);
  // Without a fixed exponent the slot is refused: 0.
  r = Make<T256>(4242);
  ring.PowFixed(Make<T256>(5), r);
  EXPECT_EQ(Value(r), 0);
  // Modulo 1 the only residue is 0, so the usual x^0 = 1 must itself be reduced to 0.
  Ring256 one(Make<T256>(1));
  one.PowWord(Make<T256>(0), 0, r);
  EXPECT_EQ(Value(r), 0);
}

// The inversion pair: known rows, no false inverse for an even modulus and an
// even operand, and zero operands returning at once.
TEST(RingInversion, Rows) {
  // No residue is negative, so -1 can stand for "no inverse, r keeps its old value".
  const mpz_class unchanged = -1;
  // Solvable rows include 3 * 3 = 9 = 1 mod 8 and 5 * 5 = 25 = 1 mod 12; 10 and 12 share the
  // factor 2 and have no inverse. Modulus 1 counts as solvable, with 0 written as the answer.
  const struct {
    mpz_class m, a, want;
  } rows[] = {
      {8, 3, 3},   {12, 5, 5},  {9, 3, unchanged},  {9, 9, unchanged}, {kM, 1, 1}, {kM, kM - 1, kM - 1},
      {kM, kM + 1, 1}, {1, 5, 0}, {kM, 0, unchanged}, {12, 0, unchanged}, {12, 4, unchanged}, {Pow2(255), 6, unchanged},
      {Pow2(200), 2, unchanged}, {12, 10, unchanged},
  };
  // Differs from every wanted value in the rows, so finding it in r proves that nothing was
  // written.
  const mpz_class marker = 31337;
  for (const auto& row : rows) {
    SCOPED_TRACE(row.m.get_str() + " " + row.a.get_str());
    Ring256 ring(Make<T256>(row.m));
    T256 r = Make<T256>(marker);
    ring.Inverse(Make<T256>(row.a), r);
    EXPECT_EQ(Value(r), row.want == unchanged ? marker : row.want);
    r = Make<T256>(marker);
    const bool written = ring.Invert(Make<T256>(row.a), r);
    EXPECT_EQ(written, row.want != unchanged);
    EXPECT_EQ(Value(r), row.want == unchanged ? marker : row.want);
    // InvertOdd is tried on odd moduli only; the even rows are left to Inverse and Invert.
    if (mpz_odd_p(row.m.get_mpz_t())) {
      r = Make<T256>(marker);
      EXPECT_EQ(ring.InvertOdd(Make<T256>(row.a), r), row.want != unchanged);
      EXPECT_EQ(Value(r), row.want == unchanged ? marker : row.want);
    }
    // The result may overwrite the operand.
    T256 same = Make<T256>(row.a);
    ring.Inverse(same, same);
    // Without an inverse the operand must survive in place, unreduced: 9 modulo 9 stays 9.
    EXPECT_EQ(Value(same), row.want == unchanged ? row.a : row.want);
  }
}

// Both algorithms agree for odd moduli, and Invert matches GMP for even ones.
TEST(RingInversion, AgreesWithGmp) {
  RandomNumbers rnd(21);
  for (int i = 0; i < 200; ++i) {
    const bool odd = i % 2 == 0;
    // Lengths run from 2 to 256 bits, as Uint(255) yields 0 to 254.
    const unsigned bits = 2 + rnd.Uint(255);
    mpz_class m = rnd.Bits(bits);
    if (odd) mpz_setbit(m.get_mpz_t(), 0); else mpz_clrbit(m.get_mpz_t(), 0);
    if (m < 2) continue;
    Ring256 ring(Make<T256>(m));
    // From 1 to 2^256 - 1 whatever the size of m, so for short moduli the operand is mostly
    // unreduced. Zero is left to the fixed rows.
    const mpz_class a = rnd.Below(Pow2(256) - 1) + 1;
    mpz_class inv;
    const bool exists = mpz_invert(inv.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t()) != 0;
    T256 r = Make<T256>(0);
    ASSERT_EQ(ring.Invert(Make<T256>(a), r), exists) << m.get_str(16) << " " << a.get_str(16);
    if (exists) {
      ASSERT_EQ(Value(r), inv);
    }
    if (odd) {
      // Starts at 0 like r, so the two can be compared even when no inverse exists and neither is
      // written.
      T256 s = Make<T256>(0);
      ASSERT_EQ(ring.InvertOdd(Make<T256>(a), s), exists);
      ASSERT_EQ(Value(s), Value(r));
    }
  }
}

TEST(MontgomeryRing, ConstantsForEveryWordBoundary) {
  RandomNumbers rnd(22);
  // Lengths 32j + 1 make R much larger than m; 32j fills the top word.
  for (unsigned bits : {2u, 31u, 32u, 33u, 63u, 64u, 65u, 257u, 480u, 481u, 511u, 512u}) {
    const mpz_class m = rnd.OddBits(bits);
    // Owned through the interface and cast back, because the Montgomery constants are members of
    // the concrete class.
    std::unique_ptr<IRing<512, TLargeNum<512>>> owner(new Mont512(Make<TLargeNum<512>>(m)));
    const auto& ring = static_cast<const Mont512&>(*owner);
    ASSERT_TRUE(ring.IsUsable());
    // Length in words, rounded up: 32 bits give k = 1, 33 give 2, 480 give 15 and 481 give 16.
    const int k = static_cast<int>((bits + 31) / 32);
    EXPECT_EQ(ring.montK, k);
    const mpz_class R = Pow2(32 * k);
    EXPECT_EQ(Value(ring.rModM, TLargeNum<512>::kDoubleWords), R % m);
    // The 2-bit modulus is 3, with R = 2^32: rInv = 1 and mPrime = 1431655765 satisfy it, since 3
    // * 1431655765 = 2^32 - 1.
    EXPECT_EQ(R * Value(ring.rInv) - m * Value(ring.mPrime, TLargeNum<512>::kDoubleWords), 1) << bits;
  }
}

// Even, zero, unit and oversized moduli are refused at once.
TEST(MontgomeryRing, RefusesUnusableModulus) {
  // 2^512 + 1 is odd, so it is turned down for its 513 bits alone. Modulus 1 is refused here
  // although the plain ring computes with it.
  const mpz_class moduli[] = {0, 1, 2, 1000, Pow2(511), Pow2(512) + 1};
  for (const mpz_class& m : moduli) {
    Mont512 ring(Make<TLargeNum<512>>(m));
    EXPECT_FALSE(ring.IsUsable()) << m.get_str(16);
    EXPECT_EQ(Value(ring.mPrime, TLargeNum<512>::kDoubleWords), 0);
  }
  // The modulus is odd and fits in 512 bits; it is the 513-bit exponent that makes this ring
  // unusable.
  Pre512 wide(Make<TLargeNum<512>>(Pow2(511) + 1), Make<TBigReg<512>>(Pow2(512) + 3));
  EXPECT_FALSE(wide.IsUsable());
}

// The window digits add up to the exponent: odd, positive and below 2^(w-1).
TEST(MontgomeryRing, PrecomputedDigits) {
  RandomNumbers rnd(23);
  const mpz_class m = rnd.OddBits(2048);
  const mpz_class exponents[] = {0, 1, rnd.Bits(2048), rnd.SparseBits(2000)};
  for (const mpz_class& e : exponents) {
    std::unique_ptr<Pre2048> ring(new Pre2048(Make<TLargeNumMx<2048>>(m), Make<TBigReg<2048>>(e)));
    ASSERT_TRUE(ring->IsUsable());
    EXPECT_EQ(ring->exponent.w[0], Make<TBigReg<2048>>(e).w[0]);
    mpz_class sum = 0;
    // Digit i has weight 2^i, so the exponent is rebuilt from the highest digit down. Digits 1, 0,
    // 3 from index 0 up would give 3, then 6, then 13.
    for (int i = ring->expDigitCount - 1; i >= 0; --i) {
      const int d = ring->expDigits[i];
      sum = 2 * sum + d;
      if (d != 0) {
        EXPECT_TRUE(d % 2 != 0);
        EXPECT_GT(d, 0);
        EXPECT_LT(d, 1 << (Pre2048::kWindow - 1));
      }
    }
    EXPECT_EQ(sum, e);
    // No digits at all for exponent 0: the loop above does not run and sum keeps its initial 0.
    if (e == 0) {
      EXPECT_EQ(ring->expDigitCount, 0);
    }
  }
}

// Secret moduli, exponents and Montgomery constants leave no copy behind in
// the object's storage once it is destroyed, through either view.
TEST(RingRelease, WipesSecrets) {
  using T = TLargeNum<512>;
  RandomNumbers rnd(24);
  const mpz_class m = rnd.OddBits(512);
  const mpz_class e = rnd.Bits(510);
  const T tm = Make<T>(m);
  const TBigReg<512> te = Make<TBigReg<512>>(e);
  // The storage is allocated apart from the object, so its bytes can still be read after the
  // destructor has run; a plain delete would release them first.
  void* storage = ::operator new(sizeof(Pre512), std::align_val_t{16});
  Pre512* ring = ::new (storage) Pre512(tm, te);
  ASSERT_TRUE(ring->IsUsable());
  T r;
  // Runs an exponentiation first, so the object is searched after real use and not just after
  // construction.
  ring->PowFixed(Make<T>(3), r);
  // Copied out now, as the member is gone once the destructor has run.
  const mpz_class rInv = Value(ring->rInv);
  IReducer<512, T>* reducerView = ring;
  // Ends the object's life but keeps the memory. The call through this base must reach the
  // destructor of the whole Pre512, or the other parts would keep their contents.
  reducerView->~IReducer();
  const auto* bytes = static_cast<const uint8_t*>(storage);
  const auto contains = [&](const uint32_t* words, int count) {
    // Slides a 16-byte window, four words, over the storage one word at a time; the bound keeps
    // the last window inside the object.
    for (size_t off = 0; off + 16 <= sizeof(Pre512); off += 4) {
      if (std::memcmp(bytes + off, words, 16) == 0) return true;
    }
    (void)count;
    return false;
  };
  EXPECT_FALSE(contains(tm.w, 4));
  // Words 8 to 11 begin the upper half of the 16-word modulus, so a wipe that stopped halfway
  // would be noticed.
  EXPECT_FALSE(contains(tm.w + 8, 4));
  EXPECT_FALSE(contains(te.w, 4));
  EXPECT_FALSE(contains(te.w + 8, 4));
  // Back from mpz_class to words, the form in which the object held it.
  const T tinv = Make<T>(rInv);
  EXPECT_FALSE(contains(tinv.w, 4));
  ::operator delete(storage, std::align_val_t{16});
}

// Kept out of line so that the deletion really goes through the view.
template <class View>
[[gnu::noinline]] void DeleteThrough(View* view) {
  delete view;
}

TEST(RingRelease, AlignedAndDeletedThroughEitherView) {
  using T = TLargeNum2x<2048>;
  for (int i = 0; i < 3; ++i) {
    // 2^2047 + 1, + 3 and + 5: odd and exactly 2048 bits long, as this ring requires.
    auto* ring = new TIntMontRing<2048, TBigReg<2048>, T, TBarrettReducer<2048, T>>(Make<T>(Pow2(2047) + 2 * i + 1));
    ASSERT_NE(ring, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring) % 16, 0u);
    // Rounds 0 and 2 delete through the ring interface, round 1 through the reducer. The two base
    // pointers may differ in address, yet either must release the same allocation.
    if (i % 2 == 0) {
      DeleteThrough<IRing<2048, T>>(ring);
    } else {
      DeleteThrough<IReducer<2048, T>>(ring);
    }
  }
}

}  // namespace
}  // namespace cryptolib::test
