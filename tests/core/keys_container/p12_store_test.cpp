// The container's PKCS#12 form against `openssl pkcs12`: files written here
// open there with the protection it reports, files it exports (modern and
// legacy, UTF-8 and Windows-1251 passwords) open here, and the edge cases of
// the form as a table of small PFX files made by the test; a national
// container where the engine is missing.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/pem.h>
#include <openssl/rand.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <utility>

#include "container_fixture.h"
#include "core/common/result_codes.h"
#include "core/container/p12_bags.h"
#include "core/container/p12_store.h"
#include "core/keys/dstu_asn1.h"
#include "core/keys/private_evp_key.h"
#include "core/records/private_key_record.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/x509/x509_cert.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/streams.h"
#include "tests/support/file_contents.h"
#include "tests/support/fresh_process.h"
#include "tests/support/shell.h"

namespace {

using ctxtest::Bytes;

// Gives null when the file does not open or holds no readable key; BIO_free accepts the null BIO
// of the first case. The caller owns the key.
EVP_PKEY* readKey(const std::string& path) {
  BIO* bio = BIO_new_file(path.c_str(), "r");
  EVP_PKEY* key = bio == nullptr ? nullptr : PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  return key;
}

// A context holding the user's key and certificate and the CA certificate.
void fillContext(TCBaseUserKeysContext& ctx, ctxtest::OpensslContainer& made) {
  auto* key = new TCPrivateEVPKey(readKey(made.pki.key("user")), false);
  key->initID();
  key->setFlags(kRecordSigningKey, true);
  ctx.activeKeys().insert(key);
  // Two certificates go in, and the user's is the one that belongs to the key above.
  for (const char* name : {"user", "ca"}) {
    const Bytes der = vytest::FileBytes(made.pki.der(name));
    ctx.certificates().addCertificate(der.data(), static_cast<int>(der.size()));
  }
  ctx.loaded();
}

class P12Interop : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    vyBindNationalObjects();
  }
};

TEST_P(P12Interop, WrittenHereOpensWithOpensslAsPbes2) {
  // The parameter, "rsa" or "ec", chooses the kind of key the test PKI makes, so each check runs
  // for both.
  ctxtest::OpensslContainer made(GetParam());
  TCBaseUserKeysContext ctx;
  fillContext(ctx, made);
  const std::string file = made.pki.path("here.p12");
  ASSERT_EQ(ctx.save(file.c_str(), "секрет-1"), 0u);

  std::string info;
  ASSERT_TRUE(ctxtest::opensslInfo(file, "pass:секрет-1", &info)) << info;
  // These strings pin the text openssl prints, and with it the default protection: 2048 iterations
  // for the MAC, the key bag and the encrypted safe alike.
  EXPECT_NE(info.find("MAC: sha256, Iteration 2048"), std::string::npos) << info;
  EXPECT_NE(info.find("Shrouded Keybag: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256"),
            std::string::npos) << info;
  EXPECT_NE(info.find("PKCS7 Encrypted data: PBES2, PBKDF2, AES-256-CBC, Iteration 2048, PRF hmacWithSHA256"),
            std::string::npos) << info;
  // A wrong password must be refused by openssl as well, which shows that the success above
  // depended on the password.
  EXPECT_FALSE(ctxtest::opensslInfo(file, "pass:other", &info));

  // The key openssl takes out is the user's key.
  made.pki.output("openssl pkcs12 -in " + file + " -nocerts -nodes -passin pass:секрет-1 -out " +
              made.pki.path("out.key"));
  // Public keys are compared, not the private key files, because one private key can be written in
  // more than one encoding.
  const std::string a = made.pki.output("openssl pkey -pubout -in " + made.pki.path("out.key"));
  const std::string b = made.pki.output("openssl pkey -pubout -in " + made.pki.key("user"));
  EXPECT_EQ(a, b);
}

TEST_P(P12Interop, OpensslExportsOpenHere) {
  // The legacy form protects certificates with RC2-40: OpenSSL's legacy provider serves it.
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  ctxtest::OpensslContainer made(GetParam());
  // The last form is the one older containers were written in: 3DES for both safes, SHA-1 MAC.
  const char* forms[] = {"", "-legacy", "-legacy -certpbe PBE-SHA1-3DES -macalg sha1"};
  for (int form = 0; form < 3; ++form) {
    const char* extra = forms[form];
    SCOPED_TRACE(extra);
    // The form's number goes into the file name, so the three exports become x0.p12, x1.p12 and
    // x2.p12 and do not overwrite one another.
    const std::string file = made.exportP12("x" + std::to_string(form) + ".p12", "pass:pw-1", extra);
    TCBaseUserKeysContext ctx;
    ASSERT_EQ(ctx.load(file.c_str(), "pw-1"), 0u);
    EXPECT_EQ(ctx.certificates().getCount(), 2);
    ASSERT_EQ(ctx.activeKeys().getCount(), 1);
    ASSERT_NE(ctx.activeSignKey(), nullptr);
    EXPECT_NE(ctx.findCert(ctx.activeSignKey()), nullptr);
    EXPECT_STREQ(ctx.fileName(), file.c_str());
    EXPECT_STREQ(ctx.dp(), "pw-1");

    // The bytes are taken before the failed load and compared after it: a wrong password must
    // leave the file as it was, and the context without records or a file name.
    const Bytes before = vytest::FileBytes(file);
    TCBaseUserKeysContext wrong;
    EXPECT_EQ(wrong.load(file.c_str(), "pw-2"), vyrc::kWrongPassword);
    EXPECT_TRUE(wrong.empty());
    EXPECT_EQ(wrong.certificates().getCount(), 0);
    EXPECT_STREQ(wrong.fileName(), "");
    EXPECT_EQ(vytest::FileBytes(file), before);
  }
}

