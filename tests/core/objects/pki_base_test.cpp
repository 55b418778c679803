// The object base over certificates made by OpenSSL: DER and PEM files,
// names, identifiers, flags, profile, user identifier and named values.
#include <gtest/gtest.h>
#include <openssl/objects.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/common/result_codes.h"
#include "core/ext/ext_fixture.h"
#include "core/ext/own_ext_methods.h"
#include "core/ext/x509v3_ext.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/attr_getters.h"
#include "core/objects/test_cert_object.h"
#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/profiles/profile_list.h"
#include "core/records/identifier.h"
#include "rtl/files.h"
#include "rtl/streams.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

using keytest::run;

namespace {

// Puts certificates from the openssl command line, or from exttest::writeCertWith, through the
// object base: read, inspect, write back, and compare with what openssl or the file bytes say.
// makeCert leaves the same certificate as c.pem and c.der in the test's own directory, and
// opensslSki gives the expected key identifier independently of the code under test. Profiles,
// attribute getters and the umask are shared by the whole process, so tests that change them
// restore them. The last test stands apart and ties makeRecordID64 to TCIdentifier.
class ObjectBase : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    vyBindNationalObjects();
    registerCoreExtensionMethods();
  }
  // A certificate of the openssl command line, as PEM and as DER.
  void makeCert(const std::string& subject, const std::string& extraArgs) {
    int status = -1;
    // The subject goes to the shell in single quotes, so it must not contain one itself.
    const std::string out =
        run("openssl req -x509 -utf8 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -keyout " +
                dir_ / "key.pem" + " -subj '" + subject + "' " + extraArgs + " -out " + dir_ / "c.pem",
            &status);
    // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its own
    // read.
    ASSERT_EQ(status, 0) << out;
    // The DER is converted from c.pem, not issued anew, so both files hold one certificate.
    run("openssl x509 -in " + dir_ / "c.pem" + " -outform DER -out " + dir_ / "c.der", &status);
    ASSERT_EQ(status, 0);
  }
  std::string opensslSki() {
    std::string ski = run("openssl x509 -in " + dir_ / "c.pem" + " -noout -ext subjectKeyIdentifier");
    // The first line is the extension's title, and its letters and digits would pass the hex
    // filter below.
    ski = ski.substr(ski.find('\n') + 1);
    // Keeps the hex digits only, in upper case: "0a:1B" becomes "0A1B".
    std::string hex;
    for (char c : ski)
      if (isxdigit(static_cast<unsigned char>(c))) hex += static_cast<char>(toupper(c));
    return hex;
  }
  exttest::TempDir dir_;
};

}  // namespace

TEST_F(ObjectBase, LoadsDerAndPemFilesOfOpenSsl) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  makeCert("/CN=Іван Петренко/serialNumber=TINUA-1234567890/O=Org", "-addext extendedKeyUsage=clientAuth -addext keyUsage=digitalSignature");
  // read() gets no hint of the encoding; it has to tell DER from PEM by itself.
  for (const char* file : {"c.der", "c.pem"}) {
    SCOPED_TRACE(file);
    TestCertObject cert;
    ASSERT_TRUE(cert.read((dir_ / file).c_str()));
    EXPECT_FALSE(cert.empty());
    EXPECT_STREQ(cert.commonName().c_str(), "Іван Петренко");
    // The caption is the common name followed by the subject's serialNumber.
    EXPECT_STREQ(cert.getCaption().c_str(), "Іван Петренко, TINUA-1234567890");
    // The certificate is self-signed, so issuer and subject are the same name.
    EXPECT_STREQ(cert.issuerName().c_str(), "Іван Петренко");
    EXPECT_EQ(cert.getKeyIDStr().str(), opensslSki());
    EXPECT_EQ(cert.fileNameFromID(nullptr).str(), opensslSki() + ".crt");
    EXPECT_STREQ(cert.userIDStr().c_str(), "TINUA-1234567890");
    TCString inn;
    EXPECT_TRUE(cert.get_INNStr(inn, true));
    // The code is the serialNumber without its "TINUA-" prefix.
    EXPECT_STREQ(inn.c_str(), "1234567890");
    EXPECT_EQ(cert.getFilterUserIDStr().str(), "+" + cert.getUserID().toHex(false).str());
    const unsigned flags = cert.getFlags();
    EXPECT_TRUE(flags & 0x800000) << "clientAuth";
    EXPECT_TRUE(flags & kVyXFlagComputed);
    EXPECT_TRUE(cert.isForSign()) ;
    EXPECT_STREQ(cert.algID_sn(), "ecdsa-with-SHA256");
    TCString html;
    cert.getExtList()->getHtml(html, true);
    EXPECT_NE(html.pos("TLS Web Client Authentication"), -1) << html.c_str();
  }
  TestCertObject none;
  keytest::writeFile(dir_ / "junk", {1, 2, 3});
  // Content that is neither DER nor PEM, a missing file and an empty name all make read() return
  // false.
  EXPECT_FALSE(none.read((dir_ / "junk").c_str()));
  EXPECT_FALSE(none.read((dir_ / "missing").c_str()));
  EXPECT_FALSE(none.read(""));
}

