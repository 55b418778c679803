// DSTU 4145 parameter and GOST 28147 key structures: encodings checked
// byte by byte and against `openssl asn1parse`, curves from the published table.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstring>

#include "core/common/result_codes.h"
#include "core/keys/dstu_asn1.h"
#include "core/keys/dstu_domain_pars.h"
#include "core/keys/test_util.h"
#include "core/oid/national_objects.h"
#include "core/records/private_key_record.h"
#include "tests/support/hex.h"
#include "tests/support/oracle.h"
#include "tests/support/vector_file.h"

using namespace keytest;

namespace {

class DstuAsn1 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { vyBindNationalObjects(); }
  static std::vector<unsigned char> der(const DSTU_AlgorithmParameters* p) {
    unsigned char* out = nullptr;
    const int n = i2d_DSTU_AlgorithmParameters(const_cast<DSTU_AlgorithmParameters*>(p), &out);
    std::vector<unsigned char> v(out, out + std::max(n, 0));
    OPENSSL_free(out);
    return v;
  }
};

std::vector<unsigned char> reversed(std::vector<unsigned char> v) {
  std::reverse(v.begin(), v.end());
  return v;
}

ASN1_INTEGER* intOf(const std::string& dec) {
  ASN1_INTEGER* i = ASN1_INTEGER_new();
  ASN1_INTEGER_set_int64(i, std::stoll(dec));
  return i;
}

// Explicit parameters of a curve of the published table, field elements in
// little-endian order as the little-endian key type stores them.
DSTU_AlgorithmParameters* explicitParams(const vytest::Block& c) {
  auto* p = DSTU_AlgorithmParameters_new();
  auto* explicitCurve = DSTU_ExplicitCurve_new();
  std::istringstream ex(c.at("poly_exponents"));
  std::vector<int> e;
  for (int v; ex >> v;) e.push_back(v);
  const int m = e[0];
  ASN1_INTEGER_set_int64(explicitCurve->field->m, m);
  if (e.size() == 3) {
    explicitCurve->field->poly->type = DSTU_POLY_TRINOMIAL;
    explicitCurve->field->poly->poly.k = intOf(std::to_string(e[1]));
  } else {
    explicitCurve->field->poly->type = DSTU_POLY_PENTANOMIAL;
    auto* pent = DSTU_Pentanomial_new();
    ASN1_INTEGER_set_int64(pent->k, e[3]);
    ASN1_INTEGER_set_int64(pent->j, e[2]);
    ASN1_INTEGER_set_int64(pent->l, e[1]);
    explicitCurve->field->poly->poly.pentanomial = pent;
  }
  ASN1_INTEGER_set_int64(explicitCurve->a, std::stoll(c.at("A")));
  const int bytes = (m + 7) / 8;
  auto b = reversed(hexBytes(c.at("B"), bytes));
  ASN1_OCTET_STRING_set(explicitCurve->b, b.data(), static_cast<int>(b.size()));
  auto n = hexBytes(c.at("n"));
  BIGNUM* bn = BN_bin2bn(n.data(), static_cast<int>(n.size()), nullptr);
  BN_to_ASN1_INTEGER(bn, explicitCurve->n);
  BN_free(bn);
  auto gx = reversed(hexBytes(c.at("Gx"), bytes));
  ASN1_OCTET_STRING_set(explicitCurve->bp, gx.data(), static_cast<int>(gx.size()));
  p->curve->type = DSTU_CURVE_CUSTOM;
  ASN1_OBJECT_free(p->curve->curve.named_curve);
  p->curve->curve.custom_curve = explicitCurve;
  return p;
}

}  // namespace

TEST_F(DstuAsn1, NamedCurveWithAndWithoutSbox) {
  const int curve = OBJ_txt2nid("1.2.804.2.1.1.1.1.3.1.1.2.6");
  ASSERT_NE(curve, NID_undef);
  DSTU_AlgorithmParameters* p = DSTU_AlgorithmParameters_new();
  ASSERT_EQ(initDSTU_Params(p, curve, nullptr), 0u);
  const auto plain = der(p);
  // SEQUENCE { OBJECT IDENTIFIER 1.2.804.2.1.1.1.1.3.1.1.2.6 }
  EXPECT_EQ(vytest::ToHex(plain), "300F060D2A8624020101010103010102" "06");

  unsigned char sbox[64];
  for (int i = 0; i < 64; ++i) sbox[i] = static_cast<unsigned char>(i * 7);
  ASSERT_EQ(initDSTU_Params(p, curve, sbox), 0u);
  const auto withSbox = der(p);
  ASSERT_EQ(withSbox.size(), plain.size() + 66);
  EXPECT_EQ(withSbox[plain.size()], 0x04);
  EXPECT_EQ(withSbox[plain.size() + 1], 64);
  EXPECT_EQ(0, memcmp(withSbox.data() + plain.size() + 2, sbox, 64));

  EXPECT_EQ(initDSTU_Params(p, 0, nullptr), vyrc::kWrongObjectType);
  DSTU_AlgorithmParameters_free(p);
}

