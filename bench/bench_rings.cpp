// Modular multiplication of the rings (every back-end with its own reducer)
// and of the 256-bit Barrett field, beside OpenSSL's BN_mod_mul_montgomery
// and its products of the same work on standard-form residues
// (BN_mod_mul_reciprocal, BN_mod_mul);
// the Montgomery kernels beside OpenSSL's product, square and reduction;
// the constant-time power's table scans; the rings' Montgomery product and
// BN_mod_mul_montgomery in alternating turns.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/paired_turns.h"
#include "cryptolib/bignum/mont_limbs.h"
#include "cryptolib/rings/exp/limb_scan_avx2.h"
#include "cryptolib/rings/exp/limb_secret_exp.h"
#include "cryptolib/rings/exp/mont_kernels.h"
#include "cryptolib/rings/ring_instances.h"

namespace {

template <class Num>
Num RandomNumber(int bits, uint32_t seed) {
  std::mt19937 gen(seed);
  Num n;
  std::memset(&n, 0, sizeof n);
  for (int i = 0; i < bits / 32; ++i) n.w[i] = gen();
  n.w[bits / 32 - 1] |= 0x80000000u;
  return n;
}

template <int N, class T, class R>
void OurRingMul(benchmark::State& state) {
  using Ring = cryptolib::TIntRing<N, cryptolib::TBigReg<N>, T, R>;
  T m = RandomNumber<T>(N, 1);
  m.w[0] |= 1;
  std::unique_ptr<Ring> ring(new Ring(m));
  T a, b, r;
  ring->RandomRand(a);
  ring->RandomRand(b);
  for (auto _ : state) {
    ring->Mul(a, b, r);
    benchmark::DoNotOptimize(r.w);
  }
}

void OurFieldMul256(benchmark::State& state) {
  using Field = cryptolib::TFpField<256, cryptolib::TBarrettReducer<256, cryptolib::TBigNum<256>>>;
  auto p = RandomNumber<cryptolib::TBigNum<256>>(256, 2);
  p.w[0] |= 1;
  std::unique_ptr<Field> field(new Field(p));
  cryptolib::TBigNum<256> a, b, r;
  field->RandomRand(a);
  field->RandomRand(b);
  for (auto _ : state) {
    field->Mul(a, b, r);
    benchmark::DoNotOptimize(r.w);
  }
}

// OpenSSL's modular products, each timed on residues made once.
enum class OpenSslProduct {
  kMontgomery,           // BN_mod_mul_montgomery, Montgomery-form residues
  kMontgomerySquare,     // the same of a times itself, which OpenSSL's
                         // assembler takes to its square (bn_sqr8x_mont
                         // where the limb count is a multiple of 8)
  kMontgomeryReduction,  // BN_from_montgomery of a^2, a 2N-bit product
                         // below m R
  kReciprocal,           // BN_mod_mul_reciprocal: its Barrett product with
                         // the modulus's BN_RECP_CTX, standard-form residues
                         // as the rings take
  kPlain,                // BN_mod_mul: product and division, standard form
};

template <int N, OpenSslProduct kProduct>
class OpenSslModProducts {
 public:
  OpenSslModProducts() {
    BN_rand(m_, N, BN_RAND_TOP_ONE, BN_RAND_BOTTOM_ODD);
    BN_MONT_CTX_set(mont_, m_, ctx_);
    BN_RECP_CTX_set(recp_, m_, ctx_);
    BN_rand_range(a_, m_);
    BN_rand_range(b_, m_);
    BN_sqr(t_, a_, ctx_);
  }
  ~OpenSslModProducts() {
    BN_free(r_);
    BN_free(t_);
    BN_free(b_);
    BN_free(a_);
    BN_free(m_);
    BN_RECP_CTX_free(recp_);
    BN_MONT_CTX_free(mont_);
    BN_CTX_free(ctx_);
  }
  OpenSslModProducts(const OpenSslModProducts&) = delete;
  OpenSslModProducts& operator=(const OpenSslModProducts&) = delete;

  bool Once() {
    int done;
    if constexpr (kProduct == OpenSslProduct::kMontgomery) {
      done = BN_mod_mul_montgomery(r_, a_, b_, mont_, ctx_);
    } else if constexpr (kProduct == OpenSslProduct::kMontgomerySquare) {
      done = BN_mod_mul_montgomery(r_, a_, a_, mont_, ctx_);
    } else if constexpr (kProduct == OpenSslProduct::kMontgomeryReduction) {
      done = BN_from_montgomery(r_, t_, mont_, ctx_);
    } else if constexpr (kProduct == OpenSslProduct::kReciprocal) {
      done = BN_mod_mul_reciprocal(r_, a_, b_, recp_, ctx_);
    } else {
      done = BN_mod_mul(r_, a_, b_, m_, ctx_);
    }
    benchmark::DoNotOptimize(r_);
    return done == 1;
  }

