// The engine keeps the library's signer, verifier and ECDH private side of
// an EC key with the key: repeated calls convert it once; a key whose
// scalar, point or group changes afterwards is converted again and signs,
// verifies and derives with its new values (checked by OpenSSL's own
// method); a copy of a used key starts without the kept objects.
#include <openssl/ecdh.h>
#include <openssl/ecdsa.h>

#include "tests/engine/ec/ec_engine_fixture.h"

namespace enginetest {
namespace {

using EcKey = std::unique_ptr<EC_KEY, decltype(&EC_KEY_free)>;
using Sig = std::unique_ptr<ECDSA_SIG, decltype(&ECDSA_SIG_free)>;

class EcKeyCache : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(EcEngineProcess::Loaded(), nullptr); }

  static EcKey Generated(int nid) {
    EcKey key(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    if (key && EC_KEY_generate_key(key.get()) != 1) key.reset();
    return key;
  }
  // The values of `from` (group, scalar, point) put into `to`.
  static bool TakeValues(const EC_KEY* from, EC_KEY* to) {
    return EC_KEY_set_group(to, EC_KEY_get0_group(from)) == 1 &&
           EC_KEY_set_private_key(to, EC_KEY_get0_private_key(from)) == 1 &&
           EC_KEY_set_public_key(to, EC_KEY_get0_public_key(from)) == 1;
  }
  // True when OpenSSL's own method accepts the engine's signature of the
  // digest under the values of `numbers`.
  static bool OpensslAccepts(const EC_KEY* numbers, const Bytes& digest, const ECDSA_SIG* sig) {
    EcKey own(EC_KEY_new(), &EC_KEY_free);
    return own && EC_KEY_set_method(own.get(), EC_KEY_OpenSSL()) == 1 && TakeValues(numbers, own.get()) &&
           ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), sig, own.get()) == 1;
  }
  // The ECDH secret of the key and the peer's point (empty on failure).
  static Bytes Derive(EC_KEY* key, const EC_POINT* peer) {
    Bytes secret(128);
    const int length = ECDH_compute_key(secret.data(), secret.size(), peer, key, nullptr);
    secret.resize(static_cast<size_t>(std::max(length, 0)));
    return secret;
  }
  // The same by OpenSSL's own method on the values of `numbers`, in cofactor
  // mode when asked.
  static Bytes OpensslDerive(const EC_KEY* numbers, const EC_POINT* peer, bool cofactor) {
    EcKey own(EC_KEY_new(), &EC_KEY_free);
    if (!own || EC_KEY_set_method(own.get(), EC_KEY_OpenSSL()) != 1 || !TakeValues(numbers, own.get())) return {};
    if (cofactor) EC_KEY_set_flags(own.get(), EC_FLAG_COFACTOR_ECDH);
    return Derive(own.get(), peer);
  }
  static EvpKey EvpOf(EC_KEY* key) {
    EvpKey pkey(EVP_PKEY_new(), &EVP_PKEY_free);
    if (pkey && EVP_PKEY_set1_EC_KEY(pkey.get(), key) != 1) pkey.reset();
    return pkey;
  }
  static Sig Sign(EC_KEY* key, const Bytes& digest) {
    return Sig(ECDSA_do_sign(digest.data(), static_cast<int>(digest.size()), key), &ECDSA_SIG_free);
  }
  static int Verify(EC_KEY* key, const Bytes& digest, const ECDSA_SIG* sig) {
    return ECDSA_do_verify(digest.data(), static_cast<int>(digest.size()), sig, key);
  }
};