TEST_F(ObjectBase, WritesFilesOpenSslReads) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  makeCert("/CN=Writer", "");
  TestCertObject cert;
  ASSERT_TRUE(cert.read((dir_ / "c.pem").c_str()));
  // The last argument selects PEM (true) or DER (false).
  ASSERT_TRUE(cert.write((dir_ / "out.der").c_str(), false));
  ASSERT_TRUE(cert.write((dir_ / "out.pem").c_str(), true));
  int status = -1;
  run("openssl x509 -inform DER -in " + dir_ / "out.der" + " -noout", &status);
  EXPECT_EQ(status, 0);
  run("openssl x509 -in " + dir_ / "out.pem" + " -noout", &status);
  EXPECT_EQ(status, 0);
  // Equal byte for byte: a certificate's signature covers its encoding, so a write that encoded it
  // differently would spoil it.
  EXPECT_EQ(vytest::FileBytes(dir_ / "out.der"), vytest::FileBytes(dir_ / "c.der"));
  EXPECT_FALSE(cert.write((dir_ / "no/such/dir/x.der").c_str(), false));

  TVyAsn1DER der;
  ASSERT_TRUE(cert.i2der(der));
  EXPECT_EQ(std::vector<unsigned char>(der.data, der.data + der.size), vytest::FileBytes(dir_ / "c.der"));

  // The status word beside the DER.
  cert.setStatus(0x2005);
  TCMemoryIOStream stream;
  EXPECT_EQ(cert.writeAdditionalData(&stream), 0);
  // The status takes four bytes in the stream.
  EXPECT_EQ(stream.size(), 4);
  // Writing left the position at the end, so the reader would find nothing without this.
  stream.rewind();
  TestCertObject other;
  EXPECT_EQ(other.readAdditionalData(&stream), 0);
  EXPECT_EQ(other.status(), 0x2005);
  // The four bytes are used up by the first read; a second one reports an error code instead of 0.
  EXPECT_EQ(other.readAdditionalData(&stream), static_cast<int>(vyrc::kObjectNotLoaded));
}

