// DSTU 4145 keys made and used through EVP with the engine loaded, for the
// EVP and command-line tests.
#pragma once

#include <openssl/err.h>
#include <openssl/x509.h>

#include "core/engine_contract/velmar_engine_contract.h"
#include "tests/engine/dstu4145/dstu_oracle.h"
#include "tests/engine/engine_evp.h"

namespace dstutest {

using enginetest::Engine;

// Helpers below return a null Pkey or Ctx on failure, so tests check for null; unique_ptr never
// calls the deleter on null.
struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using Pkey = std::unique_ptr<EVP_PKEY, PkeyFree>;
struct CtxFree {
  void operator()(EVP_PKEY_CTX* c) const { EVP_PKEY_CTX_free(c); }
};
using Ctx = std::unique_ptr<EVP_PKEY_CTX, CtxFree>;

constexpr int kDstu4145le = NID_dstu4145le;
constexpr int kDstu4145be = NID_dstu4145be;
// Entry i here and entry i of kDegrees describe the same curve, so both lists must keep one order.
// Index 6 is uacurve257, the index also used into BcCurves().
const char* const kCurves[] = {"uacurve163", "uacurve167", "uacurve173", "uacurve179", "uacurve191",
                               "uacurve233", "uacurve257", "uacurve307", "uacurve367", "uacurve431"};
constexpr int kDegrees[] = {163, 167, 173, 179, 191, 233, 257, 307, 367, 431};

// A null curve or sbox sends no control, leaving the engine's default in force. Controls must
// return exactly 1, since EVP reports an unsupported one with a negative value.
inline Ctx KeygenContext(const char* curve, const char* sbox = nullptr) {
  Ctx ctx(EVP_PKEY_CTX_new_id(kDstu4145le, Engine()));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
  if (curve != nullptr && EVP_PKEY_CTX_ctrl_str(ctx.get(), "curve", curve) != 1) return nullptr;
  if (sbox != nullptr && EVP_PKEY_CTX_ctrl_str(ctx.get(), "sbox", sbox) != 1) return nullptr;
  return ctx;
}

inline Pkey Generate(const char* curve, const char* sbox = nullptr) {
  Ctx ctx = KeygenContext(curve, sbox);
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen(ctx.get(), &key) != 1) return nullptr;
  return Pkey(key);
}

// The pointer is borrowed from the key and must not outlive it. The cast is unchecked, so the key
// must be a DSTU 4145 one. Const covers only the record: its ec member still points to a mutable
// EC_KEY, through which tests replace the scalar and point.
inline const velmar_contract::DSTU_KEY* DstuKey(const EVP_PKEY* key) {
  return static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(key));
}
inline const EC_GROUP* GroupOf(const EVP_PKEY* key) { return EC_KEY_get0_group(DstuKey(key)->ec); }

// Gives PKCS#8 when priv is set, otherwise SubjectPublicKeyInfo; a failed encoding gives empty
// bytes.
inline Bytes Der(EVP_PKEY* key, bool priv) {
  unsigned char* der = nullptr;
  int n = 0;
  if (priv) {
    PKCS8_PRIV_KEY_INFO* info = EVP_PKEY2PKCS8(key);
    n = info != nullptr ? i2d_PKCS8_PRIV_KEY_INFO(info, &der) : 0;
    PKCS8_PRIV_KEY_INFO_free(info);
  } else {
    n = i2d_PUBKEY(key, &der);
  }
  // A negative n from a failed encoder becomes 0, making an empty range instead of an end before
  // its start.
  Bytes out(der, der + std::max(n, 0));
  OPENSSL_free(der);
  return out;
}

inline Pkey FromDer(const Bytes& der, bool priv) {
  // The decoders advance p, so they get a copy of the data pointer.
  const unsigned char* p = der.data();
  if (!priv) return Pkey(d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size())));
  PKCS8_PRIV_KEY_INFO* info = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size()));
  EVP_PKEY* key = info != nullptr ? EVP_PKCS82PKEY(info) : nullptr;
  PKCS8_PRIV_KEY_INFO_free(info);
  return Pkey(key);
}

// Each call makes its own context, so the plain choice does not carry over to the next signature.
// Any failing step gives empty bytes.
inline Bytes Sign(EVP_PKEY* key, const Bytes& hash, bool plain) {
  Ctx ctx(EVP_PKEY_CTX_new(key, Engine()));
  size_t length = 0;
  if (!ctx || EVP_PKEY_sign_init(ctx.get()) != 1) return {};
  if (plain && EVP_PKEY_CTX_ctrl_str(ctx.get(), "plain_on", "") != 1) return {};
  // The null buffer only asks for the size; the second call writes the signature and sets the
  // length that out is cut to.
  if (EVP_PKEY_sign(ctx.get(), nullptr, &length, hash.data(), hash.size()) != 1) return {};
  Bytes out(length);
  if (EVP_PKEY_sign(ctx.get(), out.data(), &length, hash.data(), hash.size()) != 1) return {};
  out.resize(length);
  return out;
}

inline int Verify(EVP_PKEY* key, const Bytes& signature, const Bytes& hash) {
  Ctx ctx(EVP_PKEY_CTX_new(key, Engine()));
  // -100 marks a failed setup, so a test expecting 0 for a refused signature cannot pass because
  // of it.
  if (!ctx || EVP_PKEY_verify_init(ctx.get()) != 1) return -100;
  const int result = EVP_PKEY_verify(ctx.get(), signature.data(), signature.size(), hash.data(), hash.size());
  ERR_clear_error();
  return result;
}

