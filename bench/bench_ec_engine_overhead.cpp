// The engine's cost per call over the library call it makes, for ECDSA,
// ECDH and DSTU 4145 signatures and key agreement: each engine row has a
// library row of the same curve beside it. The engine rows call the key's
// method as directly as OpenSSL allows (ECDSA_do_sign / ECDSA_do_verify /
// ECDH_compute_key on an EC key made on the engine's method; for DSTU 4145,
// EVP_PKEY_sign / EVP_PKEY_verify / EVP_PKEY_derive on a context set up
// once); the library rows sign, verify and agree with an object whose key is
// loaded once. Both sign a 32-byte hash. A key agreement takes the peer's
// point on every call, in both rows: the library row loads it into a new
// public-key object (validated), agrees and reads the secret. The rows'
// ratio, engine over library, is the overhead; the key-agreement rows also
// have OpenSSL's own ECDH on the same keys beside them.
#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "bench/bench_engine.h"
#include "core/engine_contract/velmar_engine_contract.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"
#include "cryptolib/rng/rng_factory.h"

namespace {

using namespace cryptolib;

const std::vector<unsigned char> kHash(32, 0x5A);

// The library's generator of the library rows, made once.
IRNG* LibraryGenerator() {
  static IRNG* const generator = [] {
    IRNG* made = nullptr;
    if (CreateRNG(0x07000361, &made) != kOk) return static_cast<IRNG*>(nullptr);
    made->Instantiate(nullptr, 0);
    return made;
  }();
  return generator;
}

// A library signer with a generated key, its verifier and a signature of kHash.
class LibraryPair {
 public:
  LibraryPair(uint32_t code, uint32_t bits) {
    ok_ = CreateSignature(code, LibraryGenerator(), bits, 0, 0, &signer_) == kOk && signer_->GenerateKeyPair() == kOk &&
          signer_->GetPublicKey(&verifier_) == kOk && signer_->CreateSignature(&signature_) == kOk &&
          Sign() == kOk && Verify() == kOk;
  }
  ~LibraryPair() {
    if (signature_ != nullptr) signature_->Release();
    if (verifier_ != nullptr) verifier_->Release();
    if (signer_ != nullptr) signer_->Release();
  }
  bool ok() const { return ok_; }
  int32_t Sign() {
    const int32_t status = signer_->PreSign(nullptr);
    return status != kOk ? status : signer_->Sign(kHash.data(), static_cast<uint32_t>(kHash.size()), signature_);
  }
  int32_t Verify() const { return verifier_->Verify(kHash.data(), static_cast<uint32_t>(kHash.size()), signature_); }

 private:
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

// A library key agreement (ECKAS-DH1): the own side with a generated key
// and a peer's point, x then y little-endian, as the engine hands it over.
class LibraryAgreement {
 public:
  LibraryAgreement(uint32_t code, uint32_t bits) {
    IKASPrivateKey* peer = nullptr;
    IKASPublicKey* peerPublic = nullptr;
    uint32_t length = sizeof point_;
    ok_ = CreateKeyAgreement(code, LibraryGenerator(), bits, 0, 0, &own_) == kOk &&
          own_->GeneratePrivateKey() == kOk && CreateKeyAgreement(code, LibraryGenerator(), bits, 0, 0, &peer) == kOk &&
          peer->GeneratePrivateKey() == kOk && peer->ComputePublicKey(&peerPublic) == kOk &&
          peerPublic->GetPublicKey(point_, &length, 0) == kOk;
    pointLength_ = length;
    if (peerPublic != nullptr) peerPublic->Release();
    if (peer != nullptr) peer->Release();
    ok_ = ok_ && Agree() == kOk;
  }
  ~LibraryAgreement() {
    if (own_ != nullptr) own_->Release();
  }
  bool ok() const { return ok_; }
  // The peer's point into a new public-key object (validated), the
  // agreement, the secret read out.
  int32_t Agree() {
    IKASPublicKey* peer = nullptr;
    int32_t status = own_->NewPublicKey(&peer);
    if (status == kOk) status = peer->SetPublicKey(point_, pointLength_, 1, 0);
    if (status == kOk) status = own_->Agree(peer);
    uint32_t length = sizeof secret_;
    if (status == kOk) status = own_->GetKeyMaterial(0, secret_, &length);
    if (peer != nullptr) peer->Release();
    return status;
  }

