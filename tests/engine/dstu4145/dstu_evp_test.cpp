// DSTU 4145 keys and signatures through EVP with the engine loaded: key
// generation on every named curve, the SubjectPublicKeyInfo and PKCS#8 forms
// in both byte orders, and both signature forms.
#include <openssl/err.h>
#include <openssl/x509.h>

#include <cstring>

#include "tests/engine/dstu4145/dstu_keys.h"

namespace {

using namespace dstutest;

// Every named curve, by the system's name: generated keys are dstu4145le
// keys of the curve's degree whose point is -d G (OpenSSL's EC_POINT_mul),
// survive the SubjectPublicKeyInfo and PKCS#8 forms, and sign and verify.
TEST_F(DstuEvp, KeysOnEveryNamedCurve) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(kCurves[i]);
    Pkey key = Generate(kCurves[i]);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(EVP_PKEY_get_id(key.get()), kDstu4145le);
    EXPECT_EQ(EVP_PKEY_get_bits(key.get()), kDegrees[i]);
    const EC_GROUP* group = GroupOf(key.get());
    EC_POINT* q = EC_POINT_new(group);
    EC_POINT_mul(group, q, EC_KEY_get0_private_key(DstuKey(key.get())->ec), nullptr, nullptr, nullptr);
    EC_POINT_invert(group, q, nullptr);
    EXPECT_EQ(EC_POINT_cmp(group, q, EC_KEY_get0_public_key(DstuKey(key.get())->ec), nullptr), 0);
    EC_POINT_free(q);
    Pkey pub = FromDer(Der(key.get(), false), false);
    Pkey priv = FromDer(Der(key.get(), true), true);
    ASSERT_NE(pub, nullptr);
    ASSERT_NE(priv, nullptr);
    EXPECT_EQ(EVP_PKEY_eq(pub.get(), key.get()), 1);
    EXPECT_EQ(EVP_PKEY_eq(priv.get(), key.get()), 1);
    EXPECT_EQ(BN_cmp(EC_KEY_get0_private_key(DstuKey(priv.get())->ec), EC_KEY_get0_private_key(DstuKey(key.get())->ec)),
              0);
    const Bytes hash = enginetest::RandomBytes(32);
    const Bytes signature = Sign(priv.get(), hash, false);
    EXPECT_EQ(Verify(pub.get(), signature, hash), 1);
  }
  // OpenSSL's own names of the curves are taken as well.
  Pkey stock = Generate("uacurve9");
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(stock.get()), 431);
}

// A point whose coordinates both have a zero top byte: on every named curve
// such a key signs and verifies (the verifier once took the shortened point
// for x alone on uacurve167, 173, 191, 367 and 431, and refused about one key
// in a thousand on uacurve173).
TEST_F(DstuEvp, PointWithShortCoordinatesVerifies) {
  for (int i = 0; i < 10; ++i) {
    SCOPED_TRACE(kCurves[i]);
    Pkey key = Generate(kCurves[i]);
    ASSERT_NE(key, nullptr);
    EC_KEY* ec = DstuKey(key.get())->ec;
    const EC_GROUP* group = EC_KEY_get0_group(ec);
    const int fieldBytes = (EC_GROUP_get_degree(group) + 7) / 8;
    // d runs up from half the order; the kept point is -d G.
    Bn d(BN_dup(EC_GROUP_get0_order(group))), x(BN_new()), y(BN_new());
    ASSERT_EQ(BN_rshift1(d.get(), d.get()), 1);
    EC_POINT* p = EC_POINT_new(group);
    EC_POINT* q = EC_POINT_new(group);
    ASSERT_EQ(EC_POINT_mul(group, p, d.get(), nullptr, nullptr, nullptr), 1);
    bool found = false;
    for (int step = 0; step < (1 << 20) && !found; ++step) {
      ASSERT_EQ(EC_POINT_copy(q, p), 1);
      ASSERT_EQ(EC_POINT_invert(group, q, nullptr), 1);
      ASSERT_EQ(EC_POINT_get_affine_coordinates(group, q, x.get(), y.get(), nullptr), 1);
      found = BN_num_bytes(x.get()) < fieldBytes && BN_num_bytes(y.get()) < fieldBytes;
      if (!found) {
        ASSERT_EQ(EC_POINT_add(group, p, p, EC_GROUP_get0_generator(group), nullptr), 1);
        ASSERT_EQ(BN_add_word(d.get(), 1), 1);
      }
    }
    ASSERT_TRUE(found);
    ASSERT_EQ(EC_KEY_set_private_key(ec, d.get()), 1);
    ASSERT_EQ(EC_KEY_set_public_key(ec, q), 1);
    EC_POINT_free(p);
    EC_POINT_free(q);
    const Bytes hash = enginetest::RandomBytes(32);
    EXPECT_EQ(Verify(key.get(), Sign(key.get(), hash, false), hash), 1);
    Pkey pub = FromDer(Der(key.get(), false), false);
    ASSERT_NE(pub, nullptr);
    EXPECT_EQ(Verify(pub.get(), Sign(key.get(), hash, false), hash), 1) << "the point read back from its DER";
  }
}

