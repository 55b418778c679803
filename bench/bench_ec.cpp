// Scalar multiplication on the DSTU 4145 curves m = 257 and 431 and on
// B-283 (sect283r1): our ladder (single-thread and two-section), the
// single-thread and parallel combs of the base point, and OpenSSL's
// EC_POINT_mul on the same curve and scalar.
#include <benchmark/benchmark.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <memory>
#include <string>
#include <vector>

#include "cryptolib/bignum/reducers/barrett_reducer.h"
#include "cryptolib/ec/f2m/f2m_curve_variants.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/f2m/f2m_field.h"
#include "cryptolib/rings/fp_field.h"
#include "cryptolib/rings/ring_instances.h"

namespace {

struct CurveText {
  std::vector<int> exponents;
  const char *a, *b, *n, *gx, *gy;
  uint32_t h;
};

// DSTU 4145-2002, the curves m = 257 and m = 431 with their usual base points.
const CurveText kDstu257 = {{257, 12, 0},
                            "0",
                            "1CEF494720115657E18F938D7A7942394FF9425C1458C57861F9EEA6ADBE3BE10",
                            "0800000000000000000000000000000006759213AF182E987D3E17714907D470D",
                            "02A29EF207D0E9B6C55CD260B306C7E007AC491CA1B10C62334A9E8DCD8D20FB7",
                            "10686D41FF744D4449FCCF6D8EEA03102E6812C93A9D60B978B702CF156D814EF",
                            4};
const CurveText kDstu431 = {
    {431, 5, 3, 1, 0},
    "1",
    "03CE10490F6A708FC26DFE8C3D27C4F94E690134D5BFF988D8D28AAEAEDE975936C66BAC536B18AE2DC312CA493117DAA469C640CAF3",
    "3FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFBA3175458009A8C0A724F02F81AA8A1FCBAF80D90C7A95110504CF",
    "1A62BA79D98133A16BBAE7ED9A8E03C32E0824D57AEF72F88986874E5AAE49C27BED49A2A95058068426C2171E99FD3B43C5947C857D",
    "70B5E1E14031C1F70BBEFE96BDDE66F451754B4CA5F48DA241F331AA396B8D1839A855C1769B1EA14BA53308B5E2723724E090E02DB9",
    2};

BIGNUM* Hex(const char* text) {
  BIGNUM* bn = nullptr;
  BN_hex2bn(&bn, text);
  return bn;
}

void ToWords(const BIGNUM* bn, uint32_t* words, int count) {
  BN_bn2lebinpad(bn, reinterpret_cast<unsigned char*>(words), 4 * count);
}

// One curve in both worlds: the OpenSSL group and our field, curve and group.
template <int m, int kind>
struct Bench {
  using Element = cryptolib::TBigPoly<m>;
  using Scalar = cryptolib::TBigNum<m>;
  using Affine = cryptolib::TAffineECPoint<m, Element>;
  using Curve = cryptolib::IEllipticCurveEquation<m, Element>;
  using PreMx = cryptolib::TAdditiveGroupPreMx<m, Affine, cryptolib::TPrjECPoint<m, Element>, Curve>;
  struct NoBuiltInTable {
    const uint8_t* fixedBaseTable = nullptr;
  };
  using Pre = cryptolib::TAdditiveGroupPre<m, Affine, cryptolib::TPrjECPoint<m, Element>, Curve, NoBuiltInTable>;

  EC_GROUP* group = nullptr;
  BN_CTX* ctx = BN_CTX_new();
  BIGNUM* k = BN_new();
  std::shared_ptr<cryptolib::IField<m, Element>> field;
  std::unique_ptr<cryptolib::TFpField<m, cryptolib::TBarrettReducer<m, Scalar>>> orderField;
  std::shared_ptr<Curve> serial, parallel;
  std::unique_ptr<PreMx> comb;
  std::unique_ptr<Pre> serialComb;
  Affine g;
  Scalar scalar{};

