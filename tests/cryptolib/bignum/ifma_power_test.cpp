// The AVX-512 IFMA power against GMP's mpz_powm and against the portable
// fixed-window power, at the three sizes it serves (the CRT halves of 2048-,
// 3072- and 4096-bit RSA keys): moduli of all ones, with the smallest top
// limb of an RSA prime, random, and short in their top limb; bases 0, 1,
// m - 1, all ones below m and random; exponents 0, 1, all ones and random,
// of lengths that leave the top window full and partial; and two powers
// side by side, as the halves of an RSA key run. On a processor
// without IFMA (or under VY_PORTABLE_CRYPTO=1) the test reports a skip.
#include <gtest/gtest.h>

#include <vector>

#include "cryptolib/rings/exp/mont_ifma.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"
#include "cryptolib/rsa/rsa_crt.h"
#include "tests/cryptolib/bignum/gmp_oracle.h"

namespace cryptolib::test {
namespace {

using limbs::u64;

template <int L>
std::vector<Words> Moduli(OperandSource& source) {
  constexpr int n = 2 * L;
  std::vector<Words> moduli = {Words(n, 0xFFFFFFFFu), Words(n, 0), source.Full(n), source.Full(n)};
  moduli[1][0] = source.Word() | 1;
  moduli[1][n - 1] = 0x80000000u;
  moduli[2][n - 1] |= 0x80000000u;
  moduli[3][n - 1] = 1;  // a modulus far below 2^(64 L)
  for (Words& m : moduli) m[0] |= 1;
  return moduli;
}

// The number of all ones one bit shorter than m, so below m.
mpz_class AllOnesBelow(const mpz_class& m) {
  return PowerOfTwo(static_cast<unsigned>(mpz_sizeinbase(m.get_mpz_t(), 2)) - 1) - 1;
}

// base^e mod m by the portable power, through the modulus object of the
// RSA CRT halves (its Montgomery constants made the way the key load makes
// them).
template <int L>
Words PortablePower(const Words& mw, const Words& baseW, const Words& e, int bits) {
  TMontModulus<L> modulus;
  modulus.Set(mw.data());
  u64 base[L], acc[L], out[L];
  limbs::Load(base, baseW.data(), 2 * L);
  modulus.Enter(base, base);
  EXPECT_TRUE(TLimbSecretExp<L>::Run(modulus.m, modulus.m0inv, modulus.one, base, e.data(),
                                     static_cast<int32_t>(e.size()), bits, acc));
  modulus.Leave(acc, out);
  Words w(2 * L);
  limbs::Store(w.data(), out, 2 * L);
  return w;
}

template <int L>
void CheckPowers(uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  constexpr int n = 2 * L;
  OperandSource source(seed);
  for (const Words& mw : Moduli<L>(source)) {
    const mpz_class m = ToMpz(mw);
    TMontModulus<L> modulus;
    modulus.Set(mw.data());
    const std::vector<mpz_class> bases = {0, 1, m - 1, AllOnesBelow(m), ToMpz(source.Full(n)) % m};
    // Exponents of the modulus's length (a partial top window at each of
    // these sizes) and of a length that fills its top window.
    struct Exponent {
      Words words;
      int bits;
    };
    std::vector<Exponent> exponents = {{Words(n, 0), 64 * L}, {Words(n, 0), 64 * L}, {Words(n, 0xFFFFFFFFu), 64 * L},
                                       {source.Full(n), 64 * L}, {source.Full(n), 64 * L - (64 * L) % 5}};
    exponents[1].words[0] = 1;
    Exponent& shortened = exponents.back();
    shortened.words = FromMpz(ToMpz(shortened.words) % PowerOfTwo(shortened.bits), n);
    for (const mpz_class& b : bases) {
      const Words bw = FromMpz(b, n);
      u64 base[L], out[L];
      limbs::Load(base, bw.data(), n);
      for (const Exponent& e : exponents) {
        ASSERT_TRUE(
            limbs::TIfmaPower<L>::Run({modulus.m, modulus.m0inv, modulus.rr, base, e.words.data(), out}, n, e.bits));
        Words got(n);
        limbs::Store(got.data(), out, n);
        mpz_class expected;
        mpz_powm(expected.get_mpz_t(), b.get_mpz_t(), ToMpz(e.words).get_mpz_t(), m.get_mpz_t());
        ASSERT_EQ(ToMpz(got), expected) << "base " << b.get_str(16) << " exponent " << ToMpz(e.words).get_str(16)
                                        << " modulus " << m.get_str(16);
        ASSERT_EQ(got, PortablePower<L>(mw, bw, e.words, e.bits));
      }
    }
  }
}

// Two powers side by side, as the RSA halves run (a form of the product
// of its own): each equals GMP's, for bases m - 1, all ones below m and
// random, and exponents of all ones and random.
template <int L>
void CheckPair(uint64_t seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs, pair");
  constexpr int n = 2 * L;
  OperandSource source(seed);
  const std::vector<Words> moduli = Moduli<L>(source);
  const auto base = [&](const mpz_class& m, int kind) {
    if (kind == 0) return FromMpz(m - 1, n);
    if (kind == 1) return FromMpz(AllOnesBelow(m), n);
    return FromMpz(ToMpz(source.Full(n)) % m, n);
  };
  for (size_t first = 0; first + 1 < moduli.size(); ++first) {
    for (int baseKind = 0; baseKind < 3; ++baseKind) {
      for (bool allOnes : {true, false}) {
        TMontModulus<L> mods[2];
        u64 bases[2][L], outs[2][L];
        Words exponents[2];
        limbs::IfmaPowerArgs args[2];
        for (int k = 0; k < 2; ++k) {
          mods[k].Set(moduli[first + k].data());
          // The two halves take different kinds of base, so that each kind
          // meets the other.
          const Words bw = base(ToMpz(moduli[first + k]), (baseKind + k) % 3);
          limbs::Load(bases[k], bw.data(), n);
          exponents[k] = allOnes ? Words(n, 0xFFFFFFFFu) : source.Full(n);
          args[k] = {mods[k].m, mods[k].m0inv, mods[k].rr, bases[k], exponents[k].data(), outs[k]};
        }
        ASSERT_TRUE(limbs::TIfmaPower<L>::RunPair(args[0], args[1], n, 64 * L));
        for (int k = 0; k < 2; ++k) {
          Words got(n), bw(n);
          limbs::Store(got.data(), outs[k], n);
          limbs::Store(bw.data(), bases[k], n);
          mpz_class expected;
          mpz_powm(expected.get_mpz_t(), ToMpz(bw).get_mpz_t(), ToMpz(exponents[k]).get_mpz_t(),
                   ToMpz(moduli[first + k]).get_mpz_t());
          EXPECT_EQ(ToMpz(got), expected) << "half " << k << " base " << ToMpz(bw).get_str(16);
        }
      }
    }
  }
}

TEST(IfmaPower, AgreesWithGmpAndThePortablePowerAt16_24_32And64Limbs) {
  if (!limbs::IfmaUsable()) {
    GTEST_SKIP() << (PortableCryptoForced() ? "portable code forced by VY_PORTABLE_CRYPTO"
                                            : "the processor lacks AVX-512 IFMA");
  }
  CheckPowers<16>(11);
  CheckPowers<24>(12);
  CheckPowers<32>(13);
  CheckPowers<64>(17);
  CheckPair<16>(14);
  CheckPair<24>(15);
  CheckPair<32>(16);
  CheckPair<64>(18);
}

}  // namespace
}  // namespace cryptolib::test
