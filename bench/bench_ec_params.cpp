// The cost of a curve parameter object, which the engine builds on every
// call, beside one OpenSSL ECDSA signature on the same curve: flag 0 (no
// comb table), flag 1 with the stored table (P-256, P-521, B-283) or the
// process's shared one (the others, built by the first object), and a group
// that computes its table afresh.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/obj_mac.h>
#include <openssl/objects.h>

#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "cryptolib/ec/create_additive_group.h"
#include "cryptolib/ec/group_instances.h"
#include "cryptolib/ecparams/curve_params.h"

namespace {

using namespace cryptolib;

// Index, size and family of the curves measured; 0 FIPS prime, 1 FIPS
// binary, 2 RFC 5639 r1, 3 SEC 2.
struct Curve {
  int family;
  int size;
  uint32_t index;
  int nid;
};

const Curve kCurves[] = {
    {0, 256, 2, NID_X9_62_prime256v1}, {0, 384, 3, NID_secp384r1},       {0, 521, 4, NID_secp521r1},
    {1, 283, 2, NID_sect283r1},        {2, 256, 3, NID_brainpoolP256r1}, {3, 256, 2, NID_secp256k1},
};

// One parameter object of curve c; flag 2 stands for flag 1 with a group
// that computes its own table.
int32_t MakeOnce(const Curve& c, uint8_t flag) {
  const uint8_t precompute = flag == 0 ? 0 : 1;
  int32_t status = kNotCreated;
  auto fresh = [&](const auto& params) {
    if (flag != 2 || status != kOk) return;
    using Scalar = std::remove_cv_t<std::remove_pointer_t<decltype(params->GetOrder())>>;
    using Element = std::remove_cv_t<std::remove_pointer_t<decltype(params->GetModulus())>>;
    using CurveI = std::remove_cv_t<std::remove_pointer_t<decltype(params->GetCurve())>>;
    constexpr int N = Scalar::kBits;
    std::shared_ptr<CurveI> curve(params, const_cast<CurveI*>(params->GetCurve()));
    const SECCommonSystemParams* none = nullptr;
    std::unique_ptr<IAdditiveGroup<N, TAffineECPoint<N, Element>>> group(CreateAdditiveGroup<N, Element>(
        *params->GetBasePoint(), *params->GetOrder(), curve, params->GetCofactor(), 1, none, 0));
    benchmark::DoNotOptimize(group.get());
  };
  switch (c.family * 1000 + c.size) {
    case 256: {
      FpParams<256> p;
      status = CreateFIPS1863FpParams<256>(c.index, precompute, 0, p);
      fresh(p);
      break;
    }
    case 384: {
      FpParams<384> p;
      status = CreateFIPS1863FpParams<384>(c.index, precompute, 0, p);
      fresh(p);
      break;
    }
    case 521: {
      FpParams<521> p;
      status = CreateFIPS1863FpParams<521>(c.index, precompute, 0, p);
      fresh(p);
      break;
    }
    case 1283: {
      F2mParams<283> p;
      status = CreateFIPS1863F2mParams<283>(c.index, precompute, 0, 0, p);
      fresh(p);
      break;
    }
    case 2256: {
      BrParams<256> p;
      status = CreateRFC5639RParams<256>(c.index, precompute, 0, p);
      fresh(p);
      break;
    }
    case 3256: {
      KCParams<256> p;
      status = CreateSEC2Params<256>(c.index, precompute, 0, p);
      fresh(p);
      break;
    }
  }
  return status;
}

void BM_CurveParams(benchmark::State& state) {
  const Curve& c = kCurves[state.range(0)];
  const auto flag = static_cast<uint8_t>(state.range(1));
  if (MakeOnce(c, flag) != kOk) state.SkipWithError("no parameter object");
  for (auto _ : state) benchmark::DoNotOptimize(MakeOnce(c, flag));
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_CurveParamsBesideOpensslSign(benchmark::State& state) {
  const Curve& c = kCurves[state.range(0)];
  std::unique_ptr<EC_KEY, decltype(&EC_KEY_free)> key(EC_KEY_new_by_curve_name(c.nid), EC_KEY_free);
  EC_KEY_generate_key(key.get());
  const std::vector<unsigned char> digest(32, 0x5A);
  for (auto _ : state) {
    ECDSA_SIG* sig = ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), key.get());
    benchmark::DoNotOptimize(sig);
    ECDSA_SIG_free(sig);
  }
  state.SetLabel(OBJ_nid2sn(c.nid));
}

// Flags: 0 no table, 1 the stored or shared table, 2 a table computed afresh.
BENCHMARK(BM_CurveParams)->ArgsProduct({{0, 1, 2, 3, 4, 5}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CurveParamsBesideOpensslSign)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

}  // namespace