INSTANTIATE_TEST_SUITE_P(KeyKinds, P12Interop, ::testing::Values("rsa", "ec"));

TEST(P12Password, CyrillicPasswordOpensUtf8AndWindows1251Files) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  ctxtest::OpensslContainer made("ec");
  const std::string password = "Пароль-ёЁ";
  // Old files were made over the Windows-1251 bytes of the text.
  const std::string cp1251 = "\xCF\xE0\xF0\xEE\xEB\xFC-\xB8\xA8";
  // The bytes are not valid UTF-8, so openssl reads them from a file and not from the command
  // line. The temporary stream closes at the end of this statement, so the file is complete before
  // openssl opens it.
  std::ofstream(made.pki.path("pw1251")) << cp1251 << "\n";
  struct Case {
    const char* file;
    std::string passArg;
    const char* extra;
  } cases[] = {
      {"utf8.p12", "pass:" + password, ""},
      {"utf8-legacy.p12", "pass:" + password, "-legacy"},
      {"cp1251.p12", "file:" + made.pki.path("pw1251"), ""},
      {"cp1251-legacy.p12", "file:" + made.pki.path("pw1251"), "-legacy"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string file = made.exportP12(c.file, c.passArg, c.extra);
    TCBaseUserKeysContext ctx;
    // Each file is opened with the UTF-8 text, also the ones made over the Windows-1251 bytes, so
    // the load has to find the right form by itself.
    EXPECT_EQ(ctx.load(file.c_str(), password.c_str()), 0u);
    EXPECT_EQ(ctx.activeKeys().getCount(), 1);
    // A prefix of the password must fail for both encodings.
    EXPECT_EQ(TCBaseUserKeysContext().load(file.c_str(), "Пароль"), vyrc::kWrongPassword);
  }
}

// The certificates a container holds, as bytes.
std::multiset<Bytes> certificateBytes(const TCBaseUserKeysContext& ctx) {
  // A multiset makes the comparison independent of the order in the list, yet still notices a
  // certificate that is doubled or lost.
  std::multiset<Bytes> out;
  for (int i = 0; i < ctx.certificates().getCount(); ++i) {
    const TCSBaseBuff* cert = ctx.certificates().at(i);
    out.insert(Bytes(cert->buffPtr(), cert->buffPtr() + cert->getSize()));
  }
  return out;
}

// `count` self-signed CA certificates of keys of their own, as one PEM file;
// their DER bytes go to `der`.
void writeCaBundle(const std::string& path, int count, std::multiset<Bytes>& der) {
  BIO* out = BIO_new_file(path.c_str(), "w");
  ASSERT_NE(out, nullptr);
  for (int i = 0; i < count; ++i) {
    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
    X509* x = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(x), 500 + i);
    const std::string cn = "Bundle CA " + std::to_string(i);
    X509_NAME_add_entry_by_txt(X509_get_subject_name(x), "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(cn.c_str()), -1, -1, 0);
    // Subject and issuer are the same name, which together with signing by its own key makes the
    // certificate self-signed.
    X509_set_issuer_name(x, X509_get_subject_name(x));
    // Validity runs from an hour ago to a day ahead, so a small clock difference does not make the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 86400);
    X509_set_pubkey(x, key);
    // Signing comes last because the signature covers every field set above.
    X509_sign(x, key, EVP_sha256());
    PEM_write_bio_X509(out, x);
    // A null pointer makes i2d_X509 allocate the buffer, so it is freed here once its bytes are
    // copied.
    unsigned char* bytes = nullptr;
    const int n = i2d_X509(x, &bytes);
    der.insert(Bytes(bytes, bytes + n));
    OPENSSL_free(bytes);
    X509_free(x);
    EVP_PKEY_free(key);
  }
  BIO_free(out);
}

