// Certificate lists: identity on adding, look-ups, the signer walk, the
// crypto-library stack mirror, and PKCS#7 and PEM files exchanged with
// `openssl crl2pkcs7` and `openssl pkcs7`; the any-class list.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "core/common/ossl_ptr.h"
#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/pkcs7/pkcs7_message.h"
#include "core/support/openssl_pki.h"
#include "core/x509/x509_list.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

using pkitest::CertPtr;
using pkitest::CertSpec;

namespace {

// Root, intermediate and two leaves, plus a second root.
class CertList : public pkitest::CertTest {
 protected:
  // Two leaves hang under inter, inter under root, and root2 stands alone. They are listed in the
  // order they are made, and the tests rely on these positions: 0 root, 1 inter, 2 leaf1, 3 leaf2,
  // 4 root2. leaf2 has no subject key identifier, so it covers the cases where identity has to
  // rest on something else.
  void SetUp() override {
    pkitest::CertTest::SetUp();
    // A skip or a fatal failure in the base SetUp() returns from that function alone, so it has to
    // be checked here before any file is made.
    if (IsSkipped() || HasFailure()) return;
    // Issuers come before the certificates they sign, since signing needs the issuer's files.
    for (const CertSpec& s : std::initializer_list<CertSpec>{
             {"root", "/CN=Root", "rsa", pkitest::kCaExts},
             {"inter", "/CN=Inter", "ec", pkitest::kCaExts, "root"},
             {"leaf1", "/CN=Leaf One", "ec", pkitest::kLeafExts, "inter"},
             {"leaf2", "/CN=Leaf Two", "ec", "basicConstraints=CA:FALSE\nsubjectKeyIdentifier=none", "inter"},
             {"root2", "/CN=Root Two", "ec", pkitest::kCaExts}})
      ASSERT_FALSE(f_.make(s).empty());
    // With false the list takes over the new object, so there is no delete. With true, as used in
    // the tests below, it adds a copy and the caller keeps its own.
    for (const char* name : {"root", "inter", "leaf1", "leaf2", "root2"})
      ASSERT_GE(list_.addCert(new TVyX509(TCString(f_.path(std::string(name) + ".pem"))), false), 0);
  }
  // Subjects of the list, in order, as "a,b,c".
  static std::string subjects(const TVyX509List& list) {
    std::string out;
    for (TVyX509* c : list) out += (out.empty() ? "" : ",") + c->commonName().str();
    return out;
  }
  // Collects the common names in the order openssl prints them, in the same "a,b,c" form as
  // subjects(), so that both can be compared with one literal.
  std::string opensslSubjects(const std::string& cmd) {
    int status = -1;
    const std::string text = keytest::run(cmd, &status);
    EXPECT_EQ(status, 0) << text;
    std::string out;
    for (size_t at = text.find("subject="); at != std::string::npos; at = text.find("subject=", at + 1)) {
      // The 5 skips the characters of "CN = ". The name is read up to the end of the line, so CN
      // has to be the last part of the subject.
      const size_t cn = text.find("CN = ", at) + 5;
      out += (out.empty() ? "" : ",") + text.substr(cn, text.find('\n', cn) - cn);
    }
    return out;
  }
  TVyX509List list_;
};

}  // namespace