 private:
  BN_CTX* ctx_ = BN_CTX_new();
  BN_MONT_CTX* mont_ = BN_MONT_CTX_new();
  BN_RECP_CTX* recp_ = BN_RECP_CTX_new();
  BIGNUM* m_ = BN_new();
  BIGNUM* a_ = BN_new();
  BIGNUM* b_ = BN_new();
  BIGNUM* t_ = BN_new();
  BIGNUM* r_ = BN_new();
};

template <int N, OpenSslProduct kProduct>
void OpenSslModProduct(benchmark::State& state) {
  OpenSslModProducts<N, kProduct> products;
  for (auto _ : state)
    if (!products.Once()) return state.SkipWithError("OpenSSL's product failed");
}

template <int N>
void OpenSslMontMul(benchmark::State& state) {
  OpenSslModProduct<N, OpenSslProduct::kMontgomery>(state);
}

// The Montgomery product of the Montgomery rings.
template <int N>
class OurMontProducts {
 public:
  OurMontProducts() : ring_(MadeRing()), ctx_(*ring_) {
    ring_->RandomRand(a_);
    ring_->RandomRand(b_);
  }
  bool Once() {
    M::Mul(ctx_, a_, b_, r_);
    benchmark::DoNotOptimize(r_.w);
    return true;
  }

 private:
  using T = cryptolib::TLargeNum<N>;
  using Ring = cryptolib::TIntMontRing<N, cryptolib::TBigReg<N>, T, cryptolib::TBarrettReducer<N, T>>;
  using M = cryptolib::TMontgomery<Ring>;
  static std::unique_ptr<Ring> MadeRing() {
    T m = RandomNumber<T>(N, 1);
    m.w[0] |= 1;
    return std::unique_ptr<Ring>(new Ring(m));
  }
  std::unique_ptr<Ring> ring_;
  const typename M::Context ctx_;
  T a_, b_, r_;
};

template <int N>
void OurMontMul(benchmark::State& state) {
  OurMontProducts<N> products;
  for (auto _ : state) products.Once();
}

// Our Montgomery product and BN_mod_mul_montgomery in alternating turns
// (see paired_turns.h); `kCallsPerTurn` calls make a turn of ten
// microseconds or more.
template <int N, int kCallsPerTurn>
void PairedMontMul(benchmark::State& state) {
  OurMontProducts<N> ours;
  OpenSslModProducts<N, OpenSslProduct::kMontgomery> theirs;
  vybench::RunPairedCalls(state, 2000, kCallsPerTurn, ours, theirs);
}

// The Montgomery kernels side by side: fused columns, a full product
// followed by column reduction, and the MULX/ADX rows where they serve; the
// same for the square, and the reduction alone by columns and by rows.
enum class MontForm {
  kFusedColumns,
  kProductThenReduce,
  kFusedSquare,
  kSquareThenReduce,
  kAdxRows,        // the MULX/ADX rows (kAdxSize only)
  kAdxSquareRows,  // their square (kAdxSize only)
  kReduceColumns,
  kReduceRows,     // the reduction rows where they serve
};

template <int L, MontForm kForm>
class OurMontKernels {
 public:
  using u64 = cryptolib::limbs::u64;
  using K = cryptolib::limbs::TMontLimbs<L>;
  static constexpr bool kNeedsAdx = kForm == MontForm::kAdxRows || kForm == MontForm::kAdxSquareRows;
  // False where the form needs the MULX/ADX rows and this processor or size
  // has none.
  static bool Usable() { return !kNeedsAdx || (K::kAdxSize && cryptolib::limbs::AdxRowsUsable()); }

  OurMontKernels() {
    std::mt19937_64 gen(L);
    for (int i = 0; i < L; ++i) {
      m_[i] = gen();
      a_[i] = gen() >> 1;
      b_[i] = gen() >> 1;
    }
    m_[0] |= 1;
    m_[L - 1] |= u64{1} << 63;
    m0inv_ = cryptolib::limbs::NegInverse64(m_[0]);
    cryptolib::limbs::SqrLimbs<L>(t_, a_);
  }