// Files `openssl pkcs12 -export` makes of the user's key and certificate with
// 0, 1 or 39 more certificates, under its protection forms (without MAC the
// password is first tried on the content): every certificate opens, with the
// bytes the file holds, and the key finds its own.
TEST(P12Certificates, EveryCertificateOfAnOpensslExportOpensWithItsBytes) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kLegacyProvider);
  vyBindNationalObjects();
  ctxtest::OpensslContainer made("ec");
  struct Case {
    // Certificates beyond the user's own: with 39 the file holds 40, which is why the count below
    // is compared with more + 1.
    int more;
    const char* extra;
  } cases[] = {{0, ""}, {1, ""}, {39, ""}, {39, "-legacy"}, {39, "-nomac -keypbe NONE -certpbe NONE"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.more) + " " + c.extra);
    std::multiset<Bytes> expected = {vytest::FileBytes(made.pki.der("user"))};
    const std::string bundle = made.pki.path("bundle.pem");
    // An ASSERT inside the helper returns only from the helper; this wrapper stops the test too.
    // The helper adds its certificates to expected, which already holds the user's.
    ASSERT_NO_FATAL_FAILURE(writeCaBundle(bundle, c.more, expected));
    const std::string file = made.pki.path("many.p12");
    // With no further certificates the bundle is an empty file, so the -certfile option is left
    // out.
    made.pki.output("openssl pkcs12 -export " + std::string(c.extra) + " -in " + made.pki.pem("user") + " -inkey " +
                    made.pki.key("user") + (c.more > 0 ? " -certfile " + bundle : std::string()) +
                    " -passout pass:pw -out " + file);
    const Bytes before = vytest::FileBytes(file);
    TCBaseUserKeysContext ctx;
    ASSERT_EQ(ctx.load(file.c_str(), "pw"), 0u);
    EXPECT_EQ(ctx.certificates().getCount(), c.more + 1);
    EXPECT_EQ(certificateBytes(ctx), expected);
    ASSERT_EQ(ctx.activeKeys().getCount(), 1);
    EXPECT_NE(ctx.findCert(ctx.activeSignKey()), nullptr);
    EXPECT_EQ(vytest::FileBytes(file), before);
  }
}

// --- edge cases of the form, each a small PFX made by the test

PKCS12* pfxOf(std::initializer_list<PKCS12_SAFEBAG*> bags, const char* macPassword) {
  // Builds an unencrypted PFX of one safe and takes over the bags: packing the safe encodes them,
  // after which the stack and its bags are freed. A null bag is reported as a failure and skipped.
  // A null macPassword leaves the MAC out. The caller owns the result.
  STACK_OF(PKCS12_SAFEBAG)* sk = sk_PKCS12_SAFEBAG_new_null();
  for (PKCS12_SAFEBAG* bag : bags) {
    EXPECT_NE(bag, nullptr);
    if (bag != nullptr) sk_PKCS12_SAFEBAG_push(sk, bag);
  }
  STACK_OF(PKCS7)* safes = nullptr;
  // The encryption identifier -1 asks for plain data, and a null stack in safes makes the call
  // create one.
  PKCS12_add_safe(&safes, sk, -1, 0, nullptr);
  sk_PKCS12_SAFEBAG_pop_free(sk, PKCS12_SAFEBAG_free);
  PKCS12* pfx = PKCS12_add_safes(safes, 0);
  sk_PKCS7_pop_free(safes, PKCS7_free);
  if (macPassword != nullptr) PKCS12_set_mac(pfx, macPassword, -1, nullptr, 0, 2048, EVP_sha256());
  return pfx;
}

// Encodes and frees pfx, so the caller must not use it afterwards, and returns the load's result
// code.
unsigned readPfx(PKCS12* pfx, const char* password, TCBaseUserKeysContext& ctx) {
  unsigned char* der = nullptr;
  const int n = i2d_PKCS12(pfx, &der);
  PKCS12_free(pfx);
  TCMemoryIOStream stream(der, n);
  // The encoded buffer is freed before the stream is read, so this relies on the stream holding
  // its own copy.
  OPENSSL_free(der);
  return ctx.loadFromStream(stream, password);
}

// Makes a secret bag around a storage key with 32 random bytes. Only the type attribute varies, so
// a caller can give it a length that a loader must refuse.
PKCS12_SAFEBAG* storageKeyBag(const Bytes& typeAttr) {
  TCPrivateKey key;
  unsigned char bytes[32];
  RAND_bytes(bytes, sizeof bytes);
  key.setData(bytes, sizeof bytes);
  key.getID()->setInt64(0x1122334455667788u);
  GOST28147_KEY* gost = privateKey2GostKey(&key, nullptr);
  // The attribute is written straight into the encoded structure, past the setter of the key
  // record, which allows one or three bytes as well as two.
  attrsSetBuffer(&gost->attributes, vyNid(VyObj::AttrGostKeyType), typeAttr.data(), static_cast<int>(typeAttr.size()));
  PKCS12_SAFEBAG* bag =
      PKCS12_sequence_pack_safebag(ASN1_ITEM_rptr(GOST28147_KEY), gost, vyNid(VyObj::BagGostKey), NID_secretBag);
  GOST28147_KEY_free(gost);
  return bag;
}

class P12Form : public ::testing::Test {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    vyBindNationalObjects();
    made_ = std::make_unique<ctxtest::OpensslContainer>("ec");
    cert_ = vytest::FileBytes(made_->pki.der("user"));
  }
  PKCS12_SAFEBAG* certBag() {
    // The bytes go into the bag as they are, without being parsed. Each call makes a new bag,
    // which pfxOf frees.
    return PKCS12_buff_pack_safebag(cert_.data(), static_cast<int>(cert_.size()), NID_x509Certificate, NID_certBag);
  }
  std::unique_ptr<ctxtest::OpensslContainer> made_;
  Bytes cert_;
};