TEST_F(CertList, AddingKeepsOneCopyOfEachCertificate) {
  ASSERT_EQ(list_.getCount(), 5);
  // This pointer is kept while duplicates are offered, which must leave the stack as it is. After
  // removals the test asks getStack() again.
  STACK_OF(X509)* mirror = list_.getStack();
  ASSERT_EQ(sk_X509_num(mirror), 5);
  // The same certificate again: by subject key identifier, and by subject for one without.
  for (const char* name : {"inter", "leaf2"}) {
    SCOPED_TRACE(name);
    TVyX509 again{TCString(f_.path(std::string(name) + ".pem"))};
    // For a certificate already listed, addCert() returns its position: 1 for inter, 3 for leaf2.
    // The next line does the same through the overload that takes a bare X509.
    EXPECT_EQ(list_.addCert(&again, true), name == std::string("inter") ? 1 : 3);
    EXPECT_EQ(list_.addCert(again.getCert(), true), name == std::string("inter") ? 1 : 3);
    EXPECT_EQ(list_.getCount(), 5);
    EXPECT_EQ(sk_X509_num(mirror), 5);
  }
  const std::vector<unsigned char> der = [&] {
    int status = -1;
    keytest::run("openssl x509 -outform DER -in " + f_.path("leaf1.pem") + " -out " + f_.path("leaf1.der"), &status);
    return vytest::FileBytes(f_.path("leaf1.der"));
  }();
  EXPECT_EQ(list_.addCertBuff(der.data(), static_cast<int>(der.size())), 2);
  // Three bytes cannot hold the certificate, so decoding fails with -1 and the list is unchanged.
  EXPECT_EQ(list_.addCertBuff(der.data(), 3), -1);
  EXPECT_EQ(list_.getCount(), 5);

  // Freed certificates leave the mirror and the index.
  list_.atFree(2);
  EXPECT_EQ(sk_X509_num(list_.getStack()), 4);
  // The mirror must hold the very X509 pointers of the list, in the same order, and not equal
  // copies.
  for (int i = 0; i < sk_X509_num(list_.getStack()); ++i)
    EXPECT_EQ(sk_X509_value(list_.getStack(), i), list_.at(i)->getCert());
  // Four certificates are left at positions 0 to 3, so leaf1 is appended at 4.
  EXPECT_EQ(list_.addCertBuff(der.data(), static_cast<int>(der.size())), 4) << "no longer listed";
  list_.removeAll();  // detaches behind the index's back
  // The list is empty now, so the certificate lands at 0. An index still trusting its old entry
  // would have answered 4.
  EXPECT_EQ(list_.addCertBuff(der.data(), static_cast<int>(der.size())), 0);
  list_.clean();
  EXPECT_EQ(list_.getCount(), 0);
  EXPECT_EQ(sk_X509_num(list_.getStack()), 0);
}

TEST_F(CertList, LookupsAndSignerWalk) {
  TVyX509* inter = list_.at(1);
  TVyX509* leaf1 = list_.at(2);
  TVyX509* leaf2 = list_.at(3);
  EXPECT_EQ(list_.byKeyID(inter->getSubjectKeyID()), inter);
  // leaf2 has no subject key identifier either, and a null one must not match it.
  EXPECT_EQ(list_.byKeyID(nullptr), nullptr);
  EXPECT_EQ(list_.byKeyIDStr(leaf1->getKeyIDStr()), leaf1);
  EXPECT_EQ(list_.bySubject(inter->getSubjectName()), inter);
  EXPECT_EQ(list_.byIssuer(inter->getSubjectName(), 0), leaf1);
  // The second argument is the position to start from: from 0 the first match is leaf1 at 2, from
  // 3 it is leaf2.
  EXPECT_EQ(list_.byIssuer(inter->getSubjectName(), 3), leaf2);
  // The structure borrows its pointers from leaf2, so it must not be freed and is valid just as
  // long as leaf2 is.
  PKCS7_ISSUER_AND_SERIAL ias{leaf2->getIssuerName(), leaf2->serialNumber()};
  EXPECT_EQ(list_.byIssuerAnSerial(&ias, 0), leaf2);
  // The search starts at 4, behind leaf2 at 3, and finds nothing.
  EXPECT_EQ(list_.byIssuerAnSerial(&ias, 4), nullptr);
  EXPECT_EQ(list_.containsStartCertificate(), nullptr);
  EXPECT_EQ(list_.findSigner(list_.at(0)), list_.at(0)) << "self-issued";
  EXPECT_EQ(list_.findSigner(leaf1), inter);
  EXPECT_EQ(list_.findSigner(inter), list_.at(0));

  TVyX509List chain;
  chain.addCert(leaf2, true);
  // Starting from leaf2 the walk adds its signer inter. The result of 2 is the size of the chain
  // with the starting certificate counted in.
  EXPECT_EQ(list_.fillChain(chain), 2);
  EXPECT_EQ(subjects(chain), "Leaf Two,Inter") << "the self-issued top stays out";
}

