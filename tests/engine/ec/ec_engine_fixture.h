// A process whose default EC key method is the engine's: the engine loaded
// once per test binary through OpenSSL's dynamic engine, the counts of its
// EC key method, EVP keys and signatures, and the stock openssl command
// (without the engine) as the other side.
#pragma once

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <string>

#include "engine/binding/engine_ctrl.h"
#include "engine/methods/velmar_ecdsa_engine.h"
#include "tests/engine/engine_evp.h"
#include "tests/support/oracle.h"

namespace enginetest {

using EvpKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

// One curve as the tests see it: OpenSSL's name, and whether the engine's
// library serves its signatures (a row) or OpenSSL's own method does.
struct EcCurveCase {
  const char* name;
  bool engineSigns;
  bool engineDerives;
};

// Every row, and curves without one.
inline constexpr EcCurveCase kEcCurveCases[] = {
    {"prime192v1", true, true},       {"secp224r1", true, true},        {"prime256v1", true, true},
    {"secp384r1", true, true},        {"secp521r1", true, true},        {"sect163r2", true, true},
    {"sect233r1", true, true},        {"sect283r1", true, true},        {"sect409r1", true, true},
    {"sect571r1", true, true},        {"brainpoolP160t1", true, true},  {"brainpoolP192t1", true, true},
    {"brainpoolP224t1", true, true},  {"brainpoolP256t1", true, true},  {"brainpoolP320t1", true, true},
    {"brainpoolP384t1", true, true},  {"brainpoolP512t1", true, true},  {"secp256k1", true, false},
    {"brainpoolP256r1", false, false}, {"sect163k1", false, false},
};

inline std::string PrintCurveCase(const ::testing::TestParamInfo<EcCurveCase>& info) { return info.param.name; }

class EcEngineProcess {
 public:
  // The engine, made the process's default EC key method; null on failure.
  static ENGINE* Loaded() {
    static ENGINE* const engine = [] {
      ENGINE* e = Engine();
      return e != nullptr && ENGINE_set_default_EC(e) == 1 ? e : nullptr;
    }();
    return engine;
  }

  static velmar::VelmarEcCounts Counts() {
    velmar::VelmarEcCounts counts{};
    EXPECT_EQ(ENGINE_ctrl(Loaded(), velmar::kCmdEcCounts, 0, &counts, nullptr), 1);
    return counts;
  }
};

// The change of the counts over a stretch of code.
struct EcCountsDelta {
  velmar::VelmarEcCounts before = EcEngineProcess::Counts();
  velmar::VelmarEcCounts Delta() const {
    const velmar::VelmarEcCounts after = EcEngineProcess::Counts();
    return {after.keygen - before.keygen,       after.sign - before.sign,
            after.verify - before.verify,       after.derive - before.derive,
            after.ownKeygen - before.ownKeygen, after.ownSign - before.ownSign,
            after.ownVerify - before.ownVerify, after.ownDerive - before.ownDerive,
            after.keyConversions - before.keyConversions};
  }
};

inline EvpKey GenerateEcKey(const char* curve) { return EvpKey(EVP_EC_gen(curve), &EVP_PKEY_free); }

inline EvpKey ReadPemKey(const std::string& path, bool isPrivate) {
  BIO* in = BIO_new_file(path.c_str(), "r");
  EVP_PKEY* key = nullptr;
  if (in != nullptr)
    key = isPrivate ? PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr)
                    : PEM_read_bio_PUBKEY(in, nullptr, nullptr, nullptr);
  BIO_free(in);
  return EvpKey(key, &EVP_PKEY_free);
}

inline bool WritePemKey(const std::string& path, EVP_PKEY* key, bool isPrivate) {
  BIO* out = BIO_new_file(path.c_str(), "w");
  const bool ok = out != nullptr && (isPrivate ? PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr)
                                               : PEM_write_bio_PUBKEY(out, key)) == 1;
  BIO_free(out);
  return ok;
}

// The DER ECDSA signature of a digest through EVP (empty on failure).
inline Bytes EvpSign(EVP_PKEY* key, const Bytes& digest) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t length = 0;
  Bytes signature;
  if (ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 &&
      EVP_PKEY_sign(ctx, nullptr, &length, digest.data(), digest.size()) == 1) {
    signature.resize(length);
    if (EVP_PKEY_sign(ctx, signature.data(), &length, digest.data(), digest.size()) == 1)
      signature.resize(length);
    else
      signature.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  return signature;
}

// 1 valid, 0 invalid, negative on error, as EVP_PKEY_verify answers.
inline int EvpVerify(EVP_PKEY* key, const Bytes& digest, const Bytes& signature) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  int result = -100;
  if (ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1)
    result = EVP_PKEY_verify(ctx, signature.data(), signature.size(), digest.data(), digest.size());
  EVP_PKEY_CTX_free(ctx);
  return result;
}

inline Bytes DigestOf(const EVP_MD* md, const Bytes& message) {
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned int length = 0;
  if (EVP_Digest(message.data(), message.size(), out.data(), &length, md, nullptr) != 1) return {};
  out.resize(length);
  return out;
}

// The ECDH secret of own and peer through EVP_PKEY_derive, in cofactor mode
// 0 or 1 (empty on failure).
inline Bytes EvpDerive(EVP_PKEY* own, EVP_PKEY* peer, int cofactorMode) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
  Bytes secret;
  size_t length = 0;
  if (ctx != nullptr && EVP_PKEY_derive_init(ctx) == 1 && EVP_PKEY_CTX_set_ecdh_cofactor_mode(ctx, cofactorMode) == 1 &&
      EVP_PKEY_derive_set_peer(ctx, peer) == 1 && EVP_PKEY_derive(ctx, nullptr, &length) == 1) {
    secret.resize(length);
    if (EVP_PKEY_derive(ctx, secret.data(), &length) == 1) secret.resize(length);
    else secret.clear();
  }
  EVP_PKEY_CTX_free(ctx);
  return secret;
}

// The stock openssl command: no engine.
inline CommandResult StockOpenssl(const std::string& arguments) { return RunCommand("openssl " + arguments); }

}  // namespace enginetest