TEST_F(DstuAsn1, ExplicitCurvesOfThePublishedTableRoundTrip) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const auto curves = vytest::VectorFile("dstu4145-curves.txt").Texts();
  ASSERT_EQ(curves.size(), 10u);
  char dir[] = "/tmp/core3_dstuXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  for (const auto& [name, c] : curves) {
    SCOPED_TRACE(name);
    DSTU_AlgorithmParameters* p = explicitParams(c);
    const auto bytes = der(p);
    ASSERT_FALSE(bytes.empty());
    const unsigned char* q = bytes.data();
    DSTU_AlgorithmParameters* back = d2i_DSTU_AlgorithmParameters(nullptr, &q, static_cast<long>(bytes.size()));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(q, bytes.data() + bytes.size());
    ASSERT_EQ(back->curve->type, DSTU_CURVE_CUSTOM);
    const auto* explicitCurve = back->curve->curve.custom_curve;
    EXPECT_EQ(ASN1_INTEGER_get(explicitCurve->field->m), std::stol(c.at("m")));
    const bool trinomial = std::count(c.at("poly_exponents").begin(), c.at("poly_exponents").end(), ' ') == 2;
    EXPECT_EQ(explicitCurve->field->poly->type, trinomial ? DSTU_POLY_TRINOMIAL : DSTU_POLY_PENTANOMIAL);
    EXPECT_EQ(der(back), bytes);

    // The oracle reads the same structure: INTEGER m, then the polynomial.
    writeFile(std::string(dir) + "/p.der", bytes);
    const std::string parsed = run(std::string("openssl asn1parse -inform DER -in ") + dir + "/p.der");
    const std::string& m = c.at("m");
    EXPECT_NE(parsed.find("INTEGER           :" + vytest::ToHex(hexBytes(m.size() ? [&] {
                char h[16];
                snprintf(h, sizeof h, "%X", std::stoi(m));
                return std::string(h);
              }() : "0"))), std::string::npos) << parsed;
    EXPECT_EQ(parsed.find("error"), std::string::npos) << parsed;
    DSTU_AlgorithmParameters_free(back);
    DSTU_AlgorithmParameters_free(p);
  }
  run(std::string("rm -rf ") + dir);
}

TEST_F(DstuAsn1, MalformedParametersAreRefused) {
  const unsigned char bad[] = {0x30, 0x03, 0x02, 0x01, 0x05};  // no curve choice
  const unsigned char* p = bad;
  EXPECT_EQ(d2i_DSTU_AlgorithmParameters(nullptr, &p, sizeof bad), nullptr);
  const unsigned char truncated[] = {0x30, 0x10, 0x06, 0x0D, 0x2A};
  p = truncated;
  EXPECT_EQ(d2i_DSTU_AlgorithmParameters(nullptr, &p, sizeof truncated), nullptr);
}

TEST_F(DstuAsn1, AlgorithmIdentifiers) {
  // ECDSA identifiers are not DSTU identifiers.
  X509_ALGOR* ec = X509_ALGOR_new();
  X509_ALGOR_set0(ec, OBJ_nid2obj(NID_X9_62_id_ecPublicKey), V_ASN1_OBJECT, OBJ_nid2obj(NID_X9_62_prime256v1));
  EXPECT_EQ(dstu_alg_decode(ec), nullptr);
  X509_ALGOR_free(ec);

  DSTU_KEYS* keys = DSTU_KEYS_new();
  keys->nid = vyNid(VyObj::Dstu4145le);
  keys->params = DSTU_AlgorithmParameters_new();
  ASSERT_EQ(initDSTU_Params(keys->params, vyNid(VyObj::AgreementCurve), nullptr), 0u);
  X509_ALGOR* alg = dstu_alg_encode(keys);
  ASSERT_NE(alg, nullptr);
  DSTU_KEYS* back = dstu_alg_decode(alg);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->nid, keys->nid);
  ASSERT_NE(back->params, nullptr);
  EXPECT_EQ(OBJ_obj2nid(back->params->curve->curve.named_curve), vyNid(VyObj::AgreementCurve));
  DSTU_KEYS_free(back);
  X509_ALGOR_free(alg);

  // A SEQUENCE parameter that does not decode gives nothing.
  X509_ALGOR* broken = X509_ALGOR_new();
  ASN1_STRING* junk = ASN1_STRING_new();
  ASN1_STRING_set(junk, "\x30\x01\x05", 3);
  X509_ALGOR_set0(broken, OBJ_nid2obj(vyNid(VyObj::Dstu4145be)), V_ASN1_SEQUENCE, junk);
  EXPECT_EQ(dstu_alg_decode(broken), nullptr);
  X509_ALGOR_free(broken);
  DSTU_KEYS_free(keys);
}