// A listed certificate replaced in place (assigned another one, or another
// item put at its position) is found under its new key identifier, text and
// subject, and no longer under the old ones; adding either again sees that.
TEST_F(CertList, ReplacedInPlaceIsFoundByItsNewKeyOnly) {
  for (const char* name : {"leaf3", "leaf4"})
    ASSERT_FALSE(f_.make({name, std::string("/CN=") + name, "ec", pkitest::kLeafExts, "inter"}).empty());
  TVyX509 leaf3{TCString(f_.path("leaf3.pem"))};
  TVyX509 leaf4{TCString(f_.path("leaf4.pem"))};
  // Assignment keeps the object at its position and changes its contents; atPut() puts a different
  // object there. The index has to notice both.
  struct Replacement {
    const char* what;
    int at;
    TVyX509* by;
  } replacements[] = {{"assigned", 2, &leaf3}, {"put", 1, &leaf4}};
  for (const Replacement& r : replacements) {
    SCOPED_TRACE(r.what);
    TVyX509* before = list_.at(r.at);
    // The old identifiers are copied first, because the replacement overwrites or discards the
    // object that holds them.
    TVyOsslPtr<ASN1_OCTET_STRING, ASN1_OCTET_STRING_free> oldSki(ASN1_OCTET_STRING_dup(before->getSubjectKeyID()));
    const TCString oldText = before->getKeyIDStr();
    TVyX509 old(*before);
    // Without a look-up ahead of the replacement the index might be built afterwards from the new
    // contents, and no outdated entry would be there to find.
    ASSERT_EQ(list_.byKeyID(oldSki.get()), before);  // the index is built
    ASSERT_EQ(list_.byKeyIDStr(oldText), before);
    if (r.at == 2) {
      *before = *r.by;
    } else {
      list_.atPut(r.at, new TVyX509(*r.by));
    }
    // Read again from the list, since after atPut() the position holds another pointer.
    TVyX509* now = list_.at(r.at);
    EXPECT_EQ(list_.byKeyID(r.by->getSubjectKeyID()), now);
    EXPECT_EQ(list_.byKeyIDStr(r.by->getKeyIDStr()), now);
    EXPECT_EQ(list_.bySubject(r.by->getSubjectName()), now);
    EXPECT_EQ(list_.byKeyID(oldSki.get()), nullptr);
    EXPECT_EQ(list_.byKeyIDStr(oldText), nullptr);
    EXPECT_EQ(list_.bySubject(old.getSubjectName()), nullptr);
    // The replacement is recognised at its position and not added twice. The old certificate
    // counts as new, goes to position 5 and is removed again, so the next pass starts with five.
    EXPECT_EQ(list_.addCert(r.by, true), r.at);
    EXPECT_EQ(list_.getCount(), 5);
    EXPECT_EQ(list_.addCert(&old, true), 5);
    list_.atFree(5);
  }
  // An item inserted before its equal answers first, as the list is ordered.
  TVyX509* root = list_.at(0);
  // The copy takes position 0 and moves the original to 1. Both have the same identifier and
  // subject, so the look-ups must return the lower position.
  list_.atInsert(0, new TVyX509(*root));
  EXPECT_EQ(list_.byKeyID(root->getSubjectKeyID()), list_.at(0));
  EXPECT_EQ(list_.bySubject(root->getSubjectName()), list_.at(0));
}