  Bench(const CurveText* text, int nid) {
    BIGNUM *p = BN_new(), *a = BN_new(), *b = BN_new();
    if (text != nullptr) {
      for (int e : text->exponents) BN_set_bit(p, e);
      BN_free(a);
      BN_free(b);
      a = Hex(text->a);
      b = Hex(text->b);
      group = EC_GROUP_new_curve_GF2m(p, a, b, ctx);
      BIGNUM *x = Hex(text->gx), *y = Hex(text->gy), *n = Hex(text->n), *h = BN_new();
      BN_set_word(h, text->h);
      EC_POINT* gen = EC_POINT_new(group);
      EC_POINT_set_affine_coordinates(group, gen, x, y, ctx);
      EC_GROUP_set_generator(group, gen, n, h);
      EC_POINT_free(gen);
      BN_free(x);
      BN_free(y);
      BN_free(n);
      BN_free(h);
    } else {
      group = EC_GROUP_new_by_curve_name(nid);
      EC_GROUP_get_curve(group, p, a, b, ctx);
    }
    uint32_t f[Element::kWords] = {};
    ToWords(p, f, Element::kWords);
    cryptolib::CreateF2mField<m, kind>(f, field);
    Scalar n{};
    ToWords(EC_GROUP_get0_order(group), n.w, Scalar::kWords);
    orderField.reset(new cryptolib::TFpField<m, cryptolib::TBarrettReducer<m, Scalar>>(n));
    Element bb{};
    ToWords(b, bb.w, Element::kWords);
    const uint32_t aw = static_cast<uint32_t>(BN_get_word(a));
    serial = std::make_shared<cryptolib::TF2mEllipticCurveEquationW<m>>(aw, bb, field.get(), orderField.get());
    parallel = std::make_shared<cryptolib::TF2mEllipticCurveEquationWMx<m>>(aw, bb, field.get(), orderField.get());
    BIGNUM *gx = BN_new(), *gy = BN_new();
    EC_POINT_get_affine_coordinates(group, EC_GROUP_get0_generator(group), gx, gy, ctx);
    ToWords(gx, g.x.w, Element::kWords);
    ToWords(gy, g.y.w, Element::kWords);
    const uint32_t h = static_cast<uint32_t>(BN_get_word(EC_GROUP_get0_cofactor(group)));
    comb.reset(new PreMx(g, n, parallel, h));
    serialComb.reset(new Pre(g, n, serial, h, nullptr));
    BN_rand_range(k, EC_GROUP_get0_order(group));
    ToWords(k, scalar.w, Scalar::kWords);
    BN_free(gx);
    BN_free(gy);
    BN_free(p);
    BN_free(a);
    BN_free(b);
  }
  ~Bench() {
    BN_free(k);
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
};

enum Kind { kLadder, kLadderParallel, kComb, kSerialComb, kOpenSslPoint, kOpenSslBase };

template <int m, int kind, Kind what>
void Multiply(benchmark::State& state, const CurveText* text, int nid) {
  Bench<m, kind> bench(text, nid);
  typename Bench<m, kind>::Affine r;
  EC_POINT* out = EC_POINT_new(bench.group);
  for (auto _ : state) {
    // OpenSSL's calls must succeed: a failed one returns early and would
    // pass for a fast one.
    bool opensslRan = true;
    switch (what) {
      case kLadder:
        bench.serial->Multiply(bench.g, bench.scalar, r);
        break;
      case kLadderParallel:
        bench.parallel->Multiply(bench.g, bench.scalar, r);
        break;
      case kComb:
        bench.comb->MultiplyBase(bench.scalar, r);
        break;
      case kSerialComb:
        bench.serialComb->MultiplyBase(bench.scalar, r);
        break;
      case kOpenSslPoint:
        opensslRan =
            EC_POINT_mul(bench.group, out, nullptr, EC_GROUP_get0_generator(bench.group), bench.k, bench.ctx) == 1;
        break;
      case kOpenSslBase:
        opensslRan = EC_POINT_mul(bench.group, out, bench.k, nullptr, nullptr, bench.ctx) == 1;
        break;
    }
    if (!opensslRan) {
      state.SkipWithError("EC_POINT_mul failed");
      break;
    }
    benchmark::DoNotOptimize(r.x.w);
  }
  EC_POINT_free(out);
}

#define VY_EC_BENCH_ONE(NAME, M, KIND, WHAT, TEXT, NID) \
  void NAME(benchmark::State& state) { Multiply<M, KIND, WHAT>(state, TEXT, NID); } \
  BENCHMARK(NAME)
#define VY_EC_BENCH(NAME, M, KIND, TEXT, NID)                                                \
  VY_EC_BENCH_ONE(NAME##_ladder, M, KIND, kLadder, TEXT, NID);                               \
  VY_EC_BENCH_ONE(NAME##_ladder_two_sections, M, KIND, kLadderParallel, TEXT, NID);          \
  VY_EC_BENCH_ONE(NAME##_parallel_comb, M, KIND, kComb, TEXT, NID);                          \
  VY_EC_BENCH_ONE(NAME##_comb, M, KIND, kSerialComb, TEXT, NID);                             \
  VY_EC_BENCH_ONE(NAME##_openssl_point, M, KIND, kOpenSslPoint, TEXT, NID);                  \
  VY_EC_BENCH_ONE(NAME##_openssl_base, M, KIND, kOpenSslBase, TEXT, NID)

VY_EC_BENCH(dstu257, 257, 0, &kDstu257, 0);
VY_EC_BENCH(dstu431, 431, 0, &kDstu431, 0);
VY_EC_BENCH(sect283r1, 283, 1, nullptr, NID_sect283r1);

}  // namespace
