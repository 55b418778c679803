// The engine's cost per call over the library call it makes, for ECDSA and
// DSTU 4145: each engine row has a library row of the same curve beside it.
// The engine rows call the key's method as directly as OpenSSL allows
// (ECDSA_do_sign / ECDSA_do_verify on an EC key made on the engine's method;
// for DSTU 4145, EVP_PKEY_sign / EVP_PKEY_verify on a context set up once);
// the library rows sign and verify with an object whose key is loaded once.
// Both sign a 32-byte hash. The rows' ratio, engine over library, is the
// overhead.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "cryptolib/common/ids_keys.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using namespace cryptolib;

const std::vector<unsigned char> kHash(32, 0x5A);

// A library signer with a generated key, its verifier and a signature of kHash.
class LibraryPair {
 public:
  LibraryPair(uint32_t code, uint32_t bits) {
    CreateRNG(0x07000361, &rng_);
    rng_->Instantiate(nullptr, 0);
    ok_ = CreateSignature(code, rng_, bits, 0, 0, &signer_) == kOk && signer_->GenerateKeyPair() == kOk &&
          signer_->GetPublicKey(&verifier_) == kOk && signer_->CreateSignature(&signature_) == kOk &&
          Sign() == kOk && Verify() == kOk;
  }
  ~LibraryPair() {
    if (signature_ != nullptr) signature_->Release();
    if (verifier_ != nullptr) verifier_->Release();
    if (signer_ != nullptr) signer_->Release();
    if (rng_ != nullptr) rng_->Release();
  }
  bool ok() const { return ok_; }
  int32_t Sign() {
    const int32_t status = signer_->PreSign(nullptr);
    return status != kOk ? status : signer_->Sign(kHash.data(), static_cast<uint32_t>(kHash.size()), signature_);
  }
  int32_t Verify() const { return verifier_->Verify(kHash.data(), static_cast<uint32_t>(kHash.size()), signature_); }

 private:
  IRNG* rng_ = nullptr;
  IDSPrivateKey* signer_ = nullptr;
  IDSPublicKey* verifier_ = nullptr;
  ISignature* signature_ = nullptr;
  bool ok_ = false;
};

void LibrarySign(benchmark::State& state, uint32_t code, uint32_t bits) {
  LibraryPair pair(code, bits);
  if (!pair.ok()) return state.SkipWithError("library key");
  for (auto _ : state) benchmark::DoNotOptimize(pair.Sign());
}

void LibraryVerify(benchmark::State& state, uint32_t code, uint32_t bits) {
  LibraryPair pair(code, bits);
  if (!pair.ok()) return state.SkipWithError("library key");
  for (auto _ : state) benchmark::DoNotOptimize(pair.Verify());
}

// ECDSA: curve, the library's signature code and size.
struct EcdsaCase {
  int nid;
  uint32_t code, bits;
};
const EcdsaCase kEcdsaCases[] = {
    {NID_X9_62_prime256v1, 0x04140021, 256}, {NID_secp384r1, 0x04140021, 384}, {NID_sect283r1, 0x04130021, 283}};

// A key generated on the engine's method, made once per curve.
EC_KEY* EngineEcKey(int nid) {
  static std::map<int, EC_KEY*> keys;
  EC_KEY*& key = keys[nid];
  if (key != nullptr || VelmarEngine() == nullptr) return key;
  EC_KEY* made = EC_KEY_new_method(VelmarEngine());
  EC_GROUP* group = EC_GROUP_new_by_curve_name(nid);
  if (made != nullptr && group != nullptr && EC_KEY_set_group(made, group) == 1 && EC_KEY_generate_key(made) == 1)
    key = made;
  else
    EC_KEY_free(made);
  EC_GROUP_free(group);
  return key;
}