// A certificate bag of an SDSI certificate (an IA5String "abc"), written out.
PKCS12_SAFEBAG* sdsiBag() {
  const Bytes der = {0x30, 0x24, 0x06, 0x0B, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x0A, 0x01,
                     0x03, 0xA0, 0x15, 0x30, 0x13, 0x06, 0x0A, 0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01,
                     0x09, 0x16, 0x02, 0xA0, 0x05, 0x16, 0x03, 0x61, 0x62, 0x63};
  // d2i moves the pointer it is given, so it gets a copy and not the vector's own.
  const unsigned char* p = der.data();
  return d2i_PKCS12_SAFEBAG(nullptr, &p, static_cast<long>(der.size()));
}

TEST_F(P12Form, BagsOutsideTheContainerAreIgnored) {
  const Bytes seq = {0x30, 0x03, 0x02, 0x01, 0x05};
  TCBaseUserKeysContext ctx;
  // One ordinary certificate among three bags the container has no list for: the load must
  // succeed, not fail at the strange ones.
  ASSERT_EQ(readPfx(pfxOf({certBag(), sdsiBag(),
                           PKCS12_buff_pack_safebag(seq.data(), 5, NID_x509Crl, NID_crlBag),
                           PKCS12_buff_pack_safebag(seq.data(), 5, NID_pkcs9_challengePassword, NID_secretBag)},
                          "any"),
                    "any", ctx),
            0u);
  EXPECT_EQ(ctx.certificates().getCount(), 1);
  // Counts are not negative, so a sum of zero shows both lists empty.
  EXPECT_EQ(ctx.storageKeys().getCount() + ctx.requests().getCount(), 0);
}

// A certificate is kept with the bytes its bag holds, also where they are
// not the form libcrypto would write again (here the certificate's outer
// length in three bytes in place of two); bytes that hold no certificate
// make the file a decode error.
TEST_F(P12Form, CertificateBytesAreKeptAsTheBagHoldsThem) {
  // The rewriting below works only if the outer length takes two bytes, which 0x82 announces; a
  // certificate of 256 to 65535 bytes has this form.
  ASSERT_EQ(cert_[1], 0x82);
  Bytes longLength = {0x30, 0x83, 0x00};
  // Skips the original tag and 0x82 and keeps the two length bytes. A header 30 82 01 F4 becomes
  // 30 83 00 01 F4: the same length of 500, written in three bytes.
  longLength.insert(longLength.end(), cert_.begin() + 2, cert_.end());
  // One byte is dropped while the outer length still counts it, so the encoding ends too early.
  const Bytes truncated(cert_.begin(), cert_.end() - 1);
  struct Case {
    const char* what;
    const Bytes& bytes;
    unsigned rc;
  } cases[] = {{"as written", cert_, 0},
               {"long length", longLength, 0},
               {"truncated", truncated, vyrc::kAsn1DecodeFailed}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TCBaseUserKeysContext ctx;
    PKCS12_SAFEBAG* bag = PKCS12_buff_pack_safebag(c.bytes.data(), static_cast<int>(c.bytes.size()),
                                                   NID_x509Certificate, NID_certBag);
    ASSERT_EQ(readPfx(pfxOf({bag}, "pw"), "pw", ctx), c.rc);
    // A refused file leaves no certificate to compare, so the remaining checks are for the good
    // rows.
    if (c.rc != 0) continue;
    EXPECT_EQ(certificateBytes(ctx), std::multiset<Bytes>{c.bytes});
    const TVyX509* cert = ctx.certificates().asX509(0);
    ASSERT_NE(cert, nullptr);
    // The longer length must not change the key identifier. The temporary strings live to the end
    // of the full expression, so both c_str pointers are valid during the comparison.
    EXPECT_STREQ(cert->getKeyID().toHex(false).c_str(),
                 TVyX509(cert_.data(), static_cast<int>(cert_.size())).getKeyID().toHex(false).c_str());
  }
}

TEST_F(P12Form, StorageKeyTypeMustBeTwoBytes) {
  struct Case {
    Bytes typeAttr;
    unsigned rc;
  } cases[] = {{{0x02, 0x01}, 0}, {{0x02, 0x01, 0x00}, vyrc::kAsn1DecodeFailed}, {{0x02}, vyrc::kAsn1DecodeFailed}};
  for (const Case& c : cases) {
    TCBaseUserKeysContext ctx;
    // The file has no MAC and no encryption, so the empty password plays no part and the result
    // depends on the attribute's length alone.
    EXPECT_EQ(readPfx(pfxOf({storageKeyBag(c.typeAttr)}, nullptr), "", ctx), c.rc) << c.typeAttr.size();
    if (c.rc == 0) {
      ASSERT_EQ(ctx.storageKeys().getCount(), 1);
      // The attribute is read low byte first: 0x02, 0x01 gives 0x02 + 0x01 * 256 = 0x0102.
      EXPECT_EQ(ctx.storageKeys().asGOSTKey(0)->getType(), 0x0102);
      EXPECT_EQ(ctx.storageKeys().asGOSTKey(0)->getSize(), 32);
    } else {
      EXPECT_EQ(ctx.storageKeys().getCount(), 0);
    }
  }
}