TEST_F(EcKeyCache, ConvertsOncePerKeyAndAgainAfterAChange) {
  EcKey key = Generated(NID_X9_62_prime256v1);
  EcKey other = Generated(NID_X9_62_prime256v1);
  EcKey larger = Generated(NID_secp384r1);
  ASSERT_TRUE(key && other && larger);
  const Bytes digest = RandomBytes(32);

  EcCountsDelta counting;
  Sig first = Sign(key.get(), digest);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(OpensslAccepts(key.get(), digest, first.get()));
  EXPECT_EQ(Verify(key.get(), digest, first.get()), 1);
  for (int i = 0; i < 3; ++i) {
    Sig again = Sign(key.get(), digest);
    EXPECT_TRUE(again && Verify(key.get(), digest, again.get()) == 1);
  }
  EXPECT_EQ(counting.Delta().keyConversions, 2u) << "one signer and one verifier serve every call";

  // Another scalar and point on the same curve: both converted again.
  ASSERT_TRUE(TakeValues(other.get(), key.get()));
  Sig changed = Sign(key.get(), digest);
  ASSERT_NE(changed, nullptr);
  EXPECT_TRUE(OpensslAccepts(other.get(), digest, changed.get()));
  EXPECT_EQ(Verify(key.get(), digest, changed.get()), 1);
  EXPECT_EQ(Verify(key.get(), digest, first.get()), 0) << "the old point no longer verifies";
  EXPECT_EQ(counting.Delta().keyConversions, 4u);

  // Another curve.
  ASSERT_TRUE(TakeValues(larger.get(), key.get()));
  const Bytes longer = RandomBytes(48);
  Sig onLarger = Sign(key.get(), longer);
  ASSERT_NE(onLarger, nullptr);
  EXPECT_TRUE(OpensslAccepts(larger.get(), longer, onLarger.get()));
  EXPECT_EQ(Verify(key.get(), longer, onLarger.get()), 1);
  EXPECT_EQ(counting.Delta().keyConversions, 6u);

  // Back on the first curve with the other key's values: both made again.
  ASSERT_TRUE(TakeValues(other.get(), key.get()));
  EXPECT_EQ(Verify(key.get(), digest, changed.get()), 1);
  Sig back = Sign(key.get(), digest);
  EXPECT_TRUE(back && OpensslAccepts(other.get(), digest, back.get()));
  EXPECT_EQ(counting.Delta().keyConversions, 8u);

  // The scalar alone changes: only the signer is made again.
  EcKey third = Generated(NID_X9_62_prime256v1);
  ASSERT_TRUE(third);
  ASSERT_EQ(EC_KEY_set_private_key(key.get(), EC_KEY_get0_private_key(third.get())), 1);
  Sig newScalar = Sign(key.get(), digest);
  ASSERT_NE(newScalar, nullptr);
  EXPECT_TRUE(OpensslAccepts(third.get(), digest, newScalar.get()));
  EXPECT_EQ(Verify(key.get(), digest, changed.get()), 1);
  EXPECT_EQ(counting.Delta().keyConversions, 9u);
}

TEST_F(EcKeyCache, ACopyOfAUsedKeyOutlivesTheOriginal) {
  EcKey key = Generated(NID_sect283r1);
  ASSERT_NE(key, nullptr);
  const Bytes digest = RandomBytes(32);
  Sig first = Sign(key.get(), digest);
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(Verify(key.get(), digest, first.get()), 1);
  EcKey peer = Generated(NID_sect283r1);
  ASSERT_NE(peer, nullptr);
  const EC_POINT* peerPoint = EC_KEY_get0_public_key(peer.get());
  const Bytes shared = Derive(key.get(), peerPoint);
  ASSERT_FALSE(shared.empty());
  EcKey copy(EC_KEY_dup(key.get()), &EC_KEY_free);
  ASSERT_NE(copy, nullptr);
  key.reset();
  EXPECT_EQ(Verify(copy.get(), digest, first.get()), 1);
  Sig second = Sign(copy.get(), digest);
  ASSERT_NE(second, nullptr);
  EXPECT_TRUE(OpensslAccepts(copy.get(), digest, second.get()));
  EXPECT_EQ(Derive(copy.get(), peerPoint), shared);
  EXPECT_EQ(shared, OpensslDerive(copy.get(), peerPoint, false));
}

