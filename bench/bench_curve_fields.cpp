// The prime fields of the curve sizes beside OpenSSL: multiply, square and
// invert per instance against BN_mod_mul_montgomery, the NIST reductions
// (BN_mul then BN_nist_mod_*) and BN_mod_inverse over the same prime; and a
// Montgomery ladder on the 2^255 - 19 instance, the field's operations as a
// ladder strings them together.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>

#include <cstring>
#include <memory>
#include <string>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/rings/constant_time_inverse.h"
#include "cryptolib/rings/ring_instances.h"

namespace {

using cryptolib::TBigNum;

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;

// The prime of an instance: the special reducers' own, else a random prime
// of the full size.
Bn PrimeFor(int bits, bool special) {
  Bn p(BN_new());
  if (!special) {
    BN_generate_prime_ex(p.get(), bits, 0, nullptr, nullptr, nullptr);
  } else if (bits == 255) {
    BN_set_bit(p.get(), 255);
    BN_sub_word(p.get(), 19);
  } else if (bits == 448) {
    Bn t(BN_new());
    BN_set_bit(p.get(), 448);
    BN_set_bit(t.get(), 224);
    BN_sub(p.get(), p.get(), t.get());
    BN_sub_word(p.get(), 1);
  } else {
    const BIGNUM* nist = bits == 192   ? BN_get0_nist_prime_192()
                         : bits == 224 ? BN_get0_nist_prime_224()
                         : bits == 256 ? BN_get0_nist_prime_256()
                         : bits == 384 ? BN_get0_nist_prime_384()
                                       : BN_get0_nist_prime_521();
    BN_copy(p.get(), nist);
  }
  return p;
}

template <int N>
TBigNum<N> FromBn(const BIGNUM* b) {
  TBigNum<N> x;
  std::memset(&x, 0, sizeof x);
  BN_bn2lebinpad(b, reinterpret_cast<unsigned char*>(x.w), sizeof(uint32_t) * TBigNum<N>::kWords);
  return x;
}

enum class Op { kMul, kSqr, kInverse, kInverseConstantTime };

template <int N, class R>
void Ours(benchmark::State& state, Op op, bool special) {
  using Field = cryptolib::TFpField<N, R>;
  Bn p = PrimeFor(N, special);
  std::unique_ptr<Field> field(new Field(FromBn<N>(p.get())));
  TBigNum<N> a, b, r;
  field->RandomRand(a);
  field->RandomRand(b);
  for (auto _ : state) {
    switch (op) {
      case Op::kMul:
        field->Mul(a, b, r);
        break;
      case Op::kSqr:
        field->Sqr(a, r);
        break;
      case Op::kInverse:
        field->Inverse(a, r);
        break;
      case Op::kInverseConstantTime:
        cryptolib::InverseConstantTime(*field, a, r);
        break;
    }
    benchmark::DoNotOptimize(r.w);
  }
}

// OpenSSL's Montgomery product and square, the NIST product (BN_mul, then the
// prime's own reduction) and BN_mod_inverse (its constant-time path too).
enum class BnOp { kMontMul, kMontSqr, kNistMul, kInverse, kInverseConstTime };

void OpenSsl(benchmark::State& state, int bits, bool special, BnOp op) {
  BN_CTX* ctx = BN_CTX_new();
  BN_MONT_CTX* mont = BN_MONT_CTX_new();
  Bn p = PrimeFor(bits, special);
  Bn a(BN_new()), b(BN_new()), r(BN_new());
  BN_MONT_CTX_set(mont, p.get(), ctx);
  BN_rand_range(a.get(), p.get());
  BN_rand_range(b.get(), p.get());
  auto nist = BN_nist_mod_func(p.get());
  if (op == BnOp::kInverseConstTime) BN_set_flags(a.get(), BN_FLG_CONSTTIME);
  for (auto _ : state) {
    switch (op) {
      case BnOp::kMontMul:
        BN_mod_mul_montgomery(r.get(), a.get(), b.get(), mont, ctx);
        break;
      case BnOp::kMontSqr:
        BN_mod_mul_montgomery(r.get(), a.get(), a.get(), mont, ctx);
        break;
      case BnOp::kNistMul:
        BN_mul(r.get(), a.get(), b.get(), ctx);
        nist(r.get(), r.get(), p.get(), ctx);
        break;
      case BnOp::kInverse:
      case BnOp::kInverseConstTime:
        BN_mod_inverse(r.get(), a.get(), p.get(), ctx);
        break;
    }
    benchmark::DoNotOptimize(r.get());
  }
  BN_MONT_CTX_free(mont);
  BN_CTX_free(ctx);
}

template <int N, class R>
void RegisterInstance(const std::string& reducer, bool special) {
  const std::string base = "CurveField/" + std::to_string(N) + "/" + reducer + "/";
  const struct {
    const char* name;
    Op op;
    BnOp bnOp;
  } rows[] = {{"mul", Op::kMul, BnOp::kMontMul},
              {"sqr", Op::kSqr, BnOp::kMontSqr},
              {"inverse", Op::kInverse, BnOp::kInverse},
              {"inverse-constant-time", Op::kInverseConstantTime, BnOp::kInverseConstTime}};
  for (const auto& row : rows) {
    const Op op = row.op;
    const BnOp bnOp = row.bnOp;
    benchmark::RegisterBenchmark((base + row.name + "/ours").c_str(),
                                 [op, special](benchmark::State& s) { Ours<N, R>(s, op, special); });
    benchmark::RegisterBenchmark((base + row.name + "/OpenSSL").c_str(),
                                 [bnOp, special](benchmark::State& s) { OpenSsl(s, N, special, bnOp); });
  }
  if (special && N != 255 && N != 448) {
    benchmark::RegisterBenchmark((base + "mul/OpenSSL_BN_nist_mod").c_str(),
                                 [](benchmark::State& s) { OpenSsl(s, N, true, BnOp::kNistMul); });
  }
}

// RFC 7748's Montgomery ladder for X25519 on the generic field's slots, with
// masked swaps. The library's X25519 runs on a field of its own; its rows
// beside OpenSSL's are OursXDerivation and PairedXDerivation.
using F25519 = cryptolib::TFpField<255, cryptolib::TGMersenneReducer<255, 0, 19>>;
using E25519 = TBigNum<255>;

// (x2, z2) and (x3, z3) exchanged when bit 0 of swap is set.
void SwapPairs(uint32_t swap, E25519& x2, E25519& z2, E25519& x3, E25519& z3) {
  SwapWords(MaskFromBit(swap), x2, x3, E25519::kWords);
  SwapWords(MaskFromBit(swap), z2, z3, E25519::kWords);
}

void X25519Ladder(const F25519& f, const uint8_t scalar[32], const E25519& u, E25519& out) {
  E25519 x2{}, z2{}, x3 = u, z3{}, t0, t1, a, b, aa, bb, e, c, d, da, cb;
  x2.w[0] = 1;
  z3.w[0] = 1;
  uint32_t swap = 0;
  for (int t = 254; t >= 0; --t) {
    const uint32_t bit = (scalar[t / 8] >> (t % 8)) & 1u;
    swap ^= bit;
    SwapPairs(swap, x2, z2, x3, z3);
    swap = bit;
    f.Add(x2, z2, a);
    f.Sqr(a, aa);
    f.Sub(x2, z2, b);
    f.Sqr(b, bb);
    f.Sub(aa, bb, e);
    f.Add(x3, z3, c);
    f.Sub(x3, z3, d);
    f.Mul(d, a, da);
    f.Mul(c, b, cb);
    f.Add(da, cb, t0);
    f.Sqr(t0, x3);
    f.Sub(da, cb, t1);
    f.Sqr(t1, t1);
    f.Mul(u, t1, z3);
    f.Mul(aa, bb, x2);
    f.MulWord(e, 121665, t0);
    f.Add(aa, t0, t0);
    f.Mul(e, t0, z2);
  }
  SwapPairs(swap, x2, z2, x3, z3);
  cryptolib::InverseConstantTime(f, z2, z2);
  f.Mul(x2, z2, out);
}

void GenericFieldX25519(benchmark::State& state) {
  Bn p = PrimeFor(255, true);
  std::unique_ptr<F25519> field(new F25519(FromBn<255>(p.get())));
  uint8_t scalar[32];
  for (int i = 0; i < 32; ++i) scalar[i] = static_cast<uint8_t>(37 * i + 11);
  scalar[0] &= 248;
  scalar[31] = (scalar[31] & 127) | 64;
  E25519 u{}, out;
  u.w[0] = 9;
  for (auto _ : state) {
    X25519Ladder(*field, scalar, u, out);
    benchmark::DoNotOptimize(out.w);
  }
}

BENCHMARK(GenericFieldX25519)->Name("CurveField/255/GMersenne/x25519-ladder");

template <int N>
using Barrett = cryptolib::TBarrettReducer<N, TBigNum<N>>;

const bool registered = [] {
#define VY_BENCH_BARRETT(N) RegisterInstance<N, Barrett<N>>("Barrett", false);
  VY_FIELD_SIZES_BARRETT(VY_BENCH_BARRETT)
#undef VY_BENCH_BARRETT
  RegisterInstance<192, cryptolib::TMersenneReducer<192, 0>>("Mersenne", true);
  RegisterInstance<224, cryptolib::TMersenneReducer<224, 0>>("Mersenne", true);
  RegisterInstance<256, cryptolib::TMersenneReducer<256, 0>>("Mersenne", true);
  RegisterInstance<384, cryptolib::TMersenneReducer<384, 0>>("Mersenne", true);
  RegisterInstance<521, cryptolib::TMersenneReducer<521, 0>>("Mersenne", true);
  RegisterInstance<255, cryptolib::TGMersenneReducer<255, 0, 19>>("GMersenne", true);
  RegisterInstance<448, cryptolib::TGMersenneReducer<448, 0, 0>>("GMersenne", true);
  return true;
}();

}  // namespace