TEST_F(P12Form, WithoutMacAnyPasswordReadsPlainContent) {
  const std::string file = made_->exportP12("plain.p12", "pass:x", "-nomac -keypbe NONE -certpbe NONE");
  TCBaseUserKeysContext ctx;
  // The password differs from the one given at export. With nothing encrypted and no MAC there is
  // nothing to check it against.
  EXPECT_EQ(ctx.load(file.c_str(), "whatever"), 0u);
  EXPECT_EQ(ctx.activeKeys().getCount(), 1);
}

std::vector<std::pair<uint32_t, std::string>>& logLines() {
  // The log callback below captures nothing, so it reaches its lines through this function. The
  // static list outlives a test, and so a test must clear it before use.
  static std::vector<std::pair<uint32_t, std::string>> lines;
  return lines;
}

TEST_F(P12Form, ProtectedWithoutMacIsReadAndLogged) {
  const std::string file = made_->exportP12("nomac.p12", "pass:pw", "-nomac");
  logLines().clear();
  // The former log function is kept and put back before any check runs, so a failed check cannot
  // leave this one installed for later tests.
  const TVY_HLogOutFunc previous =
      csSetVY_HLogOutFunc([](uint32_t code, const char* text) { logLines().emplace_back(code, text); return 0; });
  TCBaseUserKeysContext ctx;
  const unsigned rc = ctx.load(file.c_str(), "pw");
  const unsigned wrong = TCBaseUserKeysContext().load(file.c_str(), "other");
  csSetVY_HLogOutFunc(previous);
  EXPECT_EQ(rc, 0u);
  EXPECT_EQ(ctx.activeKeys().getCount(), 1);
  // Without a MAC a wrong password shows only when decryption fails, hence this code and not
  // kWrongPassword.
  EXPECT_EQ(wrong, vyrc::kDecryptFailed);
  int warned = 0;
  for (const auto& [code, text] : logLines()) warned += code == vyrc::kContainerWithoutMac ? 1 : 0;
  // Both loads log into the same list, so the check asks for at least one warning and not for an
  // exact number.
  EXPECT_GE(warned, 1);
}

TEST_F(P12Form, OnlyCertificatesGiveOneEncryptedSafeAndMac) {
  TCBaseUserKeysContext ctx;
  ctx.certificates().addCertificate(cert_.data(), static_cast<int>(cert_.size()));
  const std::string file = made_->pki.path("certs.p12");
  ASSERT_EQ(ctx.save(file.c_str(), "pw"), 0u);
  std::string info;
  ASSERT_TRUE(ctxtest::opensslInfo(file, "pass:pw", &info)) << info;
  EXPECT_NE(info.find("MAC: sha256"), std::string::npos) << info;
  EXPECT_NE(info.find("PKCS7 Encrypted data"), std::string::npos) << info;
  // Without keys there must be no plain safe. The search does not hit the encrypted one, whose
  // line reads "PKCS7 Encrypted data".
  EXPECT_EQ(info.find("PKCS7 Data"), std::string::npos) << info;
}

TEST_F(P12Form, KeysKeptOnATokenAreNotWritten) {
  TCBaseUserKeysContext ctx;
  auto* onToken = new TCPrivateEVPKey(readKey(made_->pki.key("user")), false);
  onToken->initID();
  // The flag is what keeps this key out of the written form; the second key, put into the previous
  // list without it, shows that the others are still saved.
  onToken->setFlags(kRecordVolatile, true);
  ctx.activeKeys().insert(onToken);
  // The CA's key is used here so that the two keys have different identifiers, and the comparison
  // at the end can tell which one came back.
  auto* inFile = new TCPrivateEVPKey(readKey(made_->pki.key("ca")), false);
  inFile->initID();
  ctx.prevKeys().insert(inFile);
  TCMemoryIOStream stream;
  ASSERT_EQ(ctx.saveToStream(stream, "pw"), 0u);
  // Saving leaves the position at the end of what was written, so it must go back to the start
  // before the load.
  stream.rewind();
  TCBaseUserKeysContext back;
  ASSERT_EQ(back.loadFromStream(stream, "pw"), 0u);
  ASSERT_EQ(back.prevKeys().getCount(), 1);
  EXPECT_EQ(back.activeKeys().getCount() + back.newKeys().getCount(), 0);
  EXPECT_EQ(back.prevKeys().asPrivateKey(0)->keyID(), inFile->keyID());
}

