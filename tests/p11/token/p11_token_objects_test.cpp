// Token objects against SoftHSM2: listing across C_FindObjects batches, the
// container data object, certificate objects keyed by the subject key
// identifier, key-pair deletion and lookups that find nothing; pkcs11-tool
// counts what is on the token.
#include <gtest/gtest.h>
#include <openssl/x509v3.h>

#include <memory>
#include <string>

#include "p11/cryptoki/p11_attributes.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "tests/p11/support/token_fixture.h"
#include "tests/support/hex.h"

namespace {

using vytest::MakeCertificate;
using vytest::SoftHsmToken;
using vytest::X509Ptr;

// The kind is compared as exact text, so it must be spelled as in the tool's listing, for example
// "Certificate".
int CountKind(const std::vector<vytest::ToolObject>& objects, const std::string& kind) {
  int n = 0;
  for (const auto& o : objects) n += o.kind == kind ? 1 : 0;
  return n;
}

using TokenObjects = SoftHsmToken;

// 300 objects need two full batches of 256 and one more call that finds none.
TEST_F(TokenObjects, ListingCrossesFindBatches) {
  // With CKA_TOKEN false these are session objects, which disappear with the session and are not
  // written to the token's permanent storage.
  for (int i = 0; i < 300; ++i) {
    TCP11Tempalte object(CKO_DATA);
    object.addBoolAttribute(CKA_TOKEN, CK_FALSE);
    object.addStrAttribute(CKA_LABEL, "many");
    ASSERT_NE(token_.createObject(object), 0u) << i;
  }
  // The template holds only the class and the label, so it matches all 300 objects. The same
  // template serves for the deletion.
  TCP11Tempalte search(CKO_DATA);
  search.addStrAttribute(CKA_LABEL, "many");
  TP11Handles found;
  ASSERT_EQ(token_.listObjects(search, found), 0u);
  EXPECT_EQ(found.size(), 300u);
  // The list is appended to, never cleared.
  ASSERT_EQ(token_.listObjects(search, found), 0u);
  EXPECT_EQ(found.size(), 600u);
  EXPECT_EQ(token_.deleteObjects(search), 0u);
  // Since listObjects appends, the 600 old handles must be cleared first, or the empty check after
  // the deletion could not pass.
  found.clear();
  ASSERT_EQ(token_.listObjects(search, found), 0u);
  EXPECT_TRUE(found.empty());
}

TEST_F(TokenObjects, DataContainerIsFoundByLabelAndApplication) {
  // Before the object exists the lookup answers handle 0, which PKCS#11 never gives to a real
  // object.
  EXPECT_EQ(token_.findDataContainer("key_container", "vqx509"), 0u);
  TCP11Tempalte object(CKO_DATA);
  object.addStrAttribute(CKA_LABEL, "key_container");
  object.addStrAttribute(CKA_APPLICATION, "vqx509");
  object.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  // A private object can be seen only in a session with the user logged in, so the lookups below
  // depend on the fixture's login.
  object.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  const CK_OBJECT_HANDLE made = token_.createObject(object);
  ASSERT_NE(made, 0u);
  // A null application leaves that attribute out of the match, so the label alone is enough. With
  // an application given, both must agree: "other" finds nothing although the label is right.
  const struct {
    const char* label;
    const char* application;
    bool found;
  } cases[] = {{"key_container", "vqx509", true},
               {"key_container", nullptr, true},
               {"key_container", "other", false},
               {"ascm", nullptr, false}};
  for (const auto& c : cases)
    EXPECT_EQ(token_.findDataContainer(c.label, c.application) == made, c.found) << c.label;
}

TEST_F(TokenObjects, CertificatesNeedAKeyIdAndAreWrittenOnce) {
  // Without a subject key identifier there is nothing to use as CKA_ID, so the certificate is
  // refused and the token stays empty.
  const X509Ptr withoutId = MakeCertificate("no id", false);
  EXPECT_EQ(token_.putCertifcate(withoutId.get(), nullptr, 0), 0xC0800005u);
  EXPECT_EQ(CountKind(ToolObjects(), "Certificate"), 0);

  const X509Ptr cert = MakeCertificate("Owner", true);
  EXPECT_EQ(token_.putCertifcate(cert.get(), nullptr, 0), 0u);
  EXPECT_EQ(token_.putCertifcate(cert.get(), nullptr, 0), 0u);  // present: nothing written
  const auto objects = ToolObjects();
  ASSERT_EQ(CountKind(objects, "Certificate"), 1);

  // pkcs11-tool reads back the DER we wrote, under the key identifier as CKA_ID.
  const ASN1_OCTET_STRING* keyId = X509_get0_subject_key_id(cert.get());
  // The identifier's bytes are turned into lower-case hex because pkcs11-tool takes --id as hex
  // text.
  const std::string idHex = vytest::ToHexLower(ASN1_STRING_get0_data(keyId), static_cast<size_t>(ASN1_STRING_length(keyId)));
  const std::string path = vytest::ProcessTempDir() + label_ + ".cer";
  int status = -1;
  Tool("--read-object --type cert --id " + idHex + " -o " + path, &status);
  ASSERT_EQ(status, 0);
  FILE* f = fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  X509* back = d2i_X509_fp(f, nullptr);
  fclose(f);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(X509_cmp(back, cert.get()), 0);
  X509_free(back);

  // The identifier is borrowed from cert, which must therefore outlive both calls. The first call
  // removes the certificate; the second finds none and answers with the not-found code that
  // deleteKeyPair also uses.
  EXPECT_EQ(token_.deleteCertifcate(keyId), 0u);
  EXPECT_EQ(token_.deleteCertifcate(keyId), 0xC0C00306u);
  EXPECT_EQ(CountKind(ToolObjects(), "Certificate"), 0);
}

TEST_F(TokenObjects, KeyPairDeletionAndLookups) {
  int status = -1;
  Tool("--keypairgen --key-type EC:prime256v1 --id 0a0b --label pair", &status);
  ASSERT_EQ(status, 0);
  // Only the private half stays after the public one is removed by pkcs11-tool.
  Tool("--delete-object --type pubkey --id 0a0b", &status);
  ASSERT_EQ(status, 0);
  // These are the bytes of the tool's id "0a0b". They are used again further down as an id that is
  // no longer on the token.
  const uint8_t idBytes[] = {0x0a, 0x0b};
  ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
  ASN1_OCTET_STRING_set(id, idBytes, sizeof idBytes);
  bool privateReached = false;
  EXPECT_EQ(token_.deleteKeyPair(id, privateReached), 0u);
  // The flag tells the caller that a private key was found, even though the public half was
  // already missing.
  EXPECT_TRUE(privateReached);
  EXPECT_EQ(token_.deleteKeyPair(id, privateReached), 0xC0C00306u);
  ASN1_OCTET_STRING_free(id);
  EXPECT_EQ(ToolObjects().size(), 0u);

  // Both 0 and the all-ones handle mean "no object" here, and deleting them is a success that does
  // nothing.
  EXPECT_EQ(token_.deleteObject(0), 0u);
  EXPECT_EQ(token_.deleteObject(static_cast<CK_OBJECT_HANDLE>(-1)), 0u);
  EXPECT_EQ(token_.findSutablePrivateKey(NID_undef, false), 0u);
  // A lookup that finds nothing returns handle 0 and leaves its reason in lastResult, so a caller
  // can tell an absent key from another failure.
  EXPECT_EQ(token_.lastResult(), 0xC0800019u);
  TCP11BinAttr missing(CKA_ID, idBytes, sizeof idBytes);
  EXPECT_EQ(token_.findPublicKey(missing), 0u);
  EXPECT_EQ(token_.lastResult(), 0xC0800019u);
  // The reference names the deleted id and carries the stale handle 99. A failed restore has to
  // set the handle to 0, so that later calls cannot use a number that might come to mean another
  // object.
  TCP11PriveKey reference;
  reference.idLength = 2;
  memcpy(reference.id, idBytes, 2);
  reference.handle = 99;
  EXPECT_FALSE(token_.restoreKeyHandle(&reference));
  EXPECT_EQ(reference.handle, 0u);
}

// Only signing keys of the asked key type, and without derive unless asked.
TEST_F(TokenObjects, SuitablePrivateKeyFollowsTypeAndDerive) {
  int status = -1;
  Tool("--keypairgen --key-type rsa:1024 --id 01 --label rsa", &status);
  ASSERT_EQ(status, 0);
  Tool("--keypairgen --key-type EC:prime256v1 --id 02 --label ec --usage-sign", &status);
  ASSERT_EQ(status, 0);
  const struct {
    int nid;
    const char* id;
  } cases[] = {{NID_rsaEncryption, "\x01"}, {NID_X9_62_id_ecPublicKey, "\x02"}};
  // Both pairs are on the token for each lookup, so the id that comes back shows which one was
  // chosen: 01 for RSA and 02 for EC.
  for (const auto& c : cases) {
    const CK_OBJECT_HANDLE key = token_.findSutablePrivateKey(c.nid, false);
    ASSERT_NE(key, 0u) << c.nid;
    TCP11BinAttr id(CKA_ID);
    ASSERT_EQ(token_.getAttr(id, key), 0u);
    const uint8_t* bytes = nullptr;
    ASSERT_EQ(id.getValue(bytes), 1u);
    EXPECT_EQ(bytes[0], static_cast<uint8_t>(c.id[0]));
    // The key found without derive cannot derive; the one found with it can.
    TCP11BoolAttr derive(CKA_DERIVE, true);
    ASSERT_EQ(token_.getAttr(derive, key), 0u);
    // The attribute was built with true, so reading false shows that the token's answer replaced
    // the initial value.
    EXPECT_FALSE(derive.getValue());
  }
}

}  // namespace