// DER and PEM saves: by the umask, atomic (an injected failure leaves the old
// file byte-identical), and object reads refuse oversized files.
TEST_F(ObjectBase, SavesAreAtomicAndReadsCapped) {
  makeCert("/CN=Atomic", "");
  TestCertObject cert;
  ASSERT_TRUE(cert.read((dir_ / "c.pem").c_str()));
  // The expected mode follows from it: 0666 without the bits of 027 is 0640. The umask belongs to
  // the process, hence the restore after the loop.
  const mode_t oldMask = umask(027);
  for (bool pem : {false, true}) {
    SCOPED_TRACE(pem ? "PEM" : "DER");
    const std::string out = dir_ / (pem ? "saved.pem" : "saved.der");
    ASSERT_TRUE(cert.write(out.c_str(), pem));
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The old content is no certificate and includes a zero byte, so a partial or truncated save
    // would show in the comparison.
    keytest::writeFile(out, {'o', 'l', 'd', 0, 1});
    for (TFileFault fault : {TFileFault::Write, TFileFault::Fsync, TFileFault::Rename}) {
      // Arms one failure at the named stage of the coming save: writing, syncing or renaming. At
      // whichever stage it stops, the old five bytes must remain.
      rtlFailNextFileOp(fault);
      EXPECT_FALSE(cert.write(out.c_str(), pem));
      EXPECT_EQ(vytest::FileBytes(out), (std::vector<unsigned char>{'o', 'l', 'd', 0, 1}));
    }
    // The injected failures are spent by now, and none of them may keep a later save from working.
    ASSERT_TRUE(cert.write(out.c_str(), pem));
    TestCertObject back;
    EXPECT_TRUE(back.read(out.c_str()));
  }
  umask(oldMask);
  // A file far larger than any object (sparse: no disk used) is refused unread.
  const std::string huge = dir_ / "huge.pem";
  // It begins with a valid PEM certificate, so the refusal can only come from the size, here 1
  // GiB.
  keytest::writeFile(huge, vytest::FileBytes(dir_ / "c.pem"));
  ASSERT_EQ(truncate(huge.c_str(), off_t(1) << 30), 0);
  TestCertObject none;
  EXPECT_FALSE(none.read(huge.c_str()));
  EXPECT_FALSE(none.read_from_pem(huge.c_str()));
}

TEST_F(ObjectBase, ProfileAndMarkerFlags) {
  registerXProfile(new TCXProfileDescriptor("p7", "Профиль семь", "профиля семь", 7, ""));
  // Set after registration, through the registry's own entry; isLocalAdmin and the matching flag
  // below follow from this profile.
  getXProfileInt(7)->flags = 0x10 | 0x4;
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  // take() hands the extension over to the stack, which frees it in pop_free.
  sk_X509_EXTENSION_push(exts, x509v3ext(vyNid(VyObj::ExtCertProfile), TCString("1.3.6.1.4.1.32473.2.1.12.7"),
                                         nullptr).take());
  TX509v3ExtList list;
  list.addEKUTempFlag();
  list.set_private_certMarc(true);
  list.addExt(NID_key_usage, TCString("critical,keyAgreement"), nullptr);
  // Adds the list's extensions to the profile extension already there, so the certificate carries
  // both.
  list.pushIntoStack(&exts);
  exttest::writeCertWith(dir_ / "c.pem", exts);
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);

  TestCertObject cert;
  ASSERT_TRUE(cert.read((dir_ / "c.pem").c_str()));
  // 7 is the last arc of the profile OID above.
  EXPECT_EQ(cert.fullProfileID(), 7);
  EXPECT_EQ(cert.profileID(), 7);
  EXPECT_EQ(cert.getProfileID(), 7);
  EXPECT_TRUE(cert.isLocalAdmin());
  const unsigned flags = cert.getFlags();
  EXPECT_TRUE(flags & 0x8) << "start-certificate purpose";
  EXPECT_TRUE(flags & kVyXFlagPrivate);
  EXPECT_TRUE(flags & kVyXFlagVPKIControl);
  EXPECT_TRUE(flags & kVyXFlagLocalAdmin);
  // keyAgreement is the sole usage in the extension, so the certificate must not count as a
  // signing one. The attached key takes its record flags from the same answer.
  EXPECT_TRUE(cert.isForKeyAgreement());
  EXPECT_FALSE(cert.isForSign());
  // The text starts with a space, ready to follow another word.
  EXPECT_STREQ(cert.getKindDescirption(false).c_str(), " связи");

  // A key attached to it becomes a key-agreement key only.
  TVyX509GenParams params;
  params.setECDSANamedCurve(NID_X9_62_prime256v1);
  TCPrivateEVPKey key;
  ASSERT_TRUE(key.generate(&params));
  ASSERT_TRUE(key.attach(&cert));
  EXPECT_TRUE(key.checkFlags(kRecordAgreementKey));
  EXPECT_FALSE(key.checkFlags(kRecordSigningKey));
  EXPECT_EQ(key.attached(), &cert);
  EXPECT_EQ(key.defMDForThisObject(&cert), nullptr) << "not a national key";

  // Generation parameters taken from the certificate make a key on its curve.
  TVyX509GenParams fromCert;
  // The curve comes from the certificate's public key, so the new key has its size, 256 bits.
  ASSERT_TRUE(fromCert.fromX509(&cert));
  EXPECT_EQ(fromCert.type(), EVP_PKEY_EC);
  TCPrivateEVPKey sibling;
  ASSERT_TRUE(sibling.generate(&fromCert));
  EXPECT_EQ(EVP_PKEY_get_bits(sibling.get()), 256);
  unRegisterXProfile(7);
}

