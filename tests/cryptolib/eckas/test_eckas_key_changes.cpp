// A DH1 object keeps its key reduced modulo n beside the key itself: every
// change of the key (a new key, a key at or above n taken unchecked, a
// refused key, a clone) must leave the agreement computing with the key it
// holds now. Checked against OpenSSL's x of (d mod n) Q on P-256 and P-384.
#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/obj_mac.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ikas_keys.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test::eckas_key_changes {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kFipsPrimeDh1 = 0x06140040;

struct Curve {
  int nid;
  uint32_t bits;
};

struct Oracle {
  EC_GROUP* group;
  BN_CTX* ctx = BN_CTX_new();
  explicit Oracle(int nid) : group(EC_GROUP_new_by_curve_name(nid)) {}
  ~Oracle() {
    EC_GROUP_free(group);
    BN_CTX_free(ctx);
  }
  size_t FieldBytes() const { return static_cast<size_t>(EC_GROUP_get_degree(group) + 7) / 8; }
  // x of (d mod n) Q, little-endian in the field's length.
  Bytes SharedX(const BIGNUM* d, const EC_POINT* q) const {
    BIGNUM* reduced = BN_new();
    BN_nnmod(reduced, d, EC_GROUP_get0_order(group), ctx);
    EC_POINT* r = EC_POINT_new(group);
    EC_POINT_mul(group, r, nullptr, q, reduced, ctx);
    BIGNUM* x = BN_new();
    EC_POINT_get_affine_coordinates(group, r, x, nullptr, ctx);
    Bytes out(FieldBytes());
    BN_bn2lebinpad(x, out.data(), static_cast<int>(out.size()));
    BN_free(x);
    EC_POINT_free(r);
    BN_free(reduced);
    return out;
  }
  // Q as x || y, little-endian halves.
  Bytes PointLe(const EC_POINT* q) const {
    BIGNUM *x = BN_new(), *y = BN_new();
    EC_POINT_get_affine_coordinates(group, q, x, y, ctx);
    Bytes out(2 * FieldBytes());
    BN_bn2lebinpad(x, out.data(), static_cast<int>(FieldBytes()));
    BN_bn2lebinpad(y, out.data() + FieldBytes(), static_cast<int>(FieldBytes()));
    BN_free(x);
    BN_free(y);
    return out;
  }
};

Bytes Le(const BIGNUM* v, size_t length) {
  Bytes out(length);
  EXPECT_EQ(BN_bn2lebinpad(v, out.data(), static_cast<int>(length)), static_cast<int>(length));
  return out;
}

// The object's agreement with the peer point, the secret's bytes (empty on failure).
Bytes Agree(IKASPrivateKey& own, const Bytes& peerPoint, size_t length) {
  IKASPublicKey* peer = nullptr;
  Bytes secret(length + 8);
  uint32_t secretLength = static_cast<uint32_t>(secret.size());
  int32_t status = own.NewPublicKey(&peer);
  if (status == kOk) status = peer->SetPublicKey(peerPoint.data(), static_cast<uint32_t>(peerPoint.size()), 1, 0);
  if (status == kOk) status = own.Agree(peer);
  if (status == kOk) status = own.GetKeyMaterial(0, secret.data(), &secretLength);
  if (peer != nullptr) peer->Release();
  if (status != kOk) return {};
  secret.resize(secretLength);
  secret.resize(length, 0);
  return secret;
}

class EckasKeyChanges : public ::testing::TestWithParam<Curve> {};

TEST_P(EckasKeyChanges, AgreementFollowsTheKeyHeldNow) {
  const Curve curve = GetParam();
  Oracle o(curve.nid);
  const BIGNUM* n = EC_GROUP_get0_order(o.group);
  const size_t keyBytes = static_cast<size_t>(BN_num_bytes(n));
  cryptolib::test::SeededRng rng;
  IKASPrivateKey* made = nullptr;
  ASSERT_EQ(kOk, CreateKeyAgreement(kFipsPrimeDh1, &rng, curve.bits, 0, 0, &made));
  // The peer: a random point of the group.
  BIGNUM* peerScalar = BN_new();
  BN_rand_range(peerScalar, n);
  EC_POINT* q = EC_POINT_new(o.group);
  EC_POINT_mul(o.group, q, peerScalar, nullptr, nullptr, o.ctx);
  const Bytes peer = o.PointLe(q);

  BIGNUM *first = BN_new(), *second = BN_new(), *aboveN = BN_new(), *nPlusOne = BN_new();
  BN_rand_range(first, n);
  BN_add_word(first, 1);
  BN_rand_range(second, n);
  BN_add_word(second, 1);
  // n plus a random 64-bit value: still within the key's bytes on these curves.
  BN_rshift(aboveN, second, static_cast<int>(curve.bits) - 64);
  BN_add(aboveN, aboveN, n);
  BN_copy(nPlusOne, n);
  BN_add_word(nPlusOne, 1);
  const struct {
    const char* name;
    const BIGNUM* key;
    uint8_t check;
    bool accepted;
  } steps[] = {
      {"first key, checked", first, 1, true},
      {"second key, checked", second, 1, true},
      {"n + a 64-bit value, unchecked", aboveN, 0, true},
      {"n + 1, unchecked", nPlusOne, 0, true},
      {"first key again", first, 1, true},
      {"n + 1, checked: refused", nPlusOne, 1, false},
      {"second key after a refusal", second, 1, true},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.name);
    ASSERT_LE(BN_num_bytes(step.key), static_cast<int>(keyBytes));
    const Bytes key = Le(step.key, keyBytes);
    const int32_t status = made->SetPrivateKey(key.data(), static_cast<uint32_t>(key.size()), step.check);
    if (!step.accepted) {
      EXPECT_NE(kOk, status);
      EXPECT_TRUE(Agree(*made, peer, o.FieldBytes()).empty()) << "a refused key leaves no key to agree with";
      continue;
    }
    ASSERT_EQ(kOk, status);
    const Bytes expected = o.SharedX(step.key, q);
    EXPECT_EQ(expected, Agree(*made, peer, o.FieldBytes()));
    // A clone agrees with the same key, and so does the original afterwards.
    IKASPrivateKey* clone = nullptr;
    ASSERT_EQ(kOk, made->Clone(&clone));
    EXPECT_EQ(expected, Agree(*clone, peer, o.FieldBytes()));
    clone->Release();
    EXPECT_EQ(expected, Agree(*made, peer, o.FieldBytes()));
  }
  made->Release();
  for (BIGNUM* v : {first, second, aboveN, nPlusOne, peerScalar}) BN_free(v);
  EC_POINT_free(q);
}

INSTANTIATE_TEST_SUITE_P(Curves, EckasKeyChanges,
                         ::testing::Values(Curve{NID_X9_62_prime256v1, 256}, Curve{NID_secp384r1, 384}),
                         [](const auto& info) { return std::to_string(info.param.bits); });

}  // namespace
}  // namespace cryptolib::test::eckas_key_changes