// The public key octets of a dstu4145be SubjectPublicKeyInfo are big-endian;
// the key read from it is written back as dstu4145le.
TEST_F(DstuEvp, BigEndianSubjectPublicKeyInfo) {
  Pkey key = Generate("uacurve163");
  ASSERT_NE(key, nullptr);
  const Bytes le = Der(key.get(), false);
  X509_PUBKEY* pub = nullptr;
  const unsigned char* p = le.data();
  ASSERT_NE(d2i_X509_PUBKEY(&pub, &p, static_cast<long>(le.size())), nullptr);
  const unsigned char* octets = nullptr;
  int length = 0;
  X509_ALGOR* algorithm = nullptr;
  ASSERT_EQ(X509_PUBKEY_get0_param(nullptr, &octets, &length, &algorithm, pub), 1);
  ASSERT_EQ(length, 23) << "OCTET STRING of 21 bytes";
  EXPECT_EQ(octets[0], 0x04);
  // The first octet is the least significant byte of the compressed x.
  Bytes compressed(octets + 2, octets + 23);
  const EC_GROUP* group = GroupOf(key.get());
  Bn x(BN_new()), y(BN_new());
  EC_POINT_get_affine_coordinates(group, EC_KEY_get0_public_key(DstuKey(key.get())->ec), x.get(), y.get(), nullptr);
  EXPECT_EQ(compressed[0] & 0xFE, BN_mod_word(x.get(), 256) & 0xFE);
  std::reverse(compressed.begin(), compressed.end());
  const ASN1_OBJECT* object = nullptr;
  int ptype = 0;
  const void* pval = nullptr;
  X509_ALGOR_get0(&object, &ptype, &pval, algorithm);
  ASN1_STRING* params = ASN1_STRING_dup(static_cast<const ASN1_STRING*>(pval));
  Bytes beOctets = Tlv(0x04, compressed);
  auto* owned = static_cast<unsigned char*>(OPENSSL_memdup(beOctets.data(), beOctets.size()));
  X509_PUBKEY* be = X509_PUBKEY_new();
  ASSERT_EQ(X509_PUBKEY_set0_param(be, OBJ_nid2obj(kDstu4145be), V_ASN1_SEQUENCE, params, owned,
                                   static_cast<int>(beOctets.size())),
            1);
  unsigned char* der = nullptr;
  const int n = i2d_X509_PUBKEY(be, &der);
  Pkey fromBe = FromDer(Bytes(der, der + n), false);
  OPENSSL_free(der);
  X509_PUBKEY_free(be);
  X509_PUBKEY_free(pub);
  ASSERT_NE(fromBe, nullptr);
  EXPECT_EQ(EVP_PKEY_get_id(fromBe.get()), kDstu4145le);
  EXPECT_EQ(EVP_PKEY_eq(fromBe.get(), key.get()), 1);
  EXPECT_EQ(Der(fromBe.get(), false), le);
}

// The OCTET STRING form by default (66 bytes on uacurve257, EVP_PKEY_size),
// the bare 64 bytes after "plain_on"; either verifies whatever the form word.
TEST_F(DstuEvp, SignatureForms) {
  Pkey key = Generate(nullptr);
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(EVP_PKEY_get_bits(key.get()), 257) << "uacurve257 by default";
  EXPECT_EQ(EVP_PKEY_get_size(key.get()), 66);
  const Bytes hash = enginetest::RandomBytes(32);
  const Bytes wrapped = Sign(key.get(), hash, false);
  const Bytes plain = Sign(key.get(), hash, true);
  ASSERT_EQ(wrapped.size(), 66u);
  ASSERT_EQ(plain.size(), 64u);
  EXPECT_EQ(wrapped[0], 0x04);
  EXPECT_EQ(wrapped[1], 64);
  EXPECT_EQ(Verify(key.get(), wrapped, hash), 1);
  EXPECT_EQ(Verify(key.get(), plain, hash), 1);
  EXPECT_EQ(Verify(key.get(), Bytes(wrapped.begin() + 2, wrapped.end()), hash), 1);
  Bytes other = hash;
  other[7] ^= 1;
  EXPECT_EQ(Verify(key.get(), plain, other), 0);
  EXPECT_EQ(Verify(key.get(), Bytes(plain.begin(), plain.end() - 1), hash), 0) << "odd length";
  // A length below the size only asks for the size.
  Ctx ctx(EVP_PKEY_CTX_new(key.get(), Engine()));
  ASSERT_EQ(EVP_PKEY_sign_init(ctx.get()), 1);
  Bytes small(10, 0xEE);
  size_t length = small.size();
  EXPECT_EQ(EVP_PKEY_sign(ctx.get(), small.data(), &length, hash.data(), hash.size()), 1);
  EXPECT_EQ(length, 66u);
  EXPECT_EQ(small, Bytes(10, 0xEE));
}

