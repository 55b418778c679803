// Typed record lists and object records: the record each list type builds,
// typed views, certificate and request adders, identifiers and chains, with
// certificates made by the openssl command line.
#include <gtest/gtest.h>

#include <typeinfo>

#include "container_fixture.h"
#include "core/common/result_codes.h"
#include "core/container/keys_list.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/class_table.h"
#include "core/objects/pki_base.h"
#include "core/records/private_key_record.h"
#include "core/records/sblock.h"
#include "core/requests/req_ctx.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "tests/support/file_contents.h"

namespace {

using ctxtest::Bytes;

// One row of the table: the list type to construct and the dynamic type its record must have. The
// unsigned char is cast to int in messages, since a stream would print it as a character.
struct BuildCase {
  unsigned char type;
  const std::type_info* record;  // null: no record
};

TEST(KeysList, EachTypeBuildsItsRecord) {
  const BuildCase cases[] = {
      {kListNewKeys, &typeid(TCPrivateEVPKey)},   {kListActiveKeys, &typeid(TCPrivateEVPKey)},
      {kListRequests, &typeid(TCX509ReqBuffer)},  {kListCertificates, &typeid(TCX509CertBuffer)},
      {kListSBlocks, &typeid(TCSBlock)},          {kListStorageKeys, &typeid(TCPrivateKey)},
      {kListPrevKeys, &typeid(TCPrivateEVPKey)},  {0, nullptr},
      {9, nullptr},                               {15, nullptr},
  };
  for (const BuildCase& c : cases) {
    TCSBaseKeysList list(c.type);
    // The built record is not put into the list, so the loop deletes it itself; for rows without a
    // record that delete gets null and does nothing.
    TCSBaseBuff* record = list.buildBaseBuff();
    if (c.record == nullptr) {
      EXPECT_EQ(record, nullptr) << "type " << int(c.type);
    } else {
      // This has to stop the test on null, because typeid of a dereferenced null polymorphic
      // pointer throws. The comparison below is exact: a class derived from the expected one would
      // fail.
      ASSERT_NE(record, nullptr) << "type " << int(c.type);
      EXPECT_EQ(typeid(*record), *c.record) << "type " << int(c.type);
    }
    delete record;
  }
}

TEST(KeysList, ExternalCreatorServesOtherTypes) {
  // Type 9 is one of the rows above for which the list builds nothing by itself, so a record here
  // can come only from the creator.
  TCSBaseKeysList list(9);
  int calls = 0;
  list.setExtCerator(
      [](unsigned char type, void* user) -> TCSBaseBuff* {
        // The lambda captures nothing, so that it converts to a plain function pointer; its state
        // travels through the user pointer, here the call counter.
        ++*static_cast<int*>(user);
        return type == 9 ? new TCDynBuff(8) : nullptr;
      },
      &calls);
  TCSBaseBuff* record = list.buildBaseBuff();
  EXPECT_NE(record, nullptr);
  EXPECT_EQ(calls, 1);
  delete record;
  void* user = nullptr;
  EXPECT_NE(list.getExtCerator(&user), nullptr);
  EXPECT_EQ(user, &calls);
}

TEST(KeysList, TypeKeepsHighBitsAndViewsFollowTheType) {
  // The argument carries 0xA0 above the list type, and getType must give back the type without it.
  TCSBaseKeysList list(0xA0 | kListNewKeys);
  EXPECT_EQ(list.getType(), kListNewKeys);
  list.insert(new TCPrivateEVPKey(0));
  EXPECT_NE(list.asPrivateKey(0), nullptr);
  EXPECT_EQ(list.asX509(0), nullptr);
  EXPECT_EQ(list.asGOSTKey(0), nullptr);
  // The list holds one record, so index 1 is past the end and gives null.
  EXPECT_EQ(list.asPrivateKey(1), nullptr);
  // Changing the type leaves the record in place but closes the private key view of it; setting
  // the type back lets the enumeration below reach it again.
  list.setType(kListCertificates);
  EXPECT_EQ(list.getType(), kListCertificates);
  EXPECT_EQ(list.asPrivateKey(0), nullptr);
  list.setType(kListNewKeys);
  // A callback result of 0 makes the enumeration return -1; a nonzero result for the key makes it
  // return 0.
  EXPECT_EQ(list.enumeratePrivateKeys(nullptr, [](void*, TCPrivateEVPKey*) { return 0; }), -1);
  EXPECT_EQ(list.enumeratePrivateKeys(nullptr, [](void*, TCPrivateEVPKey* k) { return k != nullptr ? 1 : 0; }), 0);
}

class CertificateList : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    // Issuers come first: the root signs mid, and mid gets CA extensions so that it can sign the
    // leaf.
    pki_.root("ca", "/CN=List CA");
    pki_.issue("mid", "ca", "/CN=List Sub CA", pkitest::kCaExts);
    pki_.issue("leaf", "mid", "/CN=List Leaf");
  }
  Bytes der(const std::string& name) { return vytest::FileBytes(pki_.der(name)); }
  pkitest::TestPki pki_;
};

