// The Montgomery product, square and reduction kernels of the RSA sizes, and
// the plain product and square of those sizes and the square of four limbs,
// under memcheck, with the operands, the modulus (an RSA prime is secret) and
// its inverse word marked undefined: a branch or an address computed from them is
// reported. The MULX/ADX rows run under valgrind whatever its processor
// reports (it translates MULX and ADCX/ADOX), natively only where the
// processor has them; the dispatching entry points run whichever kernel the
// process chose (under valgrind the portable columns). Results are checked
// against GMP.
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <valgrind/memcheck.h>

#include <cstring>
#include <random>

#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/common/cpu_features.h"

namespace cryptolib::test {
namespace {

using limbs::u64;

mpz_class FromLimbs(const u64* x, int count) {
  mpz_class r;
  mpz_import(r.get_mpz_t(), static_cast<size_t>(count), -1, sizeof(u64), 0, 0, x);
  return r;
}

template <int L>
void ToLimbs(const mpz_class& v, u64* x) {
  std::memset(x, 0, sizeof(u64) * L);
  mpz_export(x, nullptr, -1, sizeof(u64), 0, 0, v.get_mpz_t());
}

template <int L>
void MarkSecret(u64 (&x)[L]) {
  VALGRIND_MAKE_MEM_UNDEFINED(x, sizeof x);
}

template <int L>
void MarkKnown(u64 (&x)[L]) {
  VALGRIND_MAKE_MEM_DEFINED(x, sizeof x);
}

bool RowsRunHere() {
  return RUNNING_ON_VALGRIND || (CpuHas(CpuFeature::kBmi2) && CpuHas(CpuFeature::kAdx));
}

template <int L>
void CheckSecretKernels(unsigned seed) {
  SCOPED_TRACE(::testing::Message() << L << " limbs");
  using K = limbs::TMontLimbs<L>;
  std::mt19937_64 gen(seed);
  u64 m[L], a[L], b[L], r[L];
  for (int i = 0; i < L; ++i) m[i] = gen();
  m[0] |= 1;
  m[L - 1] |= u64{1} << 63;
  const mpz_class mz = FromLimbs(m, L);
  ToLimbs<L>(FromLimbs(m, L) - 1 - (mpz_class(gen()) << 64), a);  // near m
  for (int i = 0; i < L; ++i) b[i] = gen();
  ToLimbs<L>(FromLimbs(b, L) % mz, b);
  mpz_class rInv, radix = mpz_class(1) << (64 * L);
  mpz_invert(rInv.get_mpz_t(), radix.get_mpz_t(), mz.get_mpz_t());
  const mpz_class az = FromLimbs(a, L), bz = FromLimbs(b, L);
  const mpz_class product = az * bz * rInv % mz, square = az * az * rInv % mz;
  u64 m0inv[1] = {limbs::NegInverse64(m[0])};

  auto check = [&](auto kernel, const mpz_class& want, const char* what) {
    MarkSecret(a);
    MarkSecret(b);
    MarkSecret(m);
    MarkSecret(m0inv);
    kernel();
    MarkKnown(r);
    MarkKnown(a);
    MarkKnown(b);
    MarkKnown(m);
    MarkKnown(m0inv);
    EXPECT_EQ(FromLimbs(r, L), want) << what;
  };
  check([&] { K::Mul(r, a, b, m, m0inv[0]); }, product, "product");
  check([&] { K::Sqr(r, a, m, m0inv[0]); }, square, "square");
  if constexpr (K::kAdxSize) {
    if (RowsRunHere()) {
      check([&] { K::MulRowsAdx(r, a, b, m, m0inv[0]); }, product, "MULX/ADX rows");
      check([&] { K::SqrRowsAdx(r, a, m, m0inv[0]); }, square, "MULX/ADX square rows");
    }
  }
  // The reduction alone (the CRT halves reduce secret residues), by the
  // kernel chosen and by the rows, on a secret 2L-limb t = a b.
  u64 t[2 * L], tRows[2 * L];
  ToLimbs<2 * L>(az * bz, t);
  auto checkReduction = [&](auto kernel, const char* what) {
    MarkSecret(t);
    check(kernel, product, what);
    MarkKnown(t);
  };
  checkReduction([&] { K::Reduce(r, t, m, m0inv[0]); }, "reduction");
  if constexpr (K::kAdxReduceSize) {
    if (RowsRunHere()) {
      checkReduction(
          [&] {
            std::memcpy(tRows, t, sizeof t);
            K::ReduceRowsAdx(r, tRows, m, m0inv[0]);
          },
          "reduction rows");
    }
  }
  // The plain product and square (the CRT recombination multiplies secret
  // halves), by the kernel chosen and by the rows.
  u64 wide[2 * L];
  auto checkWide = [&](auto kernel, const mpz_class& want, const char* what) {
    MarkSecret(a);
    MarkSecret(b);
    kernel();
    VALGRIND_MAKE_MEM_DEFINED(wide, sizeof wide);
    MarkKnown(a);
    MarkKnown(b);
    EXPECT_EQ(FromLimbs(wide, 2 * L), want) << what;
  };
  checkWide([&] { limbs::MulLimbs<L>(wide, a, b); }, az * bz, "plain product");
  checkWide([&] { limbs::SqrLimbs<L>(wide, a); }, az * az, "plain square");
  // One split, whatever size the dispatch would split from: its differences'
  // signs are secret and must only ever select by mask.
  checkWide([&] { limbs::KaratsubaMul<L>(wide, a, b); }, az * bz, "one Karatsuba split");
  checkWide([&] { limbs::KaratsubaSqr<L>(wide, a); }, az * az, "one Karatsuba square split");
  if constexpr (limbs::kAdxProductRows<L>) {
    if (RowsRunHere()) {
      checkWide([&] { limbs::ProductRowsAdx<L>(wide, a, b); }, az * bz, "plain product rows into the result");
      checkWide(
          [&] {
            u64 t[2 * L + 1] = {};
            limbs::TMontRowsAdx<L>::Product(t, a, b);
            std::memcpy(wide, t, sizeof wide);
          },
          az * bz, "plain product rows");
      checkWide(
          [&] {
            u64 t[limbs::TMontRowsAdx<L>::kSqrLimbs] = {};
            limbs::TMontRowsAdx<L>::Square(t, a);
            std::memcpy(wide, t, sizeof wide);
          },
          az * az, "plain square rows");
    }
  }
}

TEST(SecretMontgomeryRows, EveryRsaSizeRunsWithoutSecretBranches) {
  static_assert(limbs::TMontLimbs<16>::kAdxSize == limbs::kAdxRowsBuilt &&
                    limbs::TMontLimbs<64>::kAdxSize == limbs::kAdxRowsBuilt,
                "the RSA sizes are served by the rows");
  CheckSecretKernels<16>(1);
  CheckSecretKernels<24>(2);
  CheckSecretKernels<32>(3);
  CheckSecretKernels<48>(4);
  CheckSecretKernels<64>(5);
}

// The square of four limbs (the 256-bit numbers' square) on a secret
// operand: by the dispatch, and by the MULX/ADX kernel itself where the rows
// run.
TEST(SecretMontgomeryRows, FourLimbSquareRunsWithoutSecretBranches) {
  std::mt19937_64 gen(6);
  u64 a[4], wide[8];
  for (u64& x : a) x = gen();
  const mpz_class az = FromLimbs(a, 4);
  auto check = [&](auto kernel, const char* what) {
    MarkSecret(a);
    kernel();
    VALGRIND_MAKE_MEM_DEFINED(wide, sizeof wide);
    MarkKnown(a);
    EXPECT_EQ(FromLimbs(wide, 8), az * az) << what;
  };
  check([&] { limbs::SqrLimbs<4>(wide, a); }, "plain square");
#if defined(__x86_64__)
  if (RowsRunHere()) check([&] { limbs::Sqr4Adx(wide, a); }, "MULX/ADX square of four limbs");
#endif
}

}  // namespace
}  // namespace cryptolib::test