  bool Once() {
    if constexpr (kForm == MontForm::kFusedColumns) {
      K::MulFusedColumns(r_, a_, b_, m_, m0inv_);
    } else if constexpr (kForm == MontForm::kProductThenReduce) {
      cryptolib::limbs::MulLimbs<L>(t_, a_, b_);
      K::ReduceColumns(r_, t_, m_, m0inv_);
    } else if constexpr (kForm == MontForm::kFusedSquare) {
      K::SqrFusedColumns(r_, a_, m_, m0inv_);
    } else if constexpr (kForm == MontForm::kSquareThenReduce) {
      cryptolib::limbs::SqrLimbs<L>(t_, a_);
      K::ReduceColumns(r_, t_, m_, m0inv_);
    } else if constexpr (kForm == MontForm::kAdxRows) {
      if constexpr (K::kAdxSize) K::MulRowsAdx(r_, a_, b_, m_, m0inv_);
    } else if constexpr (kForm == MontForm::kAdxSquareRows) {
      if constexpr (K::kAdxSize) K::SqrRowsAdx(r_, a_, m_, m0inv_);
    } else if constexpr (kForm == MontForm::kReduceColumns) {
      K::ReduceColumns(r_, t_, m_, m0inv_);
    } else {
      K::Reduce(r_, t_, m_, m0inv_);
    }
    benchmark::DoNotOptimize(r_);
    return true;
  }