TEST_F(P12Form, EmptyPasswordImageHasNoMacAndRoundTrips) {
  TCBaseUserKeysContext ctx;
  fillContext(ctx, *made_);
  TCPrivateKey* storage = new TCPrivateKey();
  unsigned char bytes[32];
  RAND_bytes(bytes, sizeof bytes);
  storage->setData(bytes, sizeof bytes);
  // The identifier 42 and type 7 are chosen here so that the round trip can be checked field by
  // field further down.
  storage->getID()->setInt64(42);
  storage->setType(7);
  ctx.storageKeys().insert(storage);
  TCMemoryIOStream stream;
  ASSERT_EQ(ctx.saveToStream(stream, ""), 0u);
  const unsigned char* p = stream.data();
  // Parsing goes through the stream's bytes directly and does not move its position.
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, static_cast<long>(stream.size()));
  ASSERT_NE(pfx, nullptr);
  // An empty password yields a file without a MAC, so it carries no check of the password.
  EXPECT_EQ(PKCS12_mac_present(pfx), 0);
  PKCS12_free(pfx);
  stream.rewind();
  TCBaseUserKeysContext back;
  ASSERT_EQ(back.loadFromStream(stream, ""), 0u);
  EXPECT_EQ(back.activeKeys().getCount(), 1);
  EXPECT_EQ(back.certificates().getCount(), 2);
  ASSERT_EQ(back.storageKeys().getCount(), 1);
  EXPECT_EQ(back.storageKeys().asGOSTKey(0)->getType(), 7);
  EXPECT_EQ(*back.storageKeys().asGOSTKey(0)->getID(), *storage->getID());
  stream.rewind();
  // The same image opens with another password too, as its content is plain and there is no MAC.
  // The rewind before it is needed because the previous load consumed the stream.
  EXPECT_EQ(TCBaseUserKeysContext().loadFromStream(stream, "pw"), 0u);
}

TEST_F(P12Form, NotAPfxIsADecodeError) {
  const Bytes junk = {0x30, 0x02, 0x05, 0x00};
  TCMemoryIOStream stream(junk.data(), static_cast<int64_t>(junk.size()));
  TCBaseUserKeysContext ctx;
  // The error must speak of the format and not of the password, since the bytes cannot be read as
  // a PFX at all.
  EXPECT_EQ(ctx.loadFromStream(stream, "pw"), vyrc::kAsn1DecodeFailed);
}

// Key-derivation iteration counts come from the file: one above the bound
// (in the MAC, an encrypted safe or a shrouded key, under PBES2 and under a
// PKCS#12 PBE) is refused before anything is derived. Each PFX is made here
// with small counts, then one count is raised without deriving anything.
enum class P12IterRaised { kNone, kMac, kMacBeyond64Bits, kSafe, kKey };

// Replaces the algorithm's content by a new one with the given count. The object itself stays,
// because the bag or safe refers to it; after the swap raised holds the old content and is freed
// with it. The new salt does not fit the ciphertext, which does not matter as the count must be
// refused before any derivation.
void p12IterRaisePbe(X509_ALGOR* alg, int pbeNid, long count) {
  X509_ALGOR* raised =
      pbeNid == NID_pbes2
          ? PKCS5_pbe2_set_iv(EVP_aes_256_cbc(), static_cast<int>(count), nullptr, 0, nullptr, NID_hmacWithSHA256)
          : PKCS5_pbe_set(pbeNid, static_cast<int>(count), nullptr, 0);
  ASSERT_NE(raised, nullptr);
  std::swap(alg->algorithm, raised->algorithm);
  std::swap(alg->parameter, raised->parameter);
  X509_ALGOR_free(raised);
}