TEST_F(ObjectBase, NamedValues) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  // Puts the default getters in place, so the names below do not depend on what an earlier test
  // registered.
  initDefXAttrGetters();
  makeCert("/CN=Ганна/serialNumber=TINUA-0987654321/O=Org", "-addext basicConstraints=critical,CA:TRUE");
  TestCertObject cert;
  ASSERT_TRUE(cert.read((dir_ / "c.pem").c_str()));
  EXPECT_STREQ(getX509Par("subj.CN", &cert).c_str(), "Ганна");
  // A bare attribute name reads the subject, the same as with "subj."; "iss." reads the issuer.
  EXPECT_STREQ(getX509Par("CN", &cert).c_str(), "Ганна");
  EXPECT_STREQ(getX509Par("iss.serialNumber", &cert).c_str(), "TINUA-0987654321");
  EXPECT_STREQ(getX509Par("subj.", &cert).c_str(), "");
  EXPECT_STREQ(getX509Par("x509policyInformationIdentifier", &cert).c_str(), "");
  // The names around "+" are looked up one by one and the values joined with nothing between them.
  EXPECT_STREQ(getX509Arg("subjSerial + CN", &cert).c_str(), "TINUA-0987654321Ганна");
  EXPECT_STREQ(getX509Par("DRFOUCode", &cert).c_str(), "0987654321");
  EXPECT_STREQ(getX509Par("xcrt", &cert).c_str(), cert.getKeyIDStr().c_str());
  // The dotted OID of an EC public key, not a name.
  EXPECT_STREQ(getX509Par("x509subjectPublicKeyInfoAlgo", &cert).c_str(), "1.2.840.10045.2.1");
  TCString der;
  der.assignBuffer(vytest::FileBytes(dir_ / "c.der").data(), static_cast<int>(vytest::FileBytes(dir_ / "c.der").size()));
  EXPECT_STREQ(getX509Par("userCertificate;binary", &cert).c_str(), der.c_str());
  EXPECT_FALSE(getX509Par("x509authorityKeyIdentifier", &cert).empty());

  // A self-signed CA without authority key identifier names its own key.
  {
    STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
    sk_X509_EXTENSION_push(exts, x509v3ext(NID_basic_constraints, TCString("critical,CA:TRUE"), nullptr).take());
    sk_X509_EXTENSION_push(exts, x509v3ext(NID_subject_key_identifier, TCString("0A0B0C"), nullptr).take());
    exttest::writeCertWith(dir_ / "ca.pem", exts);
    sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);
    TestCertObject ca;
    ASSERT_TRUE(ca.read((dir_ / "ca.pem").c_str()));
    // With no such extension the object's own subject key identifier is used, but the authority's
    // serial number stays empty.
    EXPECT_STREQ(getX509Par("x509authorityKeyIdentifier", &ca).c_str(), "0A0B0C");
    EXPECT_STREQ(getX509Par("x509authorityCertSerialNumber", &ca).c_str(), "");
    EXPECT_STREQ(ca.fileNameFromID(nullptr).c_str(), "0A0B0C.crt");
  }

  // The same file loads into an object of the request class, yet a request has no validity period,
  // so the value is empty.
  TestCertObject request(kVyXClassRequest);
  ASSERT_TRUE(request.read((dir_ / "c.pem").c_str()));
  EXPECT_STREQ(getX509Par("x509validityNotAfter", &request).c_str(), "");

  // Registering a name again replaces its getter, for this process as a whole.
  addXAttrGetter("email", [](const char*, TCString& out, const TVyX509Base*) {
    out = "replaced@example.org";
    return true;
  });
  EXPECT_STREQ(getX509Par("email", &cert).c_str(), "replaced@example.org");
  // Brings the default getter back; this certificate has no e-mail, so the value is empty again.
  initDefXAttrGetters();
  EXPECT_STREQ(getX509Par("email", &cert).c_str(), "");
}

