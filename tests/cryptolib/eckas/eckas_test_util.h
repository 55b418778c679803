// Shared pieces of the key-agreement tests: objects made through the
// library's dispatcher on the DSTU 4145 curves, key and point bytes, and the
// OpenSSL side (keys, points and EVP_PKEY_derive on the same curves).
#pragma once

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ikas_keys.h"
#include "tests/cryptolib/eckas/kas_objects.h"
#include "tests/cryptolib/f2mcurves/oracle/binary_curve_oracle.h"
#include "tests/support/bn_hex.h"
#include "tests/support/test_rng.h"

namespace cryptolib::eckas::test {

using ec::test::BinaryCurveOracle;
using ec::test::Bn;
using ec::test::CurvePoint;
using ec::test::Words;

constexpr uint32_t kDegrees[] = {163, 167, 173, 179, 191, 233, 257, 307, 367, 431};

// Scheme bytes of the algorithm codes.
enum SchemeByte : uint8_t {
  kDH1 = 0x40, kDH2 = 0x41, kDH2U = 0x42, kEGUI = 0x43, kEGUR = 0x44,
  kMQV1 = 0x45, kMQV1UI = 0x46, kMQV1UR = 0x47, kMQV2U = 0x48,
};

inline uint32_t DstuCode(uint8_t scheme) { return 0x06110000u | scheme; }
inline uint32_t ElementBytes(uint32_t m) { return (m + 7) / 8; }

inline Kas MakeKas(uint32_t m, uint8_t scheme, IRNG& rng) {
  IKASPrivateKey* out = nullptr;
  EXPECT_EQ(kOk, CreateKeyAgreement(DstuCode(scheme), &rng, m, 0, 0, &out));
  return Kas(out);
}

inline Bytes WordsLe(const Words& w, size_t length) {
  Bytes out(length);
  for (size_t i = 0; i < length; ++i) out[i] = static_cast<uint8_t>(w[i / 4] >> (8 * (i % 4)));
  return out;
}

inline Bytes Reversed(const Bytes& b) { return Bytes(b.rbegin(), b.rend()); }

// The object's key set to d (no check).
inline void SetKey(IKASPrivateKey& kas, const BIGNUM* d, uint32_t m) {
  const Bytes key = LeBytes(d, ElementBytes(m));
  ASSERT_EQ(kOk, kas.SetPrivateKey(key.data(), static_cast<uint32_t>(key.size()), 0));
}

inline CurvePoint PointOfBytes(const Bytes& xy, int elementWords) {
  CurvePoint p{Words(elementWords, 0), Words(elementWords, 0)};
  const size_t L = xy.size() / 2;
  for (size_t i = 0; i < L; ++i) {
    p.x[i / 4] |= static_cast<uint32_t>(xy[i]) << (8 * (i % 4));
    p.y[i / 4] |= static_cast<uint32_t>(xy[L + i]) << (8 * (i % 4));
  }
  return p;
}

// A public-key object of `owner`'s scheme holding p, validated.
inline Pub PeerKey(const IKASPrivateKey& owner, const CurvePoint& p, uint32_t m) {
  IKASPublicKey* out = nullptr;
  EXPECT_EQ(kOk, owner.NewPublicKey(&out));
  Pub key(out);
  Bytes xy = WordsLe(p.x, ElementBytes(m));
  const Bytes y = WordsLe(p.y, ElementBytes(m));
  xy.insert(xy.end(), y.begin(), y.end());
  EXPECT_EQ(kOk, key->SetPublicKey(xy.data(), static_cast<uint32_t>(xy.size()), 1, 0));
  return key;
}

// Words of a coordinate and of a scalar at the curve size m.
inline int ElementWords(uint32_t m) { return static_cast<int>(2 * ((m + 63) / 64) + 1); }
inline int ScalarWordCount(uint32_t m) { return static_cast<int>((m + 31) / 32 + 1); }

// The DSTU 4145 curve of degree m as OpenSSL computes on it.
inline BinaryCurveOracle OracleOf(uint32_t m) {
  return BinaryCurveOracle(static_cast<int>(m), 0, ElementWords(m), ScalarWordCount(m));
}

inline std::string WordsHex(const Words& w) {
  Bn bn = ec::test::WordsToBn(w.data(), static_cast<int>(w.size()));
  return vytest::BnHex(bn.get());
}

inline Bn RandomBelowOrder(const BinaryCurveOracle& o) {
  Bn k(BN_new());
  do {
    BN_rand_range(k.get(), o.order.get());
  } while (BN_is_zero(k.get()));
  return k;
}

inline Words ScalarWords(const BinaryCurveOracle& o, const BIGNUM* k) {
  Words w(o.scalarWords, 0);
  ec::test::BnToWords(k, w.data(), o.scalarWords);
  return w;
}

inline CurvePoint MulG(const BinaryCurveOracle& o, const BIGNUM* k) { return o.Mul(ScalarWords(o, k), o.generator); }

// OpenSSL's ECDH value of private key d and peer point q, big-endian,
// cofactor mode as given.
Bytes OpensslDerive(const BinaryCurveOracle& o, const BIGNUM* d, const CurvePoint& q, bool cofactor);

}  // namespace cryptolib::eckas::test