TEST_F(CertList, Pkcs7FilesExchangedWithOpenSsl) {
  // Made by openssl, read here: order and contents kept.
  const std::string fromOpenssl = f_.path("chain.p7b");
  ASSERT_TRUE(f_.ok("openssl crl2pkcs7 -nocrl -outform DER -certfile " + f_.path("leaf1.pem") + " -certfile " +
                    f_.path("inter.pem") + " -certfile " + f_.path("root.pem") + " -out " + fromOpenssl));
  TVyX509List read;
  ASSERT_TRUE(read.readP7(fromOpenssl));
  EXPECT_EQ(subjects(read), "Leaf One,Inter,Root");
  // Without -outform openssl writes PEM. readP7() is not told the encoding and must recognise it.
  ASSERT_TRUE(f_.ok("openssl pkcs7 -inform DER -in " + fromOpenssl + " -out " + f_.path("chain.pem")));
  TVyX509List readPem;
  ASSERT_TRUE(readPem.readP7(f_.path("chain.pem")));
  EXPECT_EQ(subjects(readPem), "Leaf One,Inter,Root");

  // Made here, read by openssl, in DER and PEM.
  for (bool pem : {false, true}) {
    SCOPED_TRACE(pem);
    const std::string out = f_.path(pem ? "out.pem.p7b" : "out.der.p7b");
    ASSERT_TRUE(list_.writeP7(out, pem));
    EXPECT_EQ(opensslSubjects("openssl pkcs7 -print_certs -noout -inform " + std::string(pem ? "PEM" : "DER") +
                              " -in " + out),
              "Root,Inter,Leaf One,Leaf Two,Root Two");
  }

  // Appending adds only what the file lacks.
  const std::string appended = f_.path("app.p7b");
  TVyX509List part;
  part.addCert(list_.at(2), true);
  // The file does not exist yet, so the first append creates it with leaf1 alone.
  ASSERT_TRUE(part.appendP7(appended, false));
  const std::vector<unsigned char> once = vytest::FileBytes(appended);
  ASSERT_TRUE(part.appendP7(appended, false));
  EXPECT_EQ(vytest::FileBytes(appended), once) << "nothing new: the file is left as it was";
  ASSERT_TRUE(list_.appendP7(appended, false));
  // leaf1 keeps its first place from the earlier appends; the other four follow in the order of
  // the list.
  EXPECT_EQ(opensslSubjects("openssl pkcs7 -print_certs -noout -inform DER -in " + appended),
            "Leaf One,Root,Inter,Leaf Two,Root Two");

  // DER bytes in memory.
  unsigned len = 0;
  // The encoding is returned in a buffer from OpenSSL's allocator, which the caller releases with
  // OPENSSL_free().
  unsigned char* der = list_.toBin(len);
  ASSERT_NE(der, nullptr);
  TVyX509List back;
  EXPECT_EQ(back.fromBin(der, len), 0u);
  EXPECT_EQ(subjects(back), subjects(list_));
  OPENSSL_free(der);
  TVyX509List empty;
  // A value that no call would produce for an empty list: finding it again shows that toBin()
  // leaves len alone when there is nothing to encode.
  len = 77;
  EXPECT_EQ(empty.toBin(len), nullptr);
  EXPECT_EQ(len, 77u);
  EXPECT_FALSE(empty.writeP7(f_.path("none.p7b"), false));
  // With neither certificates nor revocation lists, openssl still writes a well-formed PKCS#7
  // file. fromBin() refuses it with the same code as the input cut to 5 bytes.
  ASSERT_TRUE(f_.ok("openssl crl2pkcs7 -nocrl -outform DER -out " + f_.path("nocerts.p7b")));
  const std::vector<unsigned char> noCerts = vytest::FileBytes(f_.path("nocerts.p7b"));
  EXPECT_EQ(back.fromBin(noCerts.data(), static_cast<unsigned>(noCerts.size())), vyrc::kAsn1DecodeFailed);
  EXPECT_EQ(back.fromBin(noCerts.data(), 5), vyrc::kAsn1DecodeFailed);
}

TEST_F(CertList, Pkcs7MessageObjects) {
  // Into an empty message: the certificates-only signedData openssl reads.
  TVyXPkcs7 message;
  // An empty message has no type yet, so toPKCS7() also has to make it signedData, which the next
  // line checks.
  ASSERT_TRUE(list_.toPKCS7(message));
  EXPECT_EQ(message.getType(), NID_pkcs7_signed);
  EXPECT_EQ(message.numCert(), 5);
  const std::string out = f_.path("message.p7b");
  ASSERT_TRUE(message.write(out.c_str(), false));
  EXPECT_EQ(opensslSubjects("openssl pkcs7 -print_certs -noout -inform DER -in " + out),
            "Root,Inter,Leaf One,Leaf Two,Root Two");
  TVyX509List back;
  ASSERT_TRUE(back.fromPKCS7(message));
  EXPECT_EQ(subjects(back), subjects(list_));

  // Into a message that holds some: the others are added after them.
  TVyX509List two;
  // Listed in the reverse of their order in list_, so the result below shows that the message
  // keeps the order of adding.
  two.addCert(list_.at(3), true);
  two.addCert(list_.at(0), true);
  TVyXPkcs7 partial;
  ASSERT_TRUE(two.toPKCS7(partial));
  TVyX509List rest;
  rest.addCert(list_.at(4), true);
  ASSERT_TRUE(rest.toPKCS7(partial));
  // back still holds five certificates from above; reading a message replaces them and does not
  // add to them.
  ASSERT_TRUE(back.fromPKCS7(partial));
  EXPECT_EQ(subjects(back), "Leaf Two,Root,Root Two");

  // An empty list adds nothing; a message without certificates empties the list.
  TVyX509List empty;
  EXPECT_FALSE(empty.toPKCS7(partial));
  // The refused call leaves the message with the three certificates it had.
  EXPECT_EQ(partial.numCert(), 3);
  TVyXPkcs7 none;
  EXPECT_FALSE(back.fromPKCS7(none));
  EXPECT_EQ(back.getCount(), 0);
}