TEST_F(P12Form, IterationCountsAboveTheBoundAreRefusedUnread) {
  // The smallest count that must be refused, so a bound that is off by one would show here.
  const long above = kMaxP12Iterations + 1;
  struct Case {
    const char* what;
    int pbeNid;
    P12IterRaised raised;
    unsigned rc;
  } cases[] = {
      {"small counts", NID_pbes2, P12IterRaised::kNone, 0},
      {"small counts, PKCS#12 PBE", NID_pbe_WithSHA1And3_Key_TripleDES_CBC, P12IterRaised::kNone, 0},
      {"MAC", NID_pbes2, P12IterRaised::kMac, vyrc::kUnsupportedAlgorithm},
      {"MAC count beyond 64 bits", NID_pbes2, P12IterRaised::kMacBeyond64Bits, vyrc::kUnsupportedAlgorithm},
      {"encrypted safe, PBES2", NID_pbes2, P12IterRaised::kSafe, vyrc::kUnsupportedAlgorithm},
      {"encrypted safe, PKCS#12 PBE", NID_pbe_WithSHA1And3_Key_TripleDES_CBC, P12IterRaised::kSafe,
       vyrc::kUnsupportedAlgorithm},
      {"shrouded key, PBES2", NID_pbes2, P12IterRaised::kKey, vyrc::kUnsupportedAlgorithm},
      {"shrouded key, PKCS#12 PBE", NID_pbe_WithSHA1And3_Key_TripleDES_CBC, P12IterRaised::kKey,
       vyrc::kUnsupportedAlgorithm},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The PKCS#12 helpers take one identifier for both schemes: a cipher's identifier selects
    // PBES2, a PBE's identifier selects that PBE.
    const int cipherNid = c.pbeNid == NID_pbes2 ? NID_aes_256_cbc : c.pbeNid;
    EVP_PKEY* key = readKey(made_->pki.key("user"));
    ASSERT_NE(key, nullptr);
    STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
    // The returned bag belongs to keyBags, so it is freed with that stack and not on its own. The
    // iteration count is 1 to keep the test quick.
    PKCS12_SAFEBAG* keyBag = PKCS12_add_key(&keyBags, key, 0, 1, cipherNid, "pw");
    EVP_PKEY_free(key);
    ASSERT_NE(keyBag, nullptr);
    if (c.raised == P12IterRaised::kKey) {
      X509_ALGOR* alg = nullptr;
      // The accessor returns a const pointer, and the cast is there to change the bag in place.
      // This must happen before the bag is packed into its safe, as packing encodes it.
      X509_SIG_getm(const_cast<X509_SIG*>(PKCS12_SAFEBAG_get0_pkcs8(keyBag)), &alg, nullptr);
      p12IterRaisePbe(alg, c.pbeNid, above);
    }
    STACK_OF(PKCS12_SAFEBAG)* certBags = nullptr;
    PKCS12_SAFEBAG* cert = certBag();
    ASSERT_NE(cert, nullptr);
    certBags = sk_PKCS12_SAFEBAG_new_null();
    sk_PKCS12_SAFEBAG_push(certBags, cert);
    STACK_OF(PKCS7)* safes = nullptr;
    // The certificate safe is added first, which puts it at index 0, where the raising step below
    // looks for it.
    ASSERT_EQ(PKCS12_add_safe(&safes, certBags, cipherNid, 1, "pw"), 1);
    if (c.raised == P12IterRaised::kSafe)
      p12IterRaisePbe(sk_PKCS7_value(safes, 0)->d.encrypted->enc_data->algorithm, c.pbeNid, above);
    // The key's safe stays plain because the key bag inside is already encrypted.
    ASSERT_EQ(PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr), 1);
    sk_PKCS12_SAFEBAG_pop_free(certBags, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(keyBags, PKCS12_SAFEBAG_free);
    PKCS12* pfx = PKCS12_add_safes(safes, 0);
    sk_PKCS7_pop_free(safes, PKCS7_free);
    ASSERT_NE(pfx, nullptr);
    // Two MAC iterations: a count of one is left out of the file.
    ASSERT_EQ(PKCS12_set_mac(pfx, "pw", -1, nullptr, 0, 2, EVP_sha256()), 1);
    const ASN1_INTEGER* macIter = nullptr;
    PKCS12_get0_mac(nullptr, nullptr, nullptr, &macIter, pfx);
    ASSERT_NE(macIter, nullptr);
    // Raising the count after the MAC was computed makes the stored MAC wrong for it. Getting
    // kUnsupportedAlgorithm and not kWrongPassword shows that the count is judged first.
    if (c.raised == P12IterRaised::kMac) ASN1_INTEGER_set_int64(const_cast<ASN1_INTEGER*>(macIter), above);
    // This value does not fit a signed 64-bit integer. ASN1_INTEGER_get reports -1 for such a
    // number, which a plain test against an upper bound would let through.
    if (c.raised == P12IterRaised::kMacBeyond64Bits)
      ASN1_INTEGER_set_uint64(const_cast<ASN1_INTEGER*>(macIter), UINT64_MAX);
    TCBaseUserKeysContext ctx;
    EXPECT_EQ(readPfx(pfx, "pw", ctx), c.rc);
    // A refused file must leave nothing behind, not even the record whose own count was small.
    EXPECT_EQ(ctx.activeKeys().getCount(), c.rc == 0 ? 1 : 0);
    EXPECT_EQ(ctx.certificates().getCount(), c.rc == 0 ? 1 : 0);
  }
}

// A key bag without a label beside a damaged certificate whose key
// identifier is the key's own but whose public key is not (found by the
// container's fuzz target; password "fuzz", no MAC): the key is paired the
// same way when the file is read and when what was saved is read back.
TEST(P12Labels, UnlabelledKeyIsPairedAsWhenReadBack) {
  vyBindNationalObjects();
  const Bytes pfx =
      vytest::FileBytes(std::string(VY_SOURCE_DIR) + "/tests/core/keys_container/data/unlabelled-key-damaged-certificate.p12");
  ASSERT_FALSE(pfx.empty());
  TCMemoryIOStream input(pfx.data(), static_cast<int64_t>(pfx.size()));
  TCBaseUserKeysContext first;
  ASSERT_EQ(first.loadFromStream(input, "fuzz"), 0u);
  TCMemoryIOStream saved;
  // The empty password gives plain content without a MAC, so the second load depends on the
  // records alone.
  ASSERT_EQ(first.saveToStream(saved, ""), 0u);
  saved.rewind();
  TCBaseUserKeysContext second;
  ASSERT_EQ(second.loadFromStream(saved, ""), 0u);
  // Which list the key lands in is left open; it must be in exactly one, and the comparisons below
  // require the same one after the second reading.
  ASSERT_EQ(first.activeKeys().getCount() + first.prevKeys().getCount() + first.newKeys().getCount(), 1);
  EXPECT_EQ(second.activeKeys().getCount(), first.activeKeys().getCount());
  EXPECT_EQ(second.prevKeys().getCount(), first.prevKeys().getCount());
  EXPECT_EQ(second.newKeys().getCount(), first.newKeys().getCount());
  EXPECT_EQ(second.certificates().getCount(), 2);
}