// Derives through EVP with a new peer each time convert the key once; each
// secret is OpenSSL's own method's. Another scalar, or another curve, is
// converted again.
TEST_F(EcKeyCache, DerivesConvertOncePerKeyAndAgainAfterAChange) {
  struct Case {
    int nid;
    int peers;
  };
  for (const Case& c : {Case{NID_X9_62_prime256v1, 4}, Case{NID_brainpoolP256t1, 2}}) {
    SCOPED_TRACE(OBJ_nid2sn(c.nid));
    EcKey key = Generated(c.nid);
    ASSERT_NE(key, nullptr);
    EvpKey pkey = EvpOf(key.get());
    ASSERT_NE(pkey, nullptr);
    EcCountsDelta counting;
    for (int i = 0; i < c.peers; ++i) {
      EcKey peer = Generated(c.nid);
      ASSERT_NE(peer, nullptr);
      EvpKey peerKey = EvpOf(peer.get());
      const Bytes ours = EvpDerive(pkey.get(), peerKey.get(), 0);
      ASSERT_FALSE(ours.empty());
      EXPECT_EQ(ours, OpensslDerive(key.get(), EC_KEY_get0_public_key(peer.get()), false));
    }
    const velmar::VelmarEcCounts d = counting.Delta();
    EXPECT_EQ(d.derive, static_cast<uint64_t>(c.peers));
    EXPECT_EQ(d.keyConversions, 1u) << "one private side serves every peer";
  }

  EcKey key = Generated(NID_X9_62_prime256v1);
  EcKey other = Generated(NID_X9_62_prime256v1);
  EcKey peer = Generated(NID_X9_62_prime256v1);
  EcKey larger = Generated(NID_secp384r1);
  EcKey largerPeer = Generated(NID_secp384r1);
  ASSERT_TRUE(key && other && peer && larger && largerPeer);
  const EC_POINT* peerPoint = EC_KEY_get0_public_key(peer.get());
  EcCountsDelta counting;
  const Bytes first = Derive(key.get(), peerPoint);
  EXPECT_EQ(first, OpensslDerive(key.get(), peerPoint, false));
  // The scalar alone changes: converted again, the new scalar's secret.
  ASSERT_EQ(EC_KEY_set_private_key(key.get(), EC_KEY_get0_private_key(other.get())), 1);
  const Bytes changed = Derive(key.get(), peerPoint);
  EXPECT_EQ(changed, OpensslDerive(other.get(), peerPoint, false));
  EXPECT_NE(changed, first);
  EXPECT_EQ(counting.Delta().keyConversions, 2u);
  // Another curve.
  ASSERT_TRUE(TakeValues(larger.get(), key.get()));
  const EC_POINT* largerPoint = EC_KEY_get0_public_key(largerPeer.get());
  const Bytes onLarger = Derive(key.get(), largerPoint);
  EXPECT_EQ(onLarger.size(), 48u);
  EXPECT_EQ(onLarger, OpensslDerive(larger.get(), largerPoint, false));
  EXPECT_EQ(counting.Delta().keyConversions, 3u);
}

// The key's cofactor flag is followed on every derive of a kept key, without
// converting it again (B-283: cofactor 2).
TEST_F(EcKeyCache, CofactorFlagFollowedByAKeptKey) {
  EcKey key = Generated(NID_sect283r1);
  EcKey peer = Generated(NID_sect283r1);
  ASSERT_TRUE(key && peer);
  const EC_POINT* peerPoint = EC_KEY_get0_public_key(peer.get());
  EcCountsDelta counting;
  const Bytes plain = Derive(key.get(), peerPoint);
  EXPECT_EQ(plain, OpensslDerive(key.get(), peerPoint, false));
  EC_KEY_set_flags(key.get(), EC_FLAG_COFACTOR_ECDH);
  const Bytes withCofactor = Derive(key.get(), peerPoint);
  EXPECT_EQ(withCofactor, OpensslDerive(key.get(), peerPoint, true));
  EXPECT_NE(withCofactor, plain);
  EC_KEY_clear_flags(key.get(), EC_FLAG_COFACTOR_ECDH);
  EXPECT_EQ(Derive(key.get(), peerPoint), plain);
  EXPECT_EQ(counting.Delta().keyConversions, 1u);
}

}  // namespace
}  // namespace enginetest