void BM_VelmarEngine_EcdsaSignCall(benchmark::State& state) {
  const EcdsaCase& c = kEcdsaCases[state.range(0)];
  EC_KEY* key = EngineEcKey(c.nid);
  if (key == nullptr) return state.SkipWithError("no engine key");
  for (auto _ : state) {
    ECDSA_SIG* sig = ECDSA_do_sign(kHash.data(), static_cast<int>(kHash.size()), key);
    if (sig == nullptr) state.SkipWithError("ECDSA_do_sign failed");
    ECDSA_SIG_free(sig);
  }
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_VelmarEngine_EcdsaVerifyCall(benchmark::State& state) {
  const EcdsaCase& c = kEcdsaCases[state.range(0)];
  EC_KEY* key = EngineEcKey(c.nid);
  ECDSA_SIG* sig = key != nullptr ? ECDSA_do_sign(kHash.data(), static_cast<int>(kHash.size()), key) : nullptr;
  if (sig == nullptr) return state.SkipWithError("no engine key");
  for (auto _ : state)
    if (ECDSA_do_verify(kHash.data(), static_cast<int>(kHash.size()), sig, key) != 1)
      state.SkipWithError("ECDSA_do_verify failed");
  ECDSA_SIG_free(sig);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_Library_EcdsaSignCall(benchmark::State& state) {
  const EcdsaCase& c = kEcdsaCases[state.range(0)];
  LibrarySign(state, c.code, c.bits);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_Library_EcdsaVerifyCall(benchmark::State& state) {
  const EcdsaCase& c = kEcdsaCases[state.range(0)];
  LibraryVerify(state, c.code, c.bits);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

// DSTU 4145 on the named curve of range(0) bits.
constexpr uint32_t kDstuCode = 0x04110020;

EVP_PKEY* EngineDstuKey(int64_t bits) {
  static std::map<int64_t, EVP_PKEY*> keys;
  EVP_PKEY*& key = keys[bits];
  if (key != nullptr || VelmarEngine() == nullptr) return key;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(NID_dstu4145le, VelmarEngine());
  const std::string curve = "uacurve" + std::to_string(bits);
  if (ctx != nullptr && EVP_PKEY_keygen_init(ctx) == 1 && EVP_PKEY_CTX_ctrl_str(ctx, "curve", curve.c_str()) == 1)
    EVP_PKEY_keygen(ctx, &key);
  EVP_PKEY_CTX_free(ctx);
  return key;
}

struct CtxFree {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

void BM_VelmarEngine_Dstu4145SignCall(benchmark::State& state) {
  EVP_PKEY* key = EngineDstuKey(state.range(0));
  Ctx ctx(key != nullptr ? EVP_PKEY_CTX_new(key, VelmarEngine()) : nullptr);
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) return state.SkipWithError("no engine key");
  std::vector<unsigned char> out(256);
  for (auto _ : state) {
    size_t length = out.size();
    if (EVP_PKEY_sign(ctx.get(), out.data(), &length, kHash.data(), kHash.size()) != 1)
      state.SkipWithError("EVP_PKEY_sign failed");
  }
}

void BM_VelmarEngine_Dstu4145VerifyCall(benchmark::State& state) {
  EVP_PKEY* key = EngineDstuKey(state.range(0));
  Ctx signing(key != nullptr ? EVP_PKEY_CTX_new(key, VelmarEngine()) : nullptr);
  Ctx ctx(key != nullptr ? EVP_PKEY_CTX_new(key, VelmarEngine()) : nullptr);
  std::vector<unsigned char> signature(256);
  size_t length = signature.size();
  if (!signing || !ctx || EVP_PKEY_sign_init(signing.get()) != 1 ||
      EVP_PKEY_sign(signing.get(), signature.data(), &length, kHash.data(), kHash.size()) != 1 ||
      EVP_PKEY_verify_init(ctx.get()) != 1)
    return state.SkipWithError("no engine key");
  for (auto _ : state)
    if (EVP_PKEY_verify(ctx.get(), signature.data(), length, kHash.data(), kHash.size()) != 1)
      state.SkipWithError("EVP_PKEY_verify failed");
}

void BM_Library_Dstu4145SignCall(benchmark::State& state) {
  LibrarySign(state, kDstuCode, static_cast<uint32_t>(state.range(0)));
}

void BM_Library_Dstu4145VerifyCall(benchmark::State& state) {
  LibraryVerify(state, kDstuCode, static_cast<uint32_t>(state.range(0)));
}

}  // namespace

// ECDSA arguments: 0 P-256, 1 P-384, 2 B-283.
BENCHMARK(BM_VelmarEngine_EcdsaSignCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_EcdsaSignCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmarEngine_EcdsaVerifyCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_EcdsaVerifyCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmarEngine_Dstu4145SignCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_Dstu4145SignCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmarEngine_Dstu4145VerifyCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_Dstu4145VerifyCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
