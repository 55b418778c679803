// ECDH on every curve row through EVP_PKEY_derive in this process (the
// engine's EC key method) against `openssl pkeyutl -derive` without the
// engine on the other key pair's side. The own key is chosen so that the
// shared x-coordinate starts with a zero byte, which the secret keeps at
// full field length. Binary curves (cofactor 2) also agree in cofactor mode,
// whose secret differs. Curves without a row, and secp256k1 (a row without
// key agreement), derive through OpenSSL's own method.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <thread>
#include <vector>

#include "tests/engine/ec/ec_engine_fixture.h"
#include "tests/support/file_contents.h"

namespace enginetest {
namespace {

class EcEngineDerive : public ::testing::TestWithParam<EcCurveCase> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  }
};

using EcKeyPtr = std::unique_ptr<EC_KEY, decltype(&EC_KEY_free)>;
using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;
using PointPtr = std::unique_ptr<EC_POINT, decltype(&EC_POINT_free)>;

// The same private key under OpenSSL's own EC method: the oracle of the
// engine's agreement. Null when OpenSSL refuses a step.
EcKeyPtr StockTwin(const EC_KEY* key) {
  EcKeyPtr stock(EC_KEY_new(), &EC_KEY_free);
  if (!stock || EC_KEY_set_method(stock.get(), EC_KEY_OpenSSL()) != 1 ||
      EC_KEY_set_group(stock.get(), EC_KEY_get0_group(key)) != 1 ||
      EC_KEY_set_private_key(stock.get(), EC_KEY_get0_private_key(key)) != 1)
    return EcKeyPtr(nullptr, &EC_KEY_free);
  return stock;
}

// A key d on the peer's curve for which x(d·P) has a zero first byte in its
// field-length form: from a random d0, d0 + i with d·P stepped by P.
// OpenSSL's point arithmetic finds it; no key method is involved.
EvpKey KeyWithLeadingZeroSecret(const EC_KEY* peer) {
  const EC_GROUP* group = EC_KEY_get0_group(peer);
  const EC_POINT* p = EC_KEY_get0_public_key(peer);
  const int fieldBytes = (EC_GROUP_get_degree(group) + 7) / 8;
  BnPtr d(BN_new(), &BN_free), x(BN_new(), &BN_free);
  BN_rand_range(d.get(), EC_GROUP_get0_order(group));
  PointPtr s(EC_POINT_new(group), &EC_POINT_free);
  EC_POINT_mul(group, s.get(), nullptr, p, d.get(), nullptr);
  for (int step = 0; step < 100000; ++step) {
    if (EC_POINT_get_affine_coordinates(group, s.get(), x.get(), nullptr, nullptr) == 1 &&
        BN_num_bytes(x.get()) < fieldBytes)
      break;
    EC_POINT_add(group, s.get(), s.get(), p, nullptr);
    BN_add_word(d.get(), 1);
  }
  if (BN_num_bytes(x.get()) >= fieldBytes) return EvpKey(nullptr, &EVP_PKEY_free);
  EcKeyPtr key(EC_KEY_new_by_curve_name(EC_GROUP_get_curve_name(group)), &EC_KEY_free);
  PointPtr q(EC_POINT_new(group), &EC_POINT_free);
  EvpKey out(EVP_PKEY_new(), &EVP_PKEY_free);
  if (!key || EC_POINT_mul(group, q.get(), d.get(), nullptr, nullptr, nullptr) != 1 ||
      EC_KEY_set_private_key(key.get(), d.get()) != 1 || EC_KEY_set_public_key(key.get(), q.get()) != 1 ||
      EVP_PKEY_assign_EC_KEY(out.get(), key.get()) != 1)
    return EvpKey(nullptr, &EVP_PKEY_free);
  key.release();
  return out;
}