inline Pkey KeyWithParams(const Bytes& paramsDer) {
  const unsigned char* p = paramsDer.data();
  Pkey params(d2i_KeyParams(kDstu4145le, nullptr, &p, static_cast<long>(paramsDer.size())));
  if (!params) return nullptr;
  // As the core library does: the context's record carries the group.
  Ctx ctx(EVP_PKEY_CTX_new(params.get(), Engine()));
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1) return nullptr;
  // The control takes a non-const pointer, hence the cast. The group belongs to params, which must
  // stay alive until key generation is done.
  if (EVP_PKEY_CTX_ctrl(ctx.get(), -1, -1, 0x1002, 0, const_cast<EC_GROUP*>(GroupOf(params.get()))) != 1)
    return nullptr;
  EVP_PKEY* key = nullptr;
  if (EVP_PKEY_keygen(ctx.get(), &key) != 1) return nullptr;
  return Pkey(key);
}

// The parameters of uacurve257 written as explicit values (little-endian
// custom form), with its base point G (the named curve's values) and with 2G
// (another base point on the same curve): two entries, compressed by Bouncy
// Castle; empty when the oracle fails.
inline std::vector<Bytes> Explicit257Params() {
  const BcCurve& c = BcCurves()[6];
  Pkey named = Generate("uacurve257");
  if (!named) return {};
  const EC_GROUP* group = GroupOf(named.get());
  EC_POINT* twice = EC_POINT_new(group);
  // 2G has the same order as G because the order is odd, so the second entry differs from the
  // named curve in its base point alone.
  EC_POINT_dbl(group, twice, EC_GROUP_get0_generator(group), nullptr);
  Bn x(BN_new()), y(BN_new());
  EC_POINT_get_affine_coordinates(group, twice, x.get(), y.get(), nullptr);
  EC_POINT_free(twice);
  const auto g = vytest::RunBouncyCastleLines({"dstu-point-encode 6 " + c.gx + " " + c.gy,
                                               "dstu-point-encode 6 " + vytest::BnHexUnpadded(x.get()) + " " + vytest::BnHexUnpadded(y.get())});
  if (g.size() != 2) return {};
  return {CustomParamsDer(c, vytest::Hex(g[0]), true), CustomParamsDer(c, vytest::Hex(g[1]), true)};
}

// The shared value of own and peer through EVP_PKEY_derive with the engine;
// empty on failure, with 1 or 0 in *result.
inline Bytes Derive(EVP_PKEY* own, EVP_PKEY* peer, int* result = nullptr) {
  Ctx ctx(EVP_PKEY_CTX_new(own, Engine()));
  size_t length = 0;
  // r gates the steps: once one fails, the later ones are skipped and r stays 0. A null peer skips
  // only the set_peer step.
  int r = ctx && EVP_PKEY_derive_init(ctx.get()) == 1 ? 1 : 0;
  if (r == 1 && peer != nullptr) r = EVP_PKEY_derive_set_peer(ctx.get(), peer) == 1 ? 1 : 0;
  if (r == 1) r = EVP_PKEY_derive(ctx.get(), nullptr, &length) == 1 ? 1 : 0;
  Bytes out(length);
  if (r == 1) r = EVP_PKEY_derive(ctx.get(), out.data(), &length) == 1 ? 1 : 0;
  if (result != nullptr) *result = r;
  ERR_clear_error();
  if (r != 1) return {};
  out.resize(length);
  return out;
}

// x((h d mod n) Q), little-endian in (m + 7) / 8 bytes.
inline Bytes ExpectedShared(EVP_PKEY* own, EVP_PKEY* peer, const BcCurve& curve) {
  const EC_GROUP* group = GroupOf(own);
  BN_CTX* ctx = BN_CTX_new();
  Bn k(BN_new()), x(BN_new()), h = HexBn(curve.h);
  // The cofactor is folded into the scalar, so one multiplication is enough. Only own's scalar and
  // peer's point are read; own's point may be out of step with its scalar.
  BN_mod_mul(k.get(), h.get(), EC_KEY_get0_private_key(DstuKey(own)->ec), EC_GROUP_get0_order(group), ctx);
  EC_POINT* z = EC_POINT_new(group);
  EC_POINT_mul(group, z, nullptr, EC_KEY_get0_public_key(DstuKey(peer)->ec), k.get(), ctx);
  EC_POINT_get_affine_coordinates(group, z, x.get(), nullptr, ctx);
  EC_POINT_free(z);
  BN_CTX_free(ctx);
  // For uacurve257 this is (257 + 7) / 8 = 33 bytes. Padding keeps that length when x has zero top
  // bytes, which end up last in little-endian order.
  Bytes out((static_cast<size_t>(EC_GROUP_get_degree(group)) + 7) / 8);
  BN_bn2lebinpad(x.get(), out.data(), static_cast<int>(out.size()));
  return out;
}

// Tests of keys through EVP: the engine must have loaded.
class DstuEvp : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running without an engine.
  void SetUp() override { ASSERT_NE(Engine(), nullptr) << "the engine loads"; }
};

}  // namespace dstutest