TEST_F(ObjectBase, UserIdentifierFromTheDirectoryAttribute) {
  // DRFOU_Code is a directory attribute the program registers.
  VyXOidTable().addOID("DRFOU_Code", "DRFOU code", "1.2.804.2.1.1.1.11.1.4.1.1", 0);
  SUBJECT_DIRECTORY_ATTRIBUTES* attrs = sk_X509_ATTRIBUTE_new_null();
  // The explicit length, 10, is the number of digits; OpenSSL copies them into the attribute.
  sk_X509_ATTRIBUTE_push(attrs, X509_ATTRIBUTE_create_by_NID(nullptr, OBJ_sn2nid("DRFOU_Code"), V_ASN1_PRINTABLESTRING,
                                                             reinterpret_cast<const unsigned char*>("1112223334"), 10));
  STACK_OF(X509_EXTENSION)* exts = sk_X509_EXTENSION_new_null();
  // Encodes the attributes into a new extension, so attrs is still the test's to free.
  sk_X509_EXTENSION_push(exts, X509V3_EXT_i2d(NID_subject_directory_attributes, 0, attrs));
  sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);
  exttest::writeCertWith(dir_ / "c.pem", exts);
  sk_X509_EXTENSION_pop_free(exts, X509_EXTENSION_free);

  TestCertObject cert;
  ASSERT_TRUE(cert.read((dir_ / "c.pem").c_str()));
  TCString inn;
  EXPECT_TRUE(cert.get_INNStr(inn, true));
  EXPECT_STREQ(inn.c_str(), "1112223334");
  // The prefix is put in front of the bare code, giving the form a serialNumber would have.
  EXPECT_STREQ(cert.userIDStr().c_str(), "TINUA-1112223334");
  TCString edrpou;
  // The ten-digit code counts as a personal number only and must not be reported as an EDRPOU
  // code.
  EXPECT_FALSE(cert.get_EDRPOUStr(edrpou, true));
}

TEST(RecordId, SameAsTheIdentifierMacOfTheContainer) {
  // The container's identifiers use the same keyed MAC: data keyed by itself.
  for (unsigned len : {1u, 8u, 20u, 32u, 33u, 100u}) {
    SCOPED_TRACE(len);
    std::vector<unsigned char> data(len);
    // Yields 5, 18, 31 and so on, wrapping in a byte: at i = 20 the sum 265 becomes 9.
    for (unsigned i = 0; i < len; ++i) data[i] = static_cast<unsigned char>(i * 13 + 5);
    TCIdentifier id;
    ASSERT_TRUE(id.asImit(data.data(), static_cast<int>(len), false));
    // Guards the loop below, which reads bytes 7 to 0 and makes byte 0 the lowest.
    ASSERT_EQ(id.getSize(), 8);
    uint64_t expected = 0;
    for (int i = 7; i >= 0; --i) expected = (expected << 8) | id.buffPtr()[i];
    EXPECT_EQ(makeRecordID64(data.data(), len), expected);
  }
}