// National containers: GOST PBE, 10000 iterations and a GOST 34.311 MAC for a
// DSTU 4145 key in use; the defaults when it is only a previous key.
TEST(P12National, ProtectionFollowsTheKeysInUse) {
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  const TP12Protection national = p12Protection(true, kP12ProtectAll);
  EXPECT_EQ(national.keyPbe, vyNid(VyObj::GostPbe));
  EXPECT_EQ(national.keyIter, 10000);
  EXPECT_EQ(national.macIter, 10000);
  EXPECT_EQ(national.macMd, dstu34311_md());
  pkitest::TestPki pki(pkitest::kDstuKind);
  pki.root("ca", "/CN=DSTU CA");
  // The same key goes once into the active list and once into the previous list; only the first
  // makes the context national. Both files must open again.
  for (bool inUse : {true, false}) {
    TCBaseUserKeysContext ctx;
    auto* key = new TCPrivateEVPKey(readKey(pki.key("ca")), false);
    key->initID();
    (inUse ? ctx.activeKeys() : ctx.prevKeys()).insert(key);
    EXPECT_EQ(ctx.isNational(), inUse);
    TCMemoryIOStream stream;
    ASSERT_EQ(ctx.saveToStream(stream, "pw"), 0u);
    stream.rewind();
    TCBaseUserKeysContext back;
    EXPECT_EQ(back.loadFromStream(stream, "pw"), 0u);
  }
}

// Without the engine the GOST 34.311 MAC of a national container cannot be
// computed: opening it says the engine is missing, for the right password
// too, and the engine's error names the file this system loads and where
// it was looked for. The child process takes the libraries from a folder
// that holds no engine, as an installation without it would.
TEST(P12National, WithoutTheEngineTheEngineIsNamedNotThePassword) {
  PKITEST_NEED_KEY_KIND(pkitest::kDstuKind);
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  // The container can be made only with the engine present, so its absence here stops the test
  // before the child is started.
  ASSERT_NE(getVelmarEngine(), nullptr);
  pkitest::TestPki pki(pkitest::kDstuKind);
  pki.root("ca", "/CN=DSTU CA");
  TCBaseUserKeysContext ctx;
  auto* key = new TCPrivateEVPKey(readKey(pki.key("ca")), false);
  key->initID();
  ctx.activeKeys().insert(key);
  TCMemoryIOStream stream;
  ASSERT_EQ(ctx.saveToStream(stream, "pw"), 0u);
  const std::string file = pki.path("national.p12");
  ASSERT_EQ(stream.saveToFile(file.c_str()), 0);
  // With the engine loaded the two passwords give different results; the child must get one and
  // the same code for both.
  EXPECT_EQ(TCBaseUserKeysContext().load(file.c_str(), "pw"), 0u);
  EXPECT_EQ(TCBaseUserKeysContext().load(file.c_str(), "wrong"), vyrc::kWrongPassword);

  Dl_info core{};
  // Finds the shared library that contains getVelmarEngine; its folder is where the libraries to
  // copy are taken from.
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&getVelmarEngine), &core), 0);
  const std::filesystem::path built = std::filesystem::path(core.dli_fname).parent_path();
  const std::string libs = pki.path("no-engine");
  std::filesystem::create_directories(libs);
  // The three libraries are copied without the engine, so a search beside them finds none.
  for (const char* name : {"libVyX509Core.so.1", "libVyX509API.so.1", "libvyx509rtl.so.1"})
    std::filesystem::copy_file(built / name, std::filesystem::path(libs) / name);
  // The name must match the disabled test below, which is run only this way. OPENSSL_CONF is
  // removed so that no configuration set outside can bring the engine in, and the container and
  // folder are passed in the environment.
  vytest::RunAlone("P12National.DISABLED_EngineMissingInThisProcess",
                   "env -u OPENSSL_CONF LD_LIBRARY_PATH=" + vytest::ShellQuote(libs) +
                       " VY_TEST_CONTAINER=" + vytest::ShellQuote(file) + " VY_TEST_LIBS=" + vytest::ShellQuote(libs));
}

// The child of the test above.
TEST(P12National, DISABLED_EngineMissingInThisProcess) {
  const char* file = getenv("VY_TEST_CONTAINER");
  const char* libs = getenv("VY_TEST_LIBS");
  // Both values come from the parent test, so running this test by hand without them fails here.
  ASSERT_TRUE(file != nullptr && libs != nullptr);
  // Everything below makes sense only without the engine, so finding one stops the test with its
  // own message.
  ASSERT_EQ(getVelmarEngine(), nullptr) << "the engine was found";
  for (const char* password : {"pw", "wrong"}) {
    TCBaseUserKeysContext ctx;
    // The right password and the wrong one give the same code, because without the digest the MAC
    // cannot tell them apart.
    EXPECT_EQ(ctx.load(file, password), vyrc::kEngineNotLoaded) << password;
    EXPECT_TRUE(ctx.empty());
  }
  const std::string text = vyMessageByCode(vyrc::kEngineNotLoaded);
  EXPECT_NE(text.find("'velmar_engine.so'"), std::string::npos) << text;
  // The folder is the one the parent made, so the text must show the place searched in this
  // process and not a fixed path.
  EXPECT_NE(text.find(std::string(libs) + "/velmar_engine.so"), std::string::npos) << text;
}

}  // namespace