 private:
  u64 m_[L], a_[L], b_[L], r_[L], t_[2 * L];
  u64 m0inv_;
};

template <int L, MontForm kForm>
void MontKernel(benchmark::State& state) {
  OurMontKernels<L, kForm> kernels;
  if (!kernels.Usable()) return state.SkipWithError("no MULX/ADX on this processor");
  vybench::RunCalls(state, kernels);
}

// A MULX/ADX kernel and its OpenSSL counterpart in alternating turns of
// 640 / L calls: 5 to 30 microseconds from 16 to 64 limbs.
template <int L, MontForm kForm, class Theirs>
void PairedMontKernel(benchmark::State& state) {
  OurMontKernels<L, kForm> ours;
  if (!ours.Usable()) return state.SkipWithError("no MULX/ADX on this processor");
  Theirs theirs;
  vybench::RunPairedCalls(state, 2000, std::max(1, 640 / L), ours, theirs);
}

#define VY_BENCH_MONT_KERNELS(L)                                                 \
  BENCHMARK(MontKernel<L, MontForm::kFusedColumns>)->Name("MontKernel/" #L "/fused-columns");        \
  BENCHMARK(MontKernel<L, MontForm::kProductThenReduce>)->Name("MontKernel/" #L "/product-then-reduce"); \
  BENCHMARK(MontKernel<L, MontForm::kFusedSquare>)->Name("MontKernel/" #L "/fused-square");        \
  BENCHMARK(MontKernel<L, MontForm::kSquareThenReduce>)->Name("MontKernel/" #L "/square-then-reduce");

#define VY_BENCH_MONT_ROWS(L)                                                                                   \
  BENCHMARK(MontKernel<L, MontForm::kAdxRows>)->Name("MontKernel/" #L "/mulx-adx-rows");                       \
  BENCHMARK(OpenSslMontMul<64 * L>)->Name("MontKernel/" #L "/OpenSSL_BN_mod_mul_montgomery");                 \
  BENCHMARK(MontKernel<L, MontForm::kAdxSquareRows>)->Name("MontKernel/" #L "/mulx-adx-square-rows");          \
  BENCHMARK(OpenSslModProduct<64 * L, OpenSslProduct::kMontgomerySquare>)                                      \
      ->Name("MontKernel/" #L "/OpenSSL_BN_mod_mul_montgomery-square");                                        \
  BENCHMARK(MontKernel<L, MontForm::kReduceColumns>)->Name("MontKernel/" #L "/reduce-columns");                \
  BENCHMARK(MontKernel<L, MontForm::kReduceRows>)->Name("MontKernel/" #L "/reduce-rows");                      \
  BENCHMARK(OpenSslModProduct<64 * L, OpenSslProduct::kMontgomeryReduction>)                                  \
      ->Name("MontKernel/" #L "/OpenSSL_BN_from_montgomery");                                                  \
  BENCHMARK(PairedMontKernel<L, MontForm::kAdxRows, OpenSslModProducts<64 * L, OpenSslProduct::kMontgomery>>) \
      ->Name("PairedMontKernel/" #L "/mulx-adx-rows")                                                          \
      ->Iterations(1)                                                                                          \
      ->Unit(benchmark::kMicrosecond);                                                                         \
  BENCHMARK(PairedMontKernel<L, MontForm::kAdxSquareRows,                                                      \
                             OpenSslModProducts<64 * L, OpenSslProduct::kMontgomerySquare>>)                   \
      ->Name("PairedMontKernel/" #L "/mulx-adx-square-rows")                                                   \
      ->Iterations(1)                                                                                          \
      ->Unit(benchmark::kMicrosecond);                                                                         \
  BENCHMARK(PairedMontKernel<L, MontForm::kReduceRows,                                                         \
                             OpenSslModProducts<64 * L, OpenSslProduct::kMontgomeryReduction>>)                \
      ->Name("PairedMontKernel/" #L "/reduce-rows")                                                            \
      ->Iterations(1)                                                                                          \
      ->Unit(benchmark::kMicrosecond);

VY_BENCH_MONT_KERNELS(4)
VY_BENCH_MONT_KERNELS(8)
VY_BENCH_MONT_KERNELS(16)
VY_BENCH_MONT_ROWS(16)
VY_BENCH_MONT_KERNELS(24)
VY_BENCH_MONT_ROWS(24)
VY_BENCH_MONT_KERNELS(32)
VY_BENCH_MONT_ROWS(32)
VY_BENCH_MONT_KERNELS(48)
VY_BENCH_MONT_ROWS(48)
VY_BENCH_MONT_KERNELS(64)
VY_BENCH_MONT_ROWS(64)

// The constant-time power's masked scan of a 32-entry table (a 5-bit
// window): the 128-bit scan and, where the processor has AVX2, the 256-bit.
template <int L, bool kWide>
void LimbScan(benchmark::State& state) {
  using Power = cryptolib::TLimbSecretExp<L>;
  if (kWide && !cryptolib::limbs::ScanAvx2Usable()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  std::mt19937_64 gen(L);
  std::vector<cryptolib::limbs::u64> table(32 * L);
  for (auto& limb : table) limb = gen();
  cryptolib::limbs::u64 out[L];
  cryptolib::limbs::u64 index = 0;
  for (auto _ : state) {
    if constexpr (kWide) {
      cryptolib::limbs::ScanTableAvx2(out, table.data(), 32, L, index);
    } else {
      Power::ScanPairs(out, table.data(), 32, index);
    }
    index = (index + 7) & 31;
    benchmark::DoNotOptimize(out);
  }
}

#define VY_BENCH_LIMB_SCAN(L)                                           \
  BENCHMARK(LimbScan<L, false>)->Name("LimbScan/" #L "/128-bit-lanes"); \
  BENCHMARK(LimbScan<L, true>)->Name("LimbScan/" #L "/256-bit-lanes");

VY_BENCH_LIMB_SCAN(16)
VY_BENCH_LIMB_SCAN(24)
VY_BENCH_LIMB_SCAN(32)

#define VY_BENCH_MONT_MUL(N)                                        \
  BENCHMARK(OurMontMul<N>)->Name("MontMul/" #N "/ours");            \
  BENCHMARK(OpenSslMontMul<N>)->Name("MontMul/" #N "/OpenSSL_BN_mod_mul_montgomery");

VY_BENCH_MONT_MUL(256)
VY_BENCH_MONT_MUL(1024)
VY_BENCH_MONT_MUL(2048)
VY_BENCH_MONT_MUL(4096)
BENCHMARK(PairedMontMul<256, 512>)->Name("PairedMontMul/256")->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairedMontMul<1024, 64>)->Name("PairedMontMul/1024")->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairedMontMul<2048, 16>)->Name("PairedMontMul/2048")->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(PairedMontMul<4096, 4>)->Name("PairedMontMul/4096")->Iterations(1)->Unit(benchmark::kMicrosecond);

#define VY_BENCH_RING_MUL(N)                                                                                      \
  BENCHMARK(OurRingMul<N, cryptolib::TLargeNum<N>, cryptolib::TBarrettReducer<N, cryptolib::TLargeNum<N>>>)       \
      ->Name("ModMul/" #N "/single");                                                                             \
  BENCHMARK(OurRingMul<N, cryptolib::TLargeNum2x<N>, cryptolib::TBarrettReducer2x<N, cryptolib::TLargeNum2x<N>>>) \
      ->Name("ModMul/" #N "/two-section");                                                                        \
  BENCHMARK(OurRingMul<N, cryptolib::TLargeNumMx<N>, cryptolib::TBarrettReducerMx<N, cryptolib::TLargeNumMx<N>>>) \
      ->Name("ModMul/" #N "/team");                                                                               \
  BENCHMARK(OpenSslMontMul<N>)->Name("ModMul/" #N "/openssl-montgomery");                                       \
  BENCHMARK(OpenSslModProduct<N, OpenSslProduct::kReciprocal>)->Name("ModMul/" #N "/openssl-reciprocal");                               \
  BENCHMARK(OpenSslModProduct<N, OpenSslProduct::kPlain>)->Name("ModMul/" #N "/openssl-mod-mul");

VY_BENCH_RING_MUL(1024)
VY_BENCH_RING_MUL(2048)
VY_BENCH_RING_MUL(4096)
VY_BENCH_RING_MUL(16384)
BENCHMARK(OurFieldMul256)->Name("ModMul/256/field");
BENCHMARK(OpenSslMontMul<256>)->Name("ModMul/256/openssl-montgomery");
BENCHMARK(OpenSslModProduct<256, OpenSslProduct::kReciprocal>)->Name("ModMul/256/openssl-reciprocal");
BENCHMARK(OpenSslModProduct<256, OpenSslProduct::kPlain>)->Name("ModMul/256/openssl-mod-mul");

}  // namespace
