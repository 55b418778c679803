// A national container's protection against Bouncy Castle: the shrouded key
// bag and the encrypted safe decrypt, and the MAC recomputes, with keys that
// Bouncy Castle's PKCS#12 derivation over GOST 34.311 makes from the password
// (GOST 28147 CFB and HMAC, the default S-box for digest and cipher).
#include <gtest/gtest.h>
#include <openssl/pkcs12.h>

#include <string>
#include <vector>

#include "container_fixture.h"
#include "core/container/p12_store.h"
#include "core/keys/private_evp_key.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/streams.h"
#include "tests/support/bc_oracle.h"
#include "tests/support/file_contents.h"
#include "tests/support/vector_file.h"

namespace p12_national_oracle {

using ctxtest::Bytes;

// Letters outside ASCII make the test depend on both sides deriving from the same password bytes.
constexpr const char* kPassword = "пароль-1";

Bytes bytesOf(const ASN1_STRING* s) {
  const unsigned char* p = ASN1_STRING_get0_data(s);
  return Bytes(p, p + ASN1_STRING_length(s));
}

// The default S-box (DKE No. 1) as the cells Bouncy Castle takes, then the
// password's bytes.
Bytes sboxAndPassword() {
  Bytes out = vytest::Nibbles(vytest::VectorFile("gost28147-sboxes.txt").Blocks().at("DSTU4145_DKE1").at("rows"));
  // The length counts bytes, not letters: six Cyrillic letters of two UTF-8 bytes each and two
  // ASCII characters make 14. The terminating zero is left out.
  out.insert(out.end(), kPassword, kPassword + std::char_traits<char>::length(kPassword));
  return out;
}

// One encrypted item of the PFX: its algorithm, its ciphertext, and the
// plaintext the crypto library's PBE gives for it.
struct Encrypted {
  std::string what;
  Bytes salt, ciphertext, plaintext;
  long iterations = 0;
};

// Where the parameters cannot be read, the item returns early with an empty plaintext, and the
// caller's check for an empty plaintext then stops the test under the item's name.
Encrypted encryptedItem(const std::string& what, const X509_ALGOR* alg, const ASN1_OCTET_STRING* data) {
  Encrypted e{what, {}, bytesOf(data), {}, 0};
  const ASN1_OBJECT* oid = nullptr;
  int ptype = 0;
  const void* pval = nullptr;
  X509_ALGOR_get0(&oid, &ptype, &pval, alg);
  EXPECT_EQ(OBJ_obj2nid(oid), vyNid(VyObj::GostPbe)) << what;
  if (ptype != V_ASN1_SEQUENCE) return e;
  const ASN1_STRING* seq = static_cast<const ASN1_STRING*>(pval);
  const unsigned char* p = ASN1_STRING_get0_data(seq);
  // The decoder advances p, which is a local copy of the pointer, so the string inside the
  // algorithm is untouched. The salt is copied out before the structure is freed.
  PBEPARAM* pbe = d2i_PBEPARAM(nullptr, &p, ASN1_STRING_length(seq));
  if (pbe == nullptr) return e;
  e.salt = bytesOf(pbe->salt);
  e.iterations = ASN1_INTEGER_get(pbe->iter);
  PBEPARAM_free(pbe);
  unsigned char* out = nullptr;
  int outLength = 0;
  // The last argument 0 selects decryption, and -1 lets the library measure the password. The
  // output buffer belongs to the caller; on failure out is still null, which OPENSSL_free accepts.
  if (PKCS12_pbe_crypt(alg, kPassword, -1, data->data, data->length, &out, &outLength, 0) != nullptr)
    e.plaintext.assign(out, out + outLength);
  OPENSSL_free(out);
  return e;
}

TEST(P12NationalOracle, BouncyCastleOpensKeyBagSafeAndMac) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  pkitest::TestPki pki(pkitest::kDstuKind);
  pki.root("ca", "/CN=DSTU CA");
  TCBaseUserKeysContext ctx;
  auto* key = new TCPrivateEVPKey(pkitest::loadKeyFile(pki.key("ca")), false);
  key->initID();
  // The key goes in as an active one: the GOST protection checked below is that of a container
  // whose national key is in use.
  ctx.activeKeys().insert(key);
  const Bytes certificate = vytest::FileBytes(pki.der("ca"));
  ctx.certificates().addCertificate(certificate.data(), static_cast<int>(certificate.size()));
  ctx.loaded();
  TCMemoryIOStream stream;
  ASSERT_EQ(ctx.saveToStream(stream, kPassword), 0u);
  const unsigned char* p = stream.data();
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, static_cast<long>(stream.size()));
  ASSERT_NE(pfx, nullptr);

  std::vector<Encrypted> items;
  STACK_OF(PKCS7)* safes = PKCS12_unpack_authsafes(pfx);
  ASSERT_NE(safes, nullptr);
  for (int i = 0; i < sk_PKCS7_num(safes); ++i) {
    PKCS7* safe = sk_PKCS7_value(safes, i);
    // An encrypted safe is taken whole as one item. A plain safe is opened instead, and each
    // shrouded key bag in it becomes an item.
    if (PKCS7_type_is_encrypted(safe)) {
      const PKCS7_ENC_CONTENT* content = safe->d.encrypted->enc_data;
      items.push_back(encryptedItem("safe", content->algorithm, content->enc_data));
      continue;
    }
    STACK_OF(PKCS12_SAFEBAG)* bags = PKCS12_unpack_p7data(safe);
    for (int j = 0; j < sk_PKCS12_SAFEBAG_num(bags); ++j) {
      const X509_SIG* shrouded = PKCS12_SAFEBAG_get0_pkcs8(sk_PKCS12_SAFEBAG_value(bags, j));
      // The accessor gives null for a bag that is not a shrouded key, so other bags are passed
      // over.
      if (shrouded == nullptr) continue;
      const X509_ALGOR* alg = nullptr;
      const ASN1_OCTET_STRING* data = nullptr;
      X509_SIG_get0(shrouded, &alg, &data);
      // alg and data are borrowed from the bag; encryptedItem copies what it keeps, so the bags
      // can be freed after the loop.
      items.push_back(encryptedItem("key bag", alg, data));
    }
    sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  }
  // Exactly one safe and one key bag: the choice between items[0] and items[1] near the end rests
  // on this count.
  ASSERT_EQ(items.size(), 2u);

  // The MAC covers the encoded authenticated safe.
  const ASN1_OCTET_STRING* mac = nullptr;
  const X509_ALGOR* macAlg = nullptr;
  const ASN1_OCTET_STRING* macSalt = nullptr;
  const ASN1_INTEGER* macIterations = nullptr;
  PKCS12_get0_mac(&mac, &macAlg, &macSalt, &macIterations, pfx);
  ASSERT_NE(mac, nullptr);
  const ASN1_OBJECT* macOid = nullptr;
  X509_ALGOR_get0(&macOid, nullptr, nullptr, macAlg);
  EXPECT_EQ(OBJ_obj2nid(macOid), EVP_MD_get_type(dstu34311_md()));
  unsigned char* authSafe = nullptr;
  // The unpacked safes are encoded again to get the MAC input, so safes must stay unchanged until
  // here.
  const int authSafeLength = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(safes), &authSafe,
                                           ASN1_ITEM_rptr(PKCS12_AUTHSAFES));
  ASSERT_GT(authSafeLength, 0);

  // Answers are matched to requests by position: the items first, in their own order, and the MAC
  // last, where answers.back() finds it.
  std::vector<vytest::BcRequest> requests;
  for (const Encrypted& e : items) {
    EXPECT_EQ(e.iterations, 10000) << e.what;
    ASSERT_FALSE(e.plaintext.empty()) << e.what;
    requests.push_back({"gost-p12-pbe", false, static_cast<uint32_t>(e.iterations), sboxAndPassword(), e.salt,
                        e.ciphertext});
  }
  requests.push_back({"gost-p12-mac", true, static_cast<uint32_t>(ASN1_INTEGER_get(macIterations)),
                      sboxAndPassword(), bytesOf(macSalt), Bytes(authSafe, authSafe + authSafeLength)});
  OPENSSL_free(authSafe);
  const std::vector<std::string> answers = vytest::RunBouncyCastle(requests);
  ASSERT_EQ(answers.size(), requests.size());
  // Answers are hexadecimal text; the raw answer is printed too, so that a reply that is no hex
  // can be read in the failure.
  for (size_t i = 0; i < items.size(); ++i)
    EXPECT_EQ(vytest::Hex(answers[i]), items[i].plaintext) << items[i].what << ": " << answers[i];
  EXPECT_EQ(vytest::Hex(answers.back()), bytesOf(mac)) << answers.back();

  // What Bouncy Castle decrypted is a key and a bag list.
  const Bytes keyPlain = items[0].what == "key bag" ? items[0].plaintext : items[1].plaintext;
  const unsigned char* k = keyPlain.data();
  PKCS8_PRIV_KEY_INFO* p8 = d2i_PKCS8_PRIV_KEY_INFO(nullptr, &k, static_cast<long>(keyPlain.size()));
  EXPECT_NE(p8, nullptr);
  PKCS8_PRIV_KEY_INFO_free(p8);
  sk_PKCS7_pop_free(safes, PKCS7_free);
  PKCS12_free(pfx);
}

}  // namespace p12_national_oracle