TEST_F(CertList, PemFiles) {
  const std::string file = f_.path("all.pem");
  ASSERT_TRUE(list_.write_to_pem(file.c_str()));
  // crl2pkcs7 takes every certificate of the file, and the second command prints their subjects,
  // so the pipe shows both the number and the order written.
  EXPECT_EQ(opensslSubjects("openssl crl2pkcs7 -nocrl -certfile " + file +
                            " | openssl pkcs7 -print_certs -noout"),
            "Root,Inter,Leaf One,Leaf Two,Root Two");
  // Duplicates of the file are kept; a file without certificates is refused.
  std::ofstream(file, std::ios::app) << vytest::FileText(f_.path("inter.pem"));
  TVyX509List read;
  ASSERT_TRUE(read.read_from_pem(file.c_str()));
  // Five certificates plus the appended second inter make six, as reading from PEM does not look
  // for duplicates.
  EXPECT_EQ(read.getCount(), 6);
  f_.write("none.pem", "no certificate here\n");
  EXPECT_FALSE(read.read_from_pem(f_.path("none.pem").c_str()));
  // The failed read has dropped the six certificates read before, so the list is read again
  // further down.
  EXPECT_EQ(read.getCount(), 0);
  EXPECT_FALSE(read.read_from_pem(f_.path("missing.pem").c_str()));
  // fromStack and merge drop them.
  STACK_OF(X509)* stack = sk_X509_new_null();
  ASSERT_TRUE(read.read_from_pem(file.c_str()));
  EXPECT_EQ(read.toStack(stack), 6);
  TVyX509List fromStack;
  EXPECT_EQ(fromStack.fromStack(stack), 5);
  // Frees the certificates together with the stack. The stack therefore has to hold references of
  // its own, as the list it came from is still used for the merge.
  sk_X509_pop_free(stack, X509_free);
  TVyX509List merged;
  // The result counts the certificates gone through, six, and not those added: the second inter is
  // dropped and five remain.
  EXPECT_EQ(merged.merge(&read), 6);
  EXPECT_EQ(merged.getCount(), 5);
}

TEST_F(CertList, AnyListReplacesSameIdentity) {
  TVyX509AnyList any;
  // The list takes ownership of what is inserted, so it gets duplicates while list_ keeps its own
  // objects.
  for (TVyX509* c : list_) any.insert(c->duplicate());
  ASSERT_EQ(any.getCount(), 5);
  // The listed inter gives way to the new object, which makes the order root, leaf1, leaf2, root2,
  // inter with the count unchanged.
  any.insert(list_.at(1)->duplicate());
  ASSERT_EQ(any.getCount(), 5);
  EXPECT_EQ(any.last()->commonName().str(), "Inter") << "the new object goes to the end";
  EXPECT_EQ(any.findIssuer(list_.at(1)->getKeyID())->commonName().str(), "Inter");
  EXPECT_EQ(any.findObject(kVyXClassCertificate, list_.at(2)->getSerial())->commonName().str(), "Leaf One");
  // The serial number matches leaf1, but the class asked for does not, and both have to agree.
  EXPECT_EQ(any.findObject(kVyXClassCrl, list_.at(2)->getSerial()), nullptr);
  EXPECT_EQ(any.findObject(kVyXClassCertificate, list_.at(3)->getDBIDStr())->commonName().str(), "Leaf Two");
  TVyX509AnyList selected;
  EXPECT_EQ(any.selectBySerilalStr(list_.at(2)->getSerial().toHex().c_str(), selected), 1);
  EXPECT_EQ(selected.first()->commonName().str(), "Leaf One");
  // Text that is not hex selects nothing, and the certificate selected before stays in the output
  // list.
  EXPECT_EQ(any.selectBySerilalStr("not hex", selected), 0);
  EXPECT_EQ(selected.getCount(), 1) << "left untouched";
  TVyX509BaseList other;
  other.insert(list_.at(0)->duplicate());
  other.insert(list_.at(4)->duplicate());
  // Moving empties the source. Both certificates have equals in the target and replace them, so
  // the count stays at five and Root Two, moved last, ends up at the end.
  any.moveFrom(&other);
  EXPECT_EQ(other.getCount(), 0);
  EXPECT_EQ(any.getCount(), 5);
  EXPECT_EQ(any.last()->commonName().str(), "Root Two");
}