TEST_P(EcEngineDerive, SecretsAgreeWithStockOpensslBothWays) {
  const EcCurveCase& c = GetParam();
  const std::string stem = TempPath(std::string("ec_derive_") + c.name);
  const std::string peerPath = stem + ".peer.key", ownPublicPath = stem + ".own.pub", secretPath = stem + ".secret";
  const CommandResult made =
      StockOpenssl(std::string("genpkey -algorithm EC -pkeyopt ec_paramgen_curve:") + c.name + " -out " + peerPath);
  ASSERT_EQ(made.status, 0) << made.output;
  EvpKey peer = ReadPemKey(peerPath, true);
  ASSERT_NE(peer, nullptr);
  const EC_KEY* peerEc = EVP_PKEY_get0_EC_KEY(peer.get());
  ASSERT_NE(peerEc, nullptr);
  const int fieldBytes = (EC_GROUP_get_degree(EC_KEY_get0_group(peerEc)) + 7) / 8;
  const bool cofactorTwo = BN_is_word(EC_GROUP_get0_cofactor(EC_KEY_get0_group(peerEc)), 2);

  EvpKey own = KeyWithLeadingZeroSecret(peerEc);
  ASSERT_NE(own, nullptr);
  ASSERT_TRUE(WritePemKey(ownPublicPath, own.get(), false));

  Bytes plain;
  for (int cofactorMode : {0, 1}) {
    if (cofactorMode == 1 && !cofactorTwo) continue;
    SCOPED_TRACE(testing::Message() << "cofactor mode " << cofactorMode);
    EcCountsDelta counting;
    const Bytes ours = EvpDerive(own.get(), peer.get(), cofactorMode);
    const velmar::VelmarEcCounts d = counting.Delta();
    ASSERT_EQ(ours.size(), static_cast<size_t>(fieldBytes));
    EXPECT_EQ(d.derive, c.engineDerives ? 1u : 0u);
    EXPECT_EQ(d.ownDerive, c.engineDerives ? 0u : 1u);
    const CommandResult derived =
        StockOpenssl("pkeyutl -derive -inkey " + peerPath + " -peerkey " + ownPublicPath +
                     " -pkeyopt ecdh_cofactor_mode:" + std::to_string(cofactorMode) + " -out " + secretPath);
    ASSERT_EQ(derived.status, 0) << derived.output;
    EXPECT_EQ(vytest::FileBytes(secretPath), ours);
    if (cofactorMode == 0) {
      EXPECT_EQ(ours[0], 0) << "the key was chosen for a leading zero byte";
      plain = ours;
    } else {
      EXPECT_NE(ours, plain) << "the cofactor step changes the secret";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Curves, EcEngineDerive, ::testing::ValuesIn(kEcCurveCases), PrintCurveCase);

// A peer point off the curve (whatever its Z), at infinity or of small
// order gives no secret: the library validates the point.
TEST(EcEngineDerivePeer, InvalidPeerPointsAreRefused) {
  ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  for (int nid : {NID_X9_62_prime256v1, NID_sect163r2}) {
    SCOPED_TRACE(OBJ_nid2sn(nid));
    EcKeyPtr own(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    ASSERT_EQ(EC_KEY_generate_key(own.get()), 1);
    const EC_GROUP* group = EC_KEY_get0_group(own.get());
    const int fieldBytes = (EC_GROUP_get_degree(group) + 7) / 8;
    unsigned char secret[128];
    // The own public point is a valid peer.
    EcCountsDelta counting;
    EXPECT_EQ(ECDH_compute_key(secret, sizeof secret, EC_KEY_get0_public_key(own.get()), own.get(), nullptr),
              fieldBytes);
    // The point at infinity.
    PointPtr infinity(EC_POINT_new(group), &EC_POINT_free);
    EC_POINT_set_to_infinity(group, infinity.get());
    EXPECT_LE(ECDH_compute_key(secret, sizeof secret, infinity.get(), own.get(), nullptr), 0);
    // Off the curve: the own point with y + 1, held affine (Z = 1) and
    // Jacobian (Z = 2), as OpenSSL takes Jacobian coordinates unchecked.
    if (nid == NID_X9_62_prime256v1) {
      std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
      BnPtr p(BN_new(), &BN_free), x(BN_new(), &BN_free), y(BN_new(), &BN_free), z(BN_new(), &BN_free);
      ASSERT_EQ(EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get()), 1);
      ASSERT_EQ(EC_POINT_get_affine_coordinates(group, EC_KEY_get0_public_key(own.get()), x.get(), y.get(),
                                                ctx.get()),
                1);
      ASSERT_EQ(BN_mod_add(y.get(), y.get(), BN_value_one(), p.get(), ctx.get()), 1);
      for (int zValue : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "off the curve, Z = " << zValue);
        BnPtr X(BN_dup(x.get()), &BN_free), Y(BN_dup(y.get()), &BN_free);
        ASSERT_EQ(BN_set_word(z.get(), static_cast<BN_ULONG>(zValue)), 1);
        for (int power = 0; power < 2 * (zValue - 1); ++power)
          ASSERT_EQ(BN_mod_lshift1(X.get(), X.get(), p.get(), ctx.get()), 1);
        for (int power = 0; power < 3 * (zValue - 1); ++power)
          ASSERT_EQ(BN_mod_lshift1(Y.get(), Y.get(), p.get(), ctx.get()), 1);
        PointPtr off(EC_POINT_new(group), &EC_POINT_free);
        ASSERT_EQ(EC_POINT_set_Jprojective_coordinates_GFp(group, off.get(), X.get(), Y.get(), z.get(), ctx.get()),
                  1);
        ASSERT_NE(EC_POINT_is_on_curve(group, off.get(), ctx.get()), 1);
        EXPECT_LE(ECDH_compute_key(secret, sizeof secret, off.get(), own.get(), nullptr), 0);
      }
    }
    // (0, sqrt(b)) on the binary curve has order 2.
    if (nid == NID_sect163r2) {
      BnPtr zero(BN_new(), &BN_free);
      PointPtr small(EC_POINT_new(group), &EC_POINT_free);
      ASSERT_EQ(EC_POINT_set_compressed_coordinates(group, small.get(), zero.get(), 0, nullptr), 1);
      EXPECT_LE(ECDH_compute_key(secret, sizeof secret, small.get(), own.get(), nullptr), 0);
    }
    EXPECT_EQ(counting.Delta().derive, nid == NID_sect163r2 ? 3u : 4u);
  }
}

// A peer point gives OpenSSL's secret whatever form OpenSSL holds it in:
// affine (Z = 1, as decoded or set from coordinates) and projective with a
// random Z, on prime curves of engine rows, a binary one beside them. The
// oracle is OpenSSL's own method on a key of the same scalar.
TEST(EcEngineDerivePeer, PeerPointsInEveryFormAgreeWithOpenssl) {
  ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  ERR_clear_error();
  for (int nid : {NID_X9_62_prime256v1, NID_secp384r1, NID_brainpoolP256t1, NID_sect283r1}) {
    SCOPED_TRACE(OBJ_nid2sn(nid));
    EcKeyPtr own(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    ASSERT_EQ(EC_KEY_generate_key(own.get()), 1);
    const EC_GROUP* group = EC_KEY_get0_group(own.get());
    EcKeyPtr stock = StockTwin(own.get());
    ASSERT_NE(stock, nullptr);

    BnPtr k(BN_new(), &BN_free), x(BN_new(), &BN_free), y(BN_new(), &BN_free);
    ASSERT_EQ(BN_rand_range(k.get(), EC_GROUP_get0_order(group)), 1);
    PointPtr made(EC_POINT_new(group), &EC_POINT_free);
    ASSERT_EQ(EC_POINT_mul(group, made.get(), k.get(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EC_POINT_get_affine_coordinates(group, made.get(), x.get(), y.get(), nullptr), 1);
    PointPtr affine(EC_POINT_new(group), &EC_POINT_free);
    ASSERT_EQ(EC_POINT_set_affine_coordinates(group, affine.get(), x.get(), y.get(), nullptr), 1);
    // (x z^2, y z^3, z) for a random z other than 1 (prime curves only).
    PointPtr projective(EC_POINT_new(group), &EC_POINT_free);
    const bool prime = EC_GROUP_get_field_type(group) == NID_X9_62_prime_field;
    if (prime) {
      BnPtr p(BN_new(), &BN_free), z(BN_new(), &BN_free), zz(BN_new(), &BN_free), t(BN_new(), &BN_free);
      std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
      ASSERT_EQ(EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get()), 1);
      ASSERT_EQ(BN_sub_word(p.get(), 2), 1);
      ASSERT_EQ(BN_rand_range(z.get(), p.get()), 1);
      ASSERT_EQ(BN_add_word(z.get(), 2), 1);
      ASSERT_EQ(BN_add_word(p.get(), 2), 1);
      ASSERT_EQ(BN_mod_sqr(zz.get(), z.get(), p.get(), ctx.get()), 1);
      ASSERT_EQ(BN_mod_mul(x.get(), x.get(), zz.get(), p.get(), ctx.get()), 1);
      ASSERT_EQ(BN_mod_mul(t.get(), zz.get(), z.get(), p.get(), ctx.get()), 1);
      ASSERT_EQ(BN_mod_mul(y.get(), y.get(), t.get(), p.get(), ctx.get()), 1);
      ASSERT_EQ(EC_POINT_set_Jprojective_coordinates_GFp(group, projective.get(), x.get(), y.get(), z.get(),
                                                         ctx.get()),
                1);
      ASSERT_EQ(EC_POINT_cmp(group, projective.get(), affine.get(), ctx.get()), 0);
    }

    const int fieldBytes = (EC_GROUP_get_degree(group) + 7) / 8;
    unsigned char expected[128], ours[128];
    ASSERT_EQ(ECDH_compute_key(expected, sizeof expected, affine.get(), stock.get(), nullptr), fieldBytes);
    for (const EC_POINT* peer : {made.get(), affine.get(), prime ? projective.get() : affine.get()}) {
      EcCountsDelta counting;
      ASSERT_EQ(ECDH_compute_key(ours, sizeof ours, peer, own.get(), nullptr), fieldBytes);
      EXPECT_EQ(counting.Delta().derive, 1u);
      EXPECT_EQ(Bytes(ours, ours + fieldBytes), Bytes(expected, expected + fieldBytes));
    }
    EXPECT_EQ(ERR_peek_error(), 0u);
  }
}

// A peer held in Jacobian form (x z^2, y z^3, z), as OpenSSL keeps the
// points it computes, gives stock OpenSSL's secret on the same EC_POINT
// for z of 1, 2, p - 1 and random, on the generator, its opposite (y =
// p - Gy), a point whose x has a zero top byte and a random point; on
// the fast curves P-256, P-384 and P-521, brainpoolP256t1 (no fast path)
// beside them. The point at infinity (with OpenSSL's error entry) and
// points off the curve held with a Z other than 1 are refused, the
// caller's queued error left in place.
TEST(EcEngineDerivePeer, JacobianPeersAgreeWithOpenssl) {
  ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  ERR_clear_error();
  std::unique_ptr<BN_CTX, decltype(&BN_CTX_free)> ctx(BN_CTX_new(), &BN_CTX_free);
  for (int nid : {NID_X9_62_prime256v1, NID_secp384r1, NID_secp521r1, NID_brainpoolP256t1}) {
    SCOPED_TRACE(OBJ_nid2sn(nid));
    EcKeyPtr own(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    ASSERT_EQ(EC_KEY_generate_key(own.get()), 1);
    const EC_GROUP* group = EC_KEY_get0_group(own.get());
    EcKeyPtr stock = StockTwin(own.get());
    ASSERT_NE(stock, nullptr);
    const int fieldBytes = (EC_GROUP_get_degree(group) + 7) / 8;
    BnPtr p(BN_new(), &BN_free);
    ASSERT_EQ(EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx.get()), 1);

    // The peers' multiples of G: 1, n - 1, a random one, and the first
    // multiple from a random one up whose x has a zero top byte.
    const BIGNUM* n = EC_GROUP_get0_order(group);
    std::vector<BnPtr> multiples;
    multiples.emplace_back(BN_dup(BN_value_one()), &BN_free);
    multiples.emplace_back(BN_dup(n), &BN_free);
    ASSERT_EQ(BN_sub_word(multiples.back().get(), 1), 1);
    for (int i = 0; i < 2; ++i) {
      multiples.emplace_back(BN_new(), &BN_free);
      ASSERT_EQ(BN_rand_range(multiples.back().get(), n), 1);
    }
    {
      BIGNUM* m = multiples.back().get();
      PointPtr s(EC_POINT_new(group), &EC_POINT_free);
      BnPtr x(BN_new(), &BN_free);
      ASSERT_EQ(EC_POINT_mul(group, s.get(), m, nullptr, nullptr, ctx.get()), 1);
      for (int step = 0; step < 100000; ++step) {
        ASSERT_EQ(EC_POINT_get_affine_coordinates(group, s.get(), x.get(), nullptr, ctx.get()), 1);
        if (BN_num_bytes(x.get()) < fieldBytes) break;
        ASSERT_EQ(EC_POINT_add(group, s.get(), s.get(), EC_GROUP_get0_generator(group), ctx.get()), 1);
        ASSERT_EQ(BN_add_word(m, 1), 1);
      }
      ASSERT_LT(BN_num_bytes(x.get()), fieldBytes);
    }
    // The scales z: 1, 2, p - 1 and random.
    std::vector<BnPtr> scales;
    for (BN_ULONG small : {1, 2}) {
      scales.emplace_back(BN_new(), &BN_free);
      ASSERT_EQ(BN_set_word(scales.back().get(), small), 1);
    }
    scales.emplace_back(BN_dup(p.get()), &BN_free);
    ASSERT_EQ(BN_sub_word(scales.back().get(), 1), 1);
    scales.emplace_back(BN_new(), &BN_free);
    do ASSERT_EQ(BN_rand_range(scales.back().get(), p.get()), 1);
    while (BN_is_zero(scales.back().get()));

    // (x z^2, y z^3, z) of the affine (x, y), as a new point.
    const auto jacobian = [&](const BIGNUM* x, const BIGNUM* y, const BIGNUM* z) {
      BnPtr X(BN_new(), &BN_free), Y(BN_new(), &BN_free), zz(BN_new(), &BN_free);
      PointPtr point(EC_POINT_new(group), &EC_POINT_free);
      EXPECT_EQ(BN_mod_sqr(zz.get(), z, p.get(), ctx.get()), 1);
      EXPECT_EQ(BN_mod_mul(X.get(), x, zz.get(), p.get(), ctx.get()), 1);
      EXPECT_EQ(BN_mod_mul(Y.get(), y, zz.get(), p.get(), ctx.get()), 1);
      EXPECT_EQ(BN_mod_mul(Y.get(), Y.get(), z, p.get(), ctx.get()), 1);
      EXPECT_EQ(EC_POINT_set_Jprojective_coordinates_GFp(group, point.get(), X.get(), Y.get(), z, ctx.get()), 1);
      return point;
    };
    BnPtr x(BN_new(), &BN_free), y(BN_new(), &BN_free);
    unsigned char expected[128], ours[128];
    for (size_t i = 0; i < multiples.size(); ++i) {
      const BIGNUM* m = multiples[i].get();
      PointPtr made(EC_POINT_new(group), &EC_POINT_free);
      ASSERT_EQ(EC_POINT_mul(group, made.get(), m, nullptr, nullptr, ctx.get()), 1);
      ASSERT_EQ(EC_POINT_get_affine_coordinates(group, made.get(), x.get(), y.get(), ctx.get()), 1);
      for (const BnPtr& z : scales) {
        SCOPED_TRACE(testing::Message() << "peer " << i << ", z of " << BN_num_bits(z.get()) << " bits");
        PointPtr peer = jacobian(x.get(), y.get(), z.get());
        ASSERT_EQ(EC_POINT_cmp(group, peer.get(), made.get(), ctx.get()), 0);
        ASSERT_EQ(ECDH_compute_key(expected, sizeof expected, peer.get(), stock.get(), nullptr), fieldBytes);
        EcCountsDelta counting;
        ASSERT_EQ(ECDH_compute_key(ours, sizeof ours, peer.get(), own.get(), nullptr), fieldBytes);
        EXPECT_EQ(counting.Delta().derive, 1u);
        EXPECT_EQ(Bytes(ours, ours + fieldBytes), Bytes(expected, expected + fieldBytes));
      }
    }
    EXPECT_EQ(ERR_peek_error(), 0u);

    // Refused: the point at infinity as Z = 0, and the last point with y + 1
    // held with z = 2, p - 1 and random.
    ERR_raise(ERR_LIB_USER, ERR_R_PASSED_INVALID_ARGUMENT);
    const unsigned long queued = ERR_peek_last_error();
    EcCountsDelta counting;
    BnPtr zero(BN_new(), &BN_free);
    BN_zero(zero.get());
    PointPtr infinity = jacobian(x.get(), y.get(), zero.get());
    ASSERT_EQ(EC_POINT_is_at_infinity(group, infinity.get()), 1);
    EXPECT_LE(ECDH_compute_key(ours, sizeof ours, infinity.get(), own.get(), nullptr), 0);
    // OpenSSL's affine read refused it, with its entry.
    EXPECT_EQ(ERR_GET_LIB(ERR_peek_last_error()), ERR_LIB_EC);
    EXPECT_EQ(ERR_GET_REASON(ERR_peek_last_error()), EC_R_POINT_AT_INFINITY);
    ASSERT_EQ(BN_mod_add(y.get(), y.get(), BN_value_one(), p.get(), ctx.get()), 1);
    for (size_t i = 1; i < scales.size(); ++i) {
      PointPtr off = jacobian(x.get(), y.get(), scales[i].get());
      ASSERT_NE(EC_POINT_is_on_curve(group, off.get(), ctx.get()), 1);
      EXPECT_LE(ECDH_compute_key(ours, sizeof ours, off.get(), own.get(), nullptr), 0);
    }
    EXPECT_EQ(counting.Delta().derive, scales.size());
    EXPECT_EQ(ERR_peek_error(), queued) << "the caller's error stays first in the queue";
    ERR_clear_error();
  }
}

// Jacobian peers read on several threads at once (each thread reads its
// peers with its own BN_CTX) give each peer's secret, stock OpenSSL's.
TEST(EcEngineDerivePeer, JacobianPeersOnSeveralThreads) {
  ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  constexpr int kThreads = 4, kPeers = 8;
  EcKeyPtr own(EC_KEY_new_by_curve_name(NID_X9_62_prime256v1), &EC_KEY_free);
  ASSERT_EQ(EC_KEY_generate_key(own.get()), 1);
  const EC_GROUP* group = EC_KEY_get0_group(own.get());
  EcKeyPtr stock = StockTwin(own.get());
  ASSERT_NE(stock, nullptr);
  // Points OpenSSL computed: Jacobian with Z other than 1.
  std::vector<PointPtr> peers;
  std::vector<Bytes> expected;
  BnPtr m(BN_new(), &BN_free), X(BN_new(), &BN_free), Y(BN_new(), &BN_free), Z(BN_new(), &BN_free);
  for (int i = 0; i < kThreads * kPeers; ++i) {
    peers.emplace_back(EC_POINT_new(group), &EC_POINT_free);
    ASSERT_EQ(BN_rand_range(m.get(), EC_GROUP_get0_order(group)), 1);
    ASSERT_EQ(EC_POINT_mul(group, peers.back().get(), m.get(), nullptr, nullptr, nullptr), 1);
    ASSERT_EQ(EC_POINT_get_Jprojective_coordinates_GFp(group, peers.back().get(), X.get(), Y.get(), Z.get(), nullptr),
              1);
    ASSERT_FALSE(BN_is_one(Z.get()));
    unsigned char secret[32];
    ASSERT_EQ(ECDH_compute_key(secret, sizeof secret, peers.back().get(), stock.get(), nullptr), 32);
    expected.emplace_back(secret, secret + sizeof secret);
  }
  std::vector<Bytes> ours(peers.size());
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (int i = t * kPeers; i < (t + 1) * kPeers; ++i) {
        unsigned char secret[32];
        if (ECDH_compute_key(secret, sizeof secret, peers[i].get(), own.get(), nullptr) == 32)
          ours[i].assign(secret, secret + sizeof secret);
      }
    });
  for (std::thread& thread : threads) thread.join();
  for (size_t i = 0; i < peers.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << "peer " << i;
}

// What EVP_PKEY_derive answers for one output buffer: its return, the
// length it reports and the buffer after it (filled with 0xEE before, so
// that a write past the length shows).
struct DeriveAnswer {
  int status;
  size_t length;
  Bytes buffer;
  bool operator==(const DeriveAnswer& other) const {
    return status == other.status && length == other.length && buffer == other.buffer;
  }
};

// The answers of a derivation of own with peer for the length query (no
// buffer) and for buffers one byte short of the secret, exactly its size
// and one byte longer.
std::vector<DeriveAnswer> DeriveAnswers(EVP_PKEY* own, EVP_PKEY* peer, size_t secretBytes) {
  std::vector<DeriveAnswer> answers;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(own, nullptr);
  if (ctx == nullptr || EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer(ctx, peer) != 1) {
    EVP_PKEY_CTX_free(ctx);
    return answers;
  }
  size_t length = 0;
  answers.push_back({EVP_PKEY_derive(ctx, nullptr, &length), length, {}});
  for (size_t capacity : {secretBytes - 1, secretBytes, secretBytes + 1}) {
    Bytes buffer(secretBytes + 8, 0xEE);
    length = capacity;
    const int status = EVP_PKEY_derive(ctx, buffer.data(), &length);
    answers.push_back({status, length, buffer});
  }
  EVP_PKEY_CTX_free(ctx);
  return answers;
}

// Through EVP the engine's key answers every buffer length as OpenSSL's
// own key of the same scalar does: the length query, a buffer one byte
// short, exactly the secret's size and one byte longer; nothing is written
// past the length given, and an error the caller had queued stays queued.
TEST(EcEngineDerivePeer, BufferLengthsAnsweredAsByOpenssl) {
  ASSERT_NE(EcEngineProcess::Loaded(), nullptr);
  for (int nid : {NID_X9_62_prime256v1, NID_secp384r1}) {
    SCOPED_TRACE(OBJ_nid2sn(nid));
    EcKeyPtr ours(EC_KEY_new_by_curve_name(nid), &EC_KEY_free);
    ASSERT_EQ(EC_KEY_generate_key(ours.get()), 1);
    EcKeyPtr stock = StockTwin(ours.get());
    ASSERT_NE(stock, nullptr);
    ASSERT_EQ(EC_KEY_set_public_key(stock.get(), EC_KEY_get0_public_key(ours.get())), 1);
    EvpKey oursKey(EVP_PKEY_new(), &EVP_PKEY_free), stockKey(EVP_PKEY_new(), &EVP_PKEY_free);
    ASSERT_EQ(EVP_PKEY_set1_EC_KEY(oursKey.get(), ours.get()), 1);
    ASSERT_EQ(EVP_PKEY_set1_EC_KEY(stockKey.get(), stock.get()), 1);
    EvpKey peer(EVP_EC_gen(OBJ_nid2sn(nid)), &EVP_PKEY_free);
    ASSERT_NE(peer, nullptr);
    const size_t secretBytes = (static_cast<size_t>(EC_GROUP_get_degree(EC_KEY_get0_group(ours.get()))) + 7) / 8;

    ERR_clear_error();
    ERR_raise(ERR_LIB_USER, ERR_R_PASSED_INVALID_ARGUMENT);
    const unsigned long queued = ERR_peek_error();
    EcCountsDelta counting;
    const std::vector<DeriveAnswer> answers = DeriveAnswers(oursKey.get(), peer.get(), secretBytes);
    EXPECT_EQ(counting.Delta().derive, 3u) << "each buffer reached the engine's method";
    const std::vector<DeriveAnswer> expected = DeriveAnswers(stockKey.get(), peer.get(), secretBytes);
    ASSERT_EQ(answers.size(), 4u);
    EXPECT_TRUE(answers == expected);
    EXPECT_EQ(answers[0].length, secretBytes);
    EXPECT_EQ(ERR_peek_error(), queued) << "the caller's queued error went";
    ERR_clear_error();
  }
}

}  // namespace
}  // namespace enginetest
