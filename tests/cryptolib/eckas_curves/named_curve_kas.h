// Shared pieces of the key-agreement tests on the FIPS 186-3, RFC 5639 and
// SEC 2 curves: the curves with their codes and OpenSSL names, objects made
// through the library's dispatcher, and the OpenSSL side of each curve (keys
// and EVP_PKEY_derive on the stock named group).
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ikas_keys.h"
#include "tests/cryptolib/eckas/kas_objects.h"
#include "tests/support/test_rng.h"

namespace cryptolib::eckas::curves_test {

using test::Bytes;
using test::Kas;
using test::KeyMaterial;
using test::LeBytes;
using test::OwnPublic;
using test::PointBytes;
using test::Pub;

enum SchemeByte : uint8_t {
  kDH1 = 0x40, kDH2 = 0x41, kDH2U = 0x42, kEGUI = 0x43, kEGUR = 0x44,
  kMQV1 = 0x45, kMQV1UI = 0x46, kMQV1UR = 0x47, kMQV2U = 0x48,
};

struct NamedCurve {
  uint32_t family;
  uint32_t size;  // the factory's size argument
  int nid;        // OpenSSL's stock curve
  uint32_t bits;  // the objects' size (225 for secp224k1)
  uint32_t cofactor;
};

// Every curve the three families offer.
inline const std::vector<NamedCurve>& AllCurves() {
  static const std::vector<NamedCurve> curves = {
      {20, 192, NID_X9_62_prime192v1, 192, 1}, {20, 224, NID_secp224r1, 224, 1},
      {20, 256, NID_X9_62_prime256v1, 256, 1}, {20, 384, NID_secp384r1, 384, 1},
      {20, 521, NID_secp521r1, 521, 1},        {19, 163, NID_sect163r2, 163, 2},
      {19, 233, NID_sect233r1, 233, 2},        {19, 283, NID_sect283r1, 283, 2},
      {19, 409, NID_sect409r1, 409, 2},        {19, 571, NID_sect571r1, 571, 2},
      {38, 160, NID_brainpoolP160r1, 160, 1},  {38, 192, NID_brainpoolP192r1, 192, 1},
      {38, 224, NID_brainpoolP224r1, 224, 1},  {38, 256, NID_brainpoolP256r1, 256, 1},
      {38, 320, NID_brainpoolP320r1, 320, 1},  {38, 384, NID_brainpoolP384r1, 384, 1},
      {38, 512, NID_brainpoolP512r1, 512, 1},  {21, 160, NID_brainpoolP160t1, 160, 1},
      {21, 192, NID_brainpoolP192t1, 192, 1},  {21, 224, NID_brainpoolP224t1, 224, 1},
      {21, 256, NID_brainpoolP256t1, 256, 1},  {21, 320, NID_brainpoolP320t1, 320, 1},
      {21, 384, NID_brainpoolP384t1, 384, 1},  {21, 512, NID_brainpoolP512t1, 512, 1},
      {39, 192, NID_secp192k1, 192, 1},        {39, 224, NID_secp224k1, 225, 1},
      {39, 256, NID_secp256k1, 256, 1},
  };
  return curves;
}

inline std::string CurveName(const NamedCurve& c) {
  return std::string(OBJ_nid2sn(c.nid)) + " (family " + std::to_string(c.family) + ")";
}

inline uint32_t KasCode(uint32_t family, uint8_t scheme) { return 0x06000000u | family << 16 | scheme; }
inline uint32_t ByteLength(const NamedCurve& c) { return (c.bits + 7) / 8; }

struct OsslFree {
  void operator()(EC_KEY* p) const { EC_KEY_free(p); }
  void operator()(BIGNUM* p) const { BN_free(p); }
};
using EcKey = std::unique_ptr<EC_KEY, OsslFree>;
using Bn = std::unique_ptr<BIGNUM, OsslFree>;

inline Kas MakeKas(const NamedCurve& c, uint8_t scheme, IRNG& rng) {
  IKASPrivateKey* out = nullptr;
  EXPECT_EQ(kOk, CreateKeyAgreement(KasCode(c.family, scheme), &rng, c.size, 0, 0, &out));
  return Kas(out);
}

// A fresh OpenSSL key pair on the curve.
inline EcKey NewOpensslKey(const NamedCurve& c) {
  EcKey key(EC_KEY_new_by_curve_name(c.nid));
  EXPECT_TRUE(key && EC_KEY_generate_key(key.get()) == 1);
  return key;
}

// The number a little-endian byte string holds, as BN_bn2hex writes it.
std::string LeHex(const Bytes& le);
std::string BeHex(const Bytes& be);

// x then y, each L bytes little-endian, of an OpenSSL key's public point.
Bytes OpensslPointBytes(const NamedCurve& c, const EC_KEY* key);
// An OpenSSL public key on the curve at the point x || y (little-endian).
EcKey OpensslPublic(const NamedCurve& c, const Bytes& xy);

// The object's key set to the OpenSSL key's scalar, range-checked.
void SetKey(IKASPrivateKey& kas, const NamedCurve& c, const EC_KEY* key);
// A public-key object of `owner`'s class holding x || y, validated unless
// check is 0.
Pub PeerKey(const IKASPrivateKey& owner, const Bytes& xy, uint8_t check = 1);
void SetSwitch(IKASPrivateKey& kas, uint32_t option, uint32_t value);

// OpenSSL's ECDH value of own's private key with peer's public point,
// big-endian, cofactor mode as given.
Bytes OpensslDerive(const EC_KEY* own, const EC_KEY* peer, bool cofactor);

}  // namespace cryptolib::eckas::curves_test