 private:
  IKASPrivateKey* own_ = nullptr;
  uint8_t point_[256] = {};
  uint32_t pointLength_ = 0;
  uint8_t secret_[128] = {};
  bool ok_ = false;
};

void LibraryAgree(benchmark::State& state, uint32_t code, uint32_t bits) {
  LibraryAgreement agreement(code, bits);
  if (!agreement.ok()) return state.SkipWithError("library key");
  for (auto _ : state)
    if (agreement.Agree() != kOk) state.SkipWithError("agreement failed");
}

// ECDH_compute_key of the key with the peer's point in every iteration.
void EcdhCalls(benchmark::State& state, EC_KEY* key, const EC_KEY* peer) {
  if (key == nullptr || peer == nullptr) return state.SkipWithError("no key");
  const EC_POINT* point = EC_KEY_get0_public_key(peer);
  unsigned char secret[128];
  for (auto _ : state)
    if (ECDH_compute_key(secret, sizeof secret, point, key, nullptr) <= 0) state.SkipWithError("ECDH failed");
}

// A key on OpenSSL's own method over the group, made once per group and
// index; null when it cannot be made.
EC_KEY* OwnMethodKey(const EC_GROUP* group, int index) {
  static std::map<std::pair<const EC_GROUP*, int>, EC_KEY*> keys;
  EC_KEY*& key = keys[{group, index}];
  if (key != nullptr || group == nullptr) return key;
  EC_KEY* made = EC_KEY_new();
  if (made != nullptr && EC_KEY_set_method(made, EC_KEY_OpenSSL()) == 1 && EC_KEY_set_group(made, group) == 1 &&
      EC_KEY_generate_key(made) == 1)
    key = made;
  else
    EC_KEY_free(made);
  return key;
}

// A curve, the library's code of the operation and the size.
struct EcCase {
  int nid;
  uint32_t code, bits;
};
const EcCase kEcdsaCases[] = {
    {NID_X9_62_prime256v1, 0x04140021, 256}, {NID_secp384r1, 0x04140021, 384}, {NID_sect283r1, 0x04130021, 283}};

// A key generated on the engine's method, made once per curve; index 1 is
// the agreement's peer.
EC_KEY* EngineEcKey(int nid, int index = 0) {
  static std::map<std::pair<int, int>, EC_KEY*> keys;
  EC_KEY*& key = keys[{nid, index}];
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
  const EcCase& c = kEcdsaCases[state.range(0)];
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
  const EcCase& c = kEcdsaCases[state.range(0)];
  EC_KEY* key = EngineEcKey(c.nid);
  ECDSA_SIG* sig = key != nullptr ? ECDSA_do_sign(kHash.data(), static_cast<int>(kHash.size()), key) : nullptr;
  if (sig == nullptr) return state.SkipWithError("no engine key");
  for (auto _ : state)
    if (ECDSA_do_verify(kHash.data(), static_cast<int>(kHash.size()), sig, key) != 1)
      state.SkipWithError("ECDSA_do_verify failed");
  ECDSA_SIG_free(sig);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

// ECDH: curve, the library's ECKAS-DH1 code and size.
const EcCase kEcdhCases[] = {{NID_X9_62_prime256v1, 0x06140040, 256},
                                {NID_secp384r1, 0x06140040, 384},
                                {NID_brainpoolP256t1, 0x06150040, 256}};

// The group of the curve, made once (the OpenSSL rows' keys are made on it).
const EC_GROUP* NamedGroup(int nid) {
  static std::map<int, EC_GROUP*> groups;
  EC_GROUP*& group = groups[nid];
  if (group == nullptr) group = EC_GROUP_new_by_curve_name(nid);
  return group;
}

void BM_VelmarEngine_EcdhCall(benchmark::State& state) {
  const EcCase& c = kEcdhCases[state.range(0)];
  EcdhCalls(state, EngineEcKey(c.nid), EngineEcKey(c.nid, 1));
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_Library_EcdhCall(benchmark::State& state) {
  const EcCase& c = kEcdhCases[state.range(0)];
  LibraryAgree(state, c.code, c.bits);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_OpenSSL_EcdhCall(benchmark::State& state) {
  const EcCase& c = kEcdhCases[state.range(0)];
  EcdhCalls(state, OwnMethodKey(NamedGroup(c.nid), 0), OwnMethodKey(NamedGroup(c.nid), 1));
  state.SetLabel(OBJ_nid2sn(c.nid));
}

// The engine's ECDH call and OpenSSL's own, alternated in one process on
// the same peer point: the best of each over the rounds and their ratio;
// the library's agreement of the same curve (its own keys) runs in the
// same rounds, the engine's cost over it in library_us.
void BM_PairedEcdhCall(benchmark::State& state) {
  const EcCase& c = kEcdhCases[state.range(0)];
  EC_KEY* ours = EngineEcKey(c.nid);
  EC_KEY* theirs = OwnMethodKey(NamedGroup(c.nid), 0);
  const EC_KEY* peer = OwnMethodKey(NamedGroup(c.nid), 1);
  LibraryAgreement library(c.code, c.bits);
  if (ours == nullptr || theirs == nullptr || peer == nullptr || !library.ok()) return state.SkipWithError("no key");
  const EC_POINT* point = EC_KEY_get0_public_key(peer);
  constexpr int kRounds = 2000;
  unsigned char secret[128];
  using Clock = std::chrono::steady_clock;
  double oursBest = 1e300, theirsBest = 1e300, libraryBest = 1e300;
  for (auto _ : state) {
    for (int round = 0; round < kRounds; ++round) {
      const auto t0 = Clock::now();
      const int oursLength = ECDH_compute_key(secret, sizeof secret, point, ours, nullptr);
      const auto t1 = Clock::now();
      const int theirsLength = ECDH_compute_key(secret, sizeof secret, point, theirs, nullptr);
      const auto t2 = Clock::now();
      const int32_t libraryStatus = library.Agree();
      const auto t3 = Clock::now();
      if (oursLength <= 0 || theirsLength <= 0 || libraryStatus != kOk) return state.SkipWithError("ECDH failed");
      libraryBest = std::min(libraryBest, std::chrono::duration<double, std::micro>(t3 - t2).count());
      oursBest = std::min(oursBest, std::chrono::duration<double, std::micro>(t1 - t0).count());
      theirsBest = std::min(theirsBest, std::chrono::duration<double, std::micro>(t2 - t1).count());
    }
  }
  state.counters["ours_us"] = oursBest;
  state.counters["openssl_us"] = theirsBest;
  state.counters["library_us"] = libraryBest;
  state.counters["ratio"] = oursBest / theirsBest;
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_Library_EcdsaSignCall(benchmark::State& state) {
  const EcCase& c = kEcdsaCases[state.range(0)];
  LibrarySign(state, c.code, c.bits);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

void BM_Library_EcdsaVerifyCall(benchmark::State& state) {
  const EcCase& c = kEcdsaCases[state.range(0)];
  LibraryVerify(state, c.code, c.bits);
  state.SetLabel(OBJ_nid2sn(c.nid));
}

// DSTU 4145 on the named curve of range(0) bits.
constexpr uint32_t kDstuCode = 0x04110020;

// A key on the engine, made once per curve; index 1 is the agreement's peer.
EVP_PKEY* EngineDstuKey(int64_t bits, int index = 0) {
  static std::map<std::pair<int64_t, int>, EVP_PKEY*> keys;
  EVP_PKEY*& key = keys[{bits, index}];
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

constexpr uint32_t kDstuAgreementCode = 0x06110040;

void BM_VelmarEngine_Dstu4145AgreeCall(benchmark::State& state) {
  EVP_PKEY* key = EngineDstuKey(state.range(0));
  EVP_PKEY* peer = EngineDstuKey(state.range(0), 1);
  Ctx ctx(key != nullptr ? EVP_PKEY_CTX_new(key, VelmarEngine()) : nullptr);
  if (!ctx || peer == nullptr || EVP_PKEY_derive_init(ctx.get()) != 1 || EVP_PKEY_derive_set_peer(ctx.get(), peer) != 1)
    return state.SkipWithError("no engine key");
  unsigned char secret[128];
  for (auto _ : state) {
    size_t length = sizeof secret;
    if (EVP_PKEY_derive(ctx.get(), secret, &length) != 1) state.SkipWithError("EVP_PKEY_derive failed");
  }
}

void BM_Library_Dstu4145AgreeCall(benchmark::State& state) {
  LibraryAgree(state, kDstuAgreementCode, static_cast<uint32_t>(state.range(0)));
}

// OpenSSL's own ECDH on the engine's group of the curve (the same scalar
// multiplication of the peer's point; the engine's group carries cofactor 1).
void BM_OpenSSL_Dstu4145AgreeCall(benchmark::State& state) {
  EVP_PKEY* key = EngineDstuKey(state.range(0));
  const auto* dstu = key != nullptr ? static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(key)) : nullptr;
  const EC_GROUP* group = dstu != nullptr ? EC_KEY_get0_group(dstu->ec) : nullptr;
  EcdhCalls(state, OwnMethodKey(group, 0), OwnMethodKey(group, 1));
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
// ECDH arguments: 0 P-256, 1 P-384, 2 brainpoolP256t1.
BENCHMARK(BM_VelmarEngine_EcdhCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_EcdhCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_EcdhCall)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairedEcdhCall)->DenseRange(0, 2)->Iterations(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_VelmarEngine_Dstu4145AgreeCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Library_Dstu4145AgreeCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_Dstu4145AgreeCall)->Arg(257)->Arg(431)->Unit(benchmark::kMicrosecond);