TEST_F(DstuAsn1, GostKeyForms) {
  TCPrivateKey record;
  unsigned char k[32];
  for (int i = 0; i < 32; ++i) k[i] = static_cast<unsigned char>(0xA0 + i);
  record.setData(k, 32);

  GOST28147_KEY* plain = privateKey2GostKey(&record, nullptr);
  unsigned char* out = nullptr;
  int n = i2d_GOST28147_KEY(plain, &out);
  // SEQUENCE { OCTET STRING key } and nothing tagged.
  ASSERT_EQ(n, 36);
  EXPECT_EQ(vytest::ToHex(out, 4), "30220420");
  OPENSSL_free(out);
  GOST28147_KEY_free(plain);

  unsigned char sbox[64];
  for (int i = 0; i < 64; ++i) sbox[i] = static_cast<unsigned char>(255 - i);
  record.sblock().setData(sbox, 64);
  GOST28147_KEY* withSbox = privateKey2GostKey(&record, nullptr);
  out = nullptr;
  n = i2d_GOST28147_KEY(withSbox, &out);
  ASSERT_GT(n, 36);
  // [0] { SEQUENCE { OCTET STRING (empty iv), OCTET STRING sbox } }
  EXPECT_EQ(vytest::ToHex(out + 36, 8), "A0463044" "04000440");
  const unsigned char* p = out;
  GOST28147_KEY* decoded = d2i_GOST28147_KEY(nullptr, &p, n);
  ASSERT_NE(decoded, nullptr);
  TCPrivateKey* restored = gostKey2privateKey(decoded, nullptr);
  ASSERT_EQ(restored->getSize(), 32);
  EXPECT_EQ(0, memcmp(restored->buffPtr(), k, 32));
  ASSERT_EQ(restored->sblock().getSize(), 64);
  EXPECT_EQ(0, memcmp(restored->sblock().buffPtr(), sbox, 64));
  delete restored;
  GOST28147_KEY_free(decoded);
  GOST28147_KEY_free(withSbox);
  OPENSSL_free(out);
}

TEST_F(DstuAsn1, KeyRecords) {
  DSTU_KEY* key = DSTU_KEY_new();
  ASSERT_NE(key, nullptr);
  EXPECT_NE(key->ec, nullptr);
  EXPECT_EQ(key->sbox, nullptr);
  DSTU_KEY_set(key, nullptr, OPENSSL_malloc(64));
  EXPECT_NE(key->sbox, nullptr);
  DSTU_KEY_set(key, EC_KEY_new(), OPENSSL_malloc(64));  // old ones freed (checked under ASan)
  DSTU_KEY_free(key);
  DSTU_KEY_free(nullptr);
  DSTU_KEYS_free(nullptr);
  EXPECT_EQ(getEVP_PKEY_DSTU_pubkey(nullptr), nullptr);
}

TEST_F(DstuAsn1, DomainParametersReadBackInNaturalOrder) {
  const auto curves = vytest::VectorFile("dstu4145-curves.txt").Texts();
  struct Row {
    const char* name;
    uint16_t e1, e2, e3;
  } rows[] = {{"DSTU4145_CURVE_163", 3, 6, 7}, {"DSTU4145_CURVE_167", 6, 0, 0}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const vytest::Block& c = curves.at(row.name);
    DSTU_AlgorithmParameters* p = explicitParams(c);
    unsigned char sbox[64] = {1, 2, 3};
    p->sbox = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(p->sbox, sbox, 64);
    TCDSTUDomainPars pars;
    EXPECT_EQ(pars.fromDSTU_KEYS(p, vyNid(VyObj::Dstu4145le)), 0);
    EXPECT_TRUE(pars.isLittleEndian());
    EXPECT_EQ(pars.m, std::stoi(c.at("m")));
    EXPECT_EQ(pars.a, 1);
    EXPECT_EQ(pars.e1, row.e1);
    EXPECT_EQ(pars.e2, row.e2);
    EXPECT_EQ(pars.e3, row.e3);
    const int bytes = (pars.m + 7) / 8;
    EXPECT_EQ(vytest::ToHex(pars.b.buffPtr(), static_cast<size_t>(pars.b.getSize())), vytest::ToHex(hexBytes(c.at("B"), bytes)));
    EXPECT_EQ(vytest::ToHex(pars.basePoint.buffPtr(), static_cast<size_t>(pars.basePoint.getSize())),
              vytest::ToHex(hexBytes(c.at("Gx"), bytes)));
    EXPECT_EQ(vytest::ToHex(pars.n.buffPtr(), static_cast<size_t>(pars.n.getSize())), vytest::ToHex(hexBytes(c.at("n"))));
    EXPECT_EQ(pars.sblock.getSize(), 64);
    // Big-endian keys keep the bytes as stored.
    pars.fromDSTU_KEYS(p, vyNid(VyObj::Dstu4145be));
    EXPECT_EQ(vytest::ToHex(pars.b.buffPtr(), static_cast<size_t>(pars.b.getSize())),
              vytest::ToHex(reversed(hexBytes(c.at("B"), bytes))));
    DSTU_AlgorithmParameters_free(p);
  }
}