// A bare signature whose bytes also read as a DER OCTET STRING (04 3E and
// 62 bytes) is still taken as bare. The signature is made here from the
// scheme's equations and checked by Bouncy Castle's DSTU4145Signer first.
TEST_F(DstuEvp, PlainSignatureThatLooksLikeAnOctetString) {
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  ASSERT_EQ(BcCurves().size(), 10u);
  Pkey key = Generate("uacurve257");
  ASSERT_NE(key, nullptr);
  const EC_GROUP* group = GroupOf(key.get());
  const BIGNUM* d = EC_KEY_get0_private_key(DstuKey(key.get())->ec);
  const BIGNUM* n = EC_GROUP_get0_order(group);
  BN_CTX* ctx = BN_CTX_new();
  Bn p(BN_new()), e(BN_new()), fe(BN_new()), r(BN_new()), h(BN_new()), s(BN_new()), y(BN_new());
  EC_GROUP_get_curve(group, p.get(), nullptr, nullptr, ctx);
  BN_rand_range(e.get(), n);
  EC_POINT* big = EC_POINT_new(group);
  EC_POINT_mul(group, big, e.get(), nullptr, nullptr, ctx);
  EC_POINT_get_affine_coordinates(group, big, fe.get(), y.get(), ctx);
  EC_POINT_free(big);
  // r: random below 2^240 with the low bytes 04 3E; h = r / Fe in GF(2^m).
  BN_rand(r.get(), 240, BN_RAND_TOP_ANY, BN_RAND_BOTTOM_ANY);
  BN_rshift(r.get(), r.get(), 16);
  BN_lshift(r.get(), r.get(), 16);
  BN_add_word(r.get(), 0x3E04);
  BN_GF2m_mod_div(h.get(), r.get(), fe.get(), p.get(), ctx);
  BN_mod_mul(s.get(), d, r.get(), n, ctx);
  BN_mod_add(s.get(), s.get(), e.get(), n, ctx);
  // The hash bytes are read little-endian.
  Bytes hash(33);
  BN_bn2lebinpad(h.get(), hash.data(), 33);
  Bn qx(BN_new()), qy(BN_new());
  EC_POINT_get_affine_coordinates(group, EC_KEY_get0_public_key(DstuKey(key.get())->ec), qx.get(), qy.get(), ctx);
  BN_CTX_free(ctx);
  const BcCurve& c = BcCurves()[6];
  Bytes reversed = hash;
  std::reverse(reversed.begin(), reversed.end());
  const auto answer = vytest::RunBouncyCastleLines(
      {"dstu-verify 257 " + std::to_string(c.k1) + " 0 0 " + c.a + " " + c.b + " " + c.n + " " + c.h + " " + c.gx +
       " " + c.gy + " " + vytest::BnHexUnpadded(qx.get()) + " " + vytest::BnHexUnpadded(qy.get()) + " " + vytest::ToHex(hash) + " " + vytest::BnHexUnpadded(r.get()) + " " +
       vytest::BnHexUnpadded(s.get())});
  ASSERT_EQ(answer, std::vector<std::string>{"01"}) << "the made signature is valid";
  // dstu4145le bare form: r then s, little-endian, 32 bytes each.
  Bytes plain(64);
  BN_bn2lebinpad(r.get(), plain.data(), 32);
  BN_bn2lebinpad(s.get(), plain.data() + 32, 32);
  ASSERT_EQ(plain[0], 0x04);
  ASSERT_EQ(plain[1], 0x3E);
  EXPECT_EQ(Verify(key.get(), plain, hash), 1);
}

}  // namespace