TEST_F(CertificateList, AddCertificateKeepsOneRecordPerIdentifier) {
  TCSBaseKeysList list(kListCertificates);
  const Bytes leaf = der("leaf");
  const int first = list.addCertificate(leaf.data(), static_cast<int>(leaf.size()));
  // Adding the same bytes again returns the index of the record already there and leaves the count
  // at 1.
  EXPECT_EQ(list.addCertificate(leaf.data(), static_cast<int>(leaf.size())), first);
  EXPECT_EQ(list.getCount(), 1);
  const Bytes garbage = {0x30, 0x03, 0x02, 0x01, 0x01};
  EXPECT_EQ(list.addCertificate(garbage.data(), static_cast<int>(garbage.size())), -1);
  EXPECT_EQ(list.getCount(), 1);

  // The identifier is the certificate's subject key identifier, as openssl prints it.
  X509* x = pki_.load("leaf");
  // The identifier points into x, so x is freed only after the last lookup that uses it.
  const ASN1_OCTET_STRING* ski = X509_get0_subject_key_id(x);
  ASSERT_NE(ski, nullptr);
  EXPECT_NE(list.byKeyID(ski), nullptr);
  const TCIdentifier id(ski);
  EXPECT_EQ(list.indexById(&id), first);
  X509_free(x);

  auto* record = static_cast<TCX509ObjBuffer*>(list.at(first));
  unsigned n = 0;
  // A null buffer asks for the size only. A buffer one byte short gives kBufferTooSmall and sets n
  // to the full size again, which the last call depends on, as it passes n unchanged.
  EXPECT_EQ(record->getData(nullptr, &n), 0u);
  EXPECT_EQ(n, leaf.size());
  Bytes copy(leaf.size());
  n = static_cast<unsigned>(leaf.size() - 1);
  EXPECT_EQ(record->getData(copy.data(), &n), vyrc::kBufferTooSmall);
  EXPECT_EQ(n, leaf.size());
  EXPECT_EQ(record->getData(copy.data(), &n), 0u);
  EXPECT_EQ(copy, leaf);
}

TEST_F(CertificateList, ChainAndRootComeFromTheList) {
  TCSBaseKeysList list(kListCertificates);
  // The order fixes the indexes used below: leaf 0, mid 1, root 2.
  for (const char* name : {"leaf", "mid", "ca"}) {
    const Bytes d = der(name);
    list.addCertificate(d.data(), static_cast<int>(d.size()));
  }
  TCXCertsChain chain;
  EXPECT_EQ(list.loadChain(&chain, list.asX509(0)), 0u);
  EXPECT_EQ(chain.getCount(), 3);
  EXPECT_EQ(list.loadChain(&chain, nullptr), vyrc::kCertificateNotFound);
  EXPECT_EQ(list.findCARootRec(list.asX509(0), false), list.at(2));
  EXPECT_EQ(list.findCARootRec(nullptr, false), list.at(2));
  // The root is valid already, so it is not one that is "not yet valid".
  EXPECT_EQ(list.findCARootRec(nullptr, true), nullptr);

  // Without its root the chain breaks at the missing issuer.
  list.deleteBuffAt(2);
  TCXCertsChain broken;
  EXPECT_NE(list.loadChain(&broken, list.asX509(0)), 0u);
  TCSBaseKeysList keys(kListNewKeys);
  EXPECT_EQ(keys.findCARootRec(nullptr, false), nullptr);

  // The copy starts as another type on purpose: copy must take over the source's type with its two
  // records. Identifiers are compared by value, not by pointer.
  TCSBaseKeysList copy(kListPrevKeys);
  copy.copy(list);
  EXPECT_EQ(copy.getType(), kListCertificates);
  ASSERT_EQ(copy.getCount(), 2);
  EXPECT_EQ(*copy.at(1)->getID(), *list.at(1)->getID());
}

TEST_F(CertificateList, RequestsAreReplacedOnlyWhenAsked) {
  // The request container of a PKCS#10 request made by openssl.
  pki_.output("openssl req -new -key " + pki_.key("leaf") + " -subj /CN=Req -outform DER -out " + pki_.path("r.der"));
  const Bytes p10 = vytest::FileBytes(pki_.path("r.der"));
  TVyX509ReqCtx container;
  // The list takes the encoded request container, not the bare PKCS#10 bytes, so the request is
  // wrapped and encoded first.
  container.assignReq(p10.data(), static_cast<int>(p10.size()), kVyXClassRequest);
  TVyAsn1DER der;
  ASSERT_TRUE(container.i2der(der));

  TCSBaseKeysList list(kListRequests);
  const int first = list.addRequest(der.data, static_cast<int>(der.size), false);
  ASSERT_GE(first, 0);
  TCSBaseBuff* kept = list.at(first);
  EXPECT_EQ(list.addRequest(der.data, static_cast<int>(der.size), false), first);
  EXPECT_EQ(list.at(first), kept);
  // With replacement asked for, the index and the count stay the same, but the record may be a new
  // object, so kept is not used after this call.
  EXPECT_EQ(list.addRequest(der.data, static_cast<int>(der.size), true), first);
  EXPECT_EQ(list.getCount(), 1);
  EXPECT_NE(list.asTVyX509Req(0), nullptr);
  EXPECT_EQ(list.asX509(0), nullptr);
}

}  // namespace
