// PKCS#7 messages exchanged both ways with `openssl pkcs7` and `openssl cms`:
// bundles, signed messages (attached and detached) and enveloped files made
// here are read and verified by openssl, and those it makes are read and
// verified here.
#include "core/pkcs7/pkcs7_message.h"

#include <gtest/gtest.h>
#include <openssl/pem.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/support/key_csp.h"
#include "core/support/openssl_pki.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "tests/support/file_contents.h"
#include "tests/support/oracle.h"

using keytest::writeFile;
using pkitest::kCaExts;

namespace {

// The line feed and the control bytes are deliberate: without the binary flags, S/MIME text
// handling would rewrite line ends and the comparisons with this string would fail.
const std::string kData = "Signed and enveloped content\n\x01\x02 binary tail";

// Gives each test a small PKI of the key kind named by the parameter: root, intermediate and two
// leaf certificates that share one key. Tests reach the certificates by name through cert and sign
// through csp_.
class Pkcs7Exchange : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
    PKITEST_NEED_KEY_KIND(GetParam());
    pki_ = std::make_unique<pkitest::TestPki>(GetParam());
    // The order matters: an issuer has to exist before it can sign, and "signer" must have its key
    // before "sameKey" is issued with it.
    pki_->made("exchange", [this] {
      pki_->root("root", "/CN=P7 Root");
      pki_->issue("inter", "root", "/CN=P7 Intermediate", kCaExts);
      pki_->issue("signer", "inter", "/CN=P7 Signer");
      // The signer's key under another serial number.
      pki_->issue("sameKey", "inter", "/CN=P7 Signer", pkitest::kLeafEnciphermentExts, "", "", "signer");
    });
    std::ofstream(pki_->path("data.bin"), std::ios::binary) << kData;
    for (const char* name : {"root", "inter", "signer", "sameKey"})
      certs_[name] = std::make_unique<TVyX509>(TCString(pki_->pem(name)));
    // Must come before csp_, which is given the raw pointer of this key.
    key_ = std::make_unique<TCPrivateEVPKey>(pkitest::loadKeyFile(pki_->key("signer")), false);
    // The signer's container: its key, its certificate and its chain up to the root.
    csp_ = std::make_unique<KeyCsp>(key_.get(), cert("signer"), std::vector<TVyX509*>{cert("root"), cert("inter")});
  }
  // The map's index operator adds an empty entry for an unknown name, so a misspelt name gives a
  // null pointer, not an error.
  TVyX509* cert(const std::string& name) { return certs_[name].get(); }
  // The intermediate is trusted beside the root: `cms -verify` builds no
  // chain from certificates outside the message.
  std::string verifyWithOpenssl(const std::string& file, const std::string& extra) {
    // PEM blocks can simply be joined, so one file can hold both anchors.
    pki_->ok("cat " + pki_->pem("root") + " " + pki_->pem("inter") + " > " + pki_->path("anchors.pem"));
    // The verified content lands in verified.bin, which a later call overwrites; a test has to
    // compare it before verifying again.
    return pki_->output("openssl cms -verify -inform DER -binary -in " + file + " -CAfile " + pki_->path("anchors.pem") +
                    " " + extra + " -out " + pki_->path("verified.bin"));
  }

  // Members are destroyed in reverse order, so csp_ goes before the key and the certificates whose
  // pointers it was given. Keep it declared last.
  std::unique_ptr<pkitest::TestPki> pki_;
  std::map<std::string, std::unique_ptr<TVyX509>> certs_;
  std::unique_ptr<TCPrivateEVPKey> key_;
  std::unique_ptr<KeyCsp> csp_;
};

// Covers bundles without any signature in both directions, in DER and in PEM.
TEST_P(Pkcs7Exchange, BundlesBothWays) {
  TVyXPkcs7 bundle;
  bundle.addCert(cert("signer"), false);
  bundle.addCert(cert("root"), true);
  EXPECT_EQ(bundle.numCert(), 2);
  ASSERT_TRUE(bundle.write(pki_->path("bundle.p7b").c_str(), false));
  ASSERT_TRUE(bundle.write(pki_->path("bundle.pem").c_str(), true));
  for (const char* form : {"-inform DER -in bundle.p7b", "-in bundle.pem"}) {
    std::string args = form;
    // Six is the length of "bundle": "-in bundle.pem" becomes "-in" with the full path, and the
    // ending stays as written.
    args.replace(args.find("bundle"), 6, pki_->path("bundle"));
    const std::string out = pki_->output("openssl pkcs7 -print_certs -noout " + args);
    EXPECT_NE(out.find("subject=CN = P7 Signer"), std::string::npos) << out;
    EXPECT_NE(out.find("subject=CN = P7 Root"), std::string::npos) << out;
  }

  // The intermediate is named first and the signer second, which is why index 1 below must be the
  // signer.
  pki_->ok("openssl crl2pkcs7 -nocrl -certfile " + pki_->pem("inter") + " -certfile " + pki_->pem("signer") +
           " -outform DER -out " + pki_->path("made.p7b"));
  TVyXPkcs7 read{TCString(pki_->path("made.p7b"))};
  EXPECT_TRUE(read.isTypeOf(NID_pkcs7_signed));
  ASSERT_EQ(read.numCert(), 2);
  // The caller owns the object getCert returns, hence the unique_ptr.
  std::unique_ptr<TVyX509> second(read.getCert(1));
  EXPECT_EQ(second->commonName().str(), "P7 Signer");
  // An index equal to the count, like the negative one below, gives null.
  EXPECT_EQ(read.getCert(2), nullptr);
  EXPECT_EQ(read.getX509(-1, false), nullptr);

  // Every class type of PKCS#7 files is made by the factory and reads the file.
  for (int type : {kVyXClassPkcs7, kVyXClassP7Request, kVyXClassP7Revocation, kVyXClassP7Chain}) {
    std::unique_ptr<TVyX509Base> object(buildVyXBase(type));
    // Checked with dynamic_cast first, and fatally, because the static_cast at the end of the loop
    // relies on it.
    ASSERT_NE(dynamic_cast<TVyXPkcs7*>(object.get()), nullptr) << type;
    EXPECT_EQ(object->getClass(), type);
    EXPECT_TRUE(object->read(pki_->path("bundle.pem").c_str()));
    EXPECT_EQ(static_cast<TVyXPkcs7*>(object.get())->numCert(), 2);
  }
}

TEST_P(Pkcs7Exchange, SignedHereVerifiedByOpenssl) {
  // With the chain, content attached.
  TVyXPkcs7 attached;
  ASSERT_EQ(attached.signData(csp_.get(), kData.data(), static_cast<unsigned>(kData.size()), PKCS7_BINARY), 0u);
  // Three certificates are the signer, the intermediate and the root, all taken from the CSP; the
  // detached case below drops to one because of PKCS7_NOCHAIN.
  EXPECT_EQ(attached.numCert(), 3) << "the signer and its chain";
  ASSERT_TRUE(attached.write(pki_->path("attached.p7s").c_str(), false));
  verifyWithOpenssl(pki_->path("attached.p7s"), "");
  // Compares what openssl extracted with the original bytes, so a signature over altered content
  // cannot pass unnoticed.
  EXPECT_EQ(vytest::FileBytes(pki_->path("verified.bin")), std::vector<unsigned char>(kData.begin(), kData.end()));
  EXPECT_EQ(attached.x509verify(cert("signer")), 0u);

  // Detached, without chain, from a file.
  const TCFlags<unsigned> detached(PKCS7_BINARY | PKCS7_DETACHED | PKCS7_NOCHAIN);
  TVyXPkcs7 fromFile;
  ASSERT_EQ(fromFile.signFile(csp_.get(), pki_->path("data.bin").c_str(), pki_->path("detached.p7s").c_str(),
                              detached),
            0u);
  EXPECT_EQ(fromFile.numCert(), 1);
  // A detached signature leaves no content in the object. getData therefore reports a wrong object
  // type, not a length of zero.
  EXPECT_EQ(fromFile.getOctetString(), nullptr);
  unsigned length = 0;
  EXPECT_EQ(fromFile.getData(nullptr, &length), vyrc::kWrongObjectType);
  // Since the message lacks the content, openssl has to be handed the file that was signed.
  verifyWithOpenssl(pki_->path("detached.p7s"), "-content " + pki_->path("data.bin"));
  // Valid, but nothing here to check it over.
  EXPECT_EQ(fromFile.x509verify(cert("signer")), vyrc::kContainerEmpty);

  // Input and output failures have separate codes: a missing source cannot be opened, while a
  // target in a directory that does not exist is a write error.
  EXPECT_EQ(fromFile.signFile(csp_.get(), pki_->path("absent.bin").c_str(), nullptr, detached),
            vyrc::kFileOpenFailed);
  EXPECT_EQ(fromFile.signFile(csp_.get(), pki_->path("data.bin").c_str(), pki_->path("no/such/dir/x.p7s").c_str(),
                              detached),
            vyrc::kWriteError);
}

// Builds the message in two steps, content first and signature second, where signData does both in
// one call.
TEST_P(Pkcs7Exchange, SignatureAddedWithTheContainersKey) {
  TVyXPkcs7 message;
  EXPECT_EQ(message.signMode().value(), TVyXPkcs7::kDefaultSignMode);
  ASSERT_TRUE(message.setData(kData.data(), static_cast<int>(kData.size())));
  ASSERT_EQ(message.sign(csp_.get()), 0u);
  // A second signature with the same key is refused. The check of signerInfoAt(1) further down
  // shows that the refusal left no extra entry.
  EXPECT_EQ(message.sign(csp_.get()), vyrc::kObjectExists);
  // Without certificates the count is -1, not 0, so loops and comparisons over it must allow for a
  // negative value.
  EXPECT_EQ(message.numCert(), -1) << "no certificates in the default sign mode";
  EXPECT_EQ(message.x509verify(cert("signer")), 0u);
  // Same key, other serial number: no signer info for it.
  EXPECT_EQ(message.x509verify(cert("sameKey")), vyrc::kNoMatchingSignature);
  ASSERT_NE(message.signerInfoAt(0), nullptr);
  EXPECT_EQ(message.signerInfoAt(1), nullptr);

  ASSERT_TRUE(message.write(pki_->path("added.p7s").c_str(), false));
  // The message carries no certificate, so openssl gets the signer's through -certfile.
  verifyWithOpenssl(pki_->path("added.p7s"), "-certfile " + pki_->pem("signer"));
  EXPECT_EQ(vytest::FileBytes(pki_->path("verified.bin")), std::vector<unsigned char>(kData.begin(), kData.end()));

  KeyCsp keyless(nullptr);
  // The missing key is reported even though this message is already signed, so that check comes
  // before the one for an existing signature.
  EXPECT_EQ(message.sign(&keyless), vyrc::kKeyMissing);
  EXPECT_EQ(message.signData(&keyless, "x", 1, PKCS7_BINARY), vyrc::kKeyMissing);
}

TEST_P(Pkcs7Exchange, SignedByOpensslVerifiedHere) {
  // -nodetach keeps the content inside the message and -certfile adds the intermediate, which
  // gives the two certificates expected below.
  pki_->ok("openssl cms -sign -binary -nodetach -outform DER -md sha256 -in " + pki_->path("data.bin") +
           " -signer " + pki_->pem("signer") + " -inkey " + pki_->key("signer") + " -certfile " + pki_->pem("inter") +
           " -out " + pki_->path("cms.p7s"));
  TVyXPkcs7 message{TCString(pki_->path("cms.p7s"))};
  ASSERT_TRUE(message.isTypeOf(NID_pkcs7_signed));
  EXPECT_EQ(message.numCert(), 2);
  // Eight bytes more than the content needs, so the last getData call must lower length from 51 to
  // the real 43 to pass.
  std::vector<unsigned char> content(kData.size() + 8);
  // length is the capacity on the way in and the content's size on the way out. When two bytes are
  // too few, it stays at 2; the needed size comes from a call with a null buffer, as the next one
  // shows.
  unsigned length = 2;
  EXPECT_EQ(message.getData(content.data(), &length), vyrc::kBufferTooSmall);
  EXPECT_EQ(length, 2u);
  length = 0;
  ASSERT_EQ(message.getData(nullptr, &length), 0u);
  EXPECT_EQ(length, kData.size());
  length = static_cast<unsigned>(content.size());
  ASSERT_EQ(message.getData(content.data(), &length), 0u);
  EXPECT_EQ(std::string(content.begin(), content.begin() + length), kData);
  EXPECT_EQ(message.x509verify(cert("signer")), 0u);
  EXPECT_EQ(message.x509verify(cert("sameKey")), vyrc::kNoMatchingSignature);

  // The signer's chain comes with the message and verifies here too.
  TCXCertsChain chain;
  // The message supplies the signer and the intermediate. The root is not in it and is added
  // separately, then also set as the trust anchor before verify runs.
  for (int i = 0; i < message.numCert(); ++i) chain.addCert(message.getCert(i), false);
  chain.addCert(cert("root"), true);
  TVyX509List anchors;
  anchors.addCert(cert("root"), true);
  chain.setTrustAnchors(&anchors);
  EXPECT_EQ(chain.verify(nullptr, nullptr, nullptr), 0u);

  // A changed content no longer verifies.
  ASN1_OCTET_STRING* inner = message.getOctetString();
  ASSERT_NE(inner, nullptr);
  // Guards the access to byte 0 below.
  ASSERT_GT(ASN1_STRING_length(inner), 0);
  // Flips the lowest bit of the first byte in the message itself, turning 'S' into 'R'. The signer
  // entry still matches the certificate, so the result is an invalid signature and not a missing
  // one.
  ASN1_STRING_data(inner)[0] ^= 1;
  EXPECT_EQ(message.x509verify(cert("signer")), vyrc::kSignatureInvalid);
}

TEST_P(Pkcs7Exchange, EnvelopedBothWays) {
  TVyXPkcs7 envelope;
  if (std::string(GetParam()) != "rsa") {
    // PKCS#7 envelopes carry RSA key transport only: no envelope is made.
    envelope.encryptFile(cert("signer"), TCString(pki_->path("data.bin")));
    EXPECT_TRUE(envelope.empty());
    return;
  }
  // encryptFile returns nothing; whether it worked shows in the object's type, or in empty() after
  // a failure.
  envelope.encryptFile(cert("signer"), TCString(pki_->path("data.bin")));
  ASSERT_TRUE(envelope.isTypeOf(NID_pkcs7_enveloped));
  EXPECT_NE(envelope.getOctetString(), nullptr);
  ASSERT_TRUE(envelope.write(pki_->path("env.p7m").c_str(), false));
  pki_->ok("openssl cms -decrypt -binary -inform DER -in " + pki_->path("env.p7m") + " -recip " +
           pki_->pem("signer") + " -inkey " + pki_->key("signer") + " -out " + pki_->path("clear.bin"));
  // The round trip through openssl must restore the file byte for byte, control characters
  // included.
  EXPECT_EQ(vytest::FileBytes(pki_->path("clear.bin")), vytest::FileBytes(pki_->path("data.bin")));

  pki_->ok("openssl cms -encrypt -binary -des3 -outform DER -in " + pki_->path("data.bin") + " -out " +
           pki_->path("made.p7m") + " " + pki_->pem("signer"));
  TVyXPkcs7 made{TCString(pki_->path("made.p7m"))};
  ASSERT_TRUE(made.isTypeOf(NID_pkcs7_enveloped));
  ASSERT_TRUE(made.write(pki_->path("back.p7m").c_str(), false));
  // Reading and writing without decryption must reproduce openssl's encoding exactly, so nothing
  // may be dropped or reordered on the way.
  EXPECT_EQ(vytest::FileBytes(pki_->path("back.p7m")), vytest::FileBytes(pki_->path("made.p7m")));

  // The object still holds the good envelope from above. A source that cannot be read must clear
  // it, or a caller could take the old message for the new one.
  envelope.encryptFile(cert("signer"), TCString(pki_->path("absent.bin")));
  EXPECT_TRUE(envelope.empty());
}

// Runs every test of the fixture once for each key kind; the string reaches TestPki through
// GetParam.
INSTANTIATE_TEST_SUITE_P(KeyKinds, Pkcs7Exchange, ::testing::Values("rsa", "ec", pkitest::kDstuKind));

// Needs neither keys nor the openssl program: it checks the state of new objects, the content
// types and the DER round trip in memory.
TEST(Pkcs7Message, ContentForms) {
  TVyXPkcs7 empty;
  EXPECT_EQ(empty.getClass(), kVyXClassPkcs7);
  // A new object is already of the signed type, but has no certificates and no content.
  EXPECT_TRUE(empty.isTypeOf(NID_pkcs7_signed));
  EXPECT_EQ(empty.numCert(), -1);
  EXPECT_EQ(empty.getOctetString(), nullptr);
  EXPECT_FALSE(TVyXPkcs7::isOther(empty.get(false)));

  TVyXPkcs7 data("abc", 3);
  EXPECT_TRUE(data.isTypeOf(NID_pkcs7_data));
  unsigned length = 0;
  ASSERT_EQ(data.getData(nullptr, &length), 0u);
  EXPECT_EQ(length, 3u);
  EXPECT_EQ(data.getCertStack(), nullptr);
  EXPECT_FALSE(data.setData("x", 1)) << "only signed data takes a content";

  // Taking over a buffer of the crypto library.
  void* owned = OPENSSL_memdup("taken", 5);
  // The buffer comes from the library's allocator because the object takes it over and the test
  // does not free it. The call also changes the object's type from signed to plain data.
  ASSERT_TRUE(empty.setPlainData(owned, 5, true));
  EXPECT_TRUE(empty.isTypeOf(NID_pkcs7_data));
  ASSERT_EQ(empty.getData(nullptr, &length), 0u);
  EXPECT_EQ(length, 5u);

  // Written and read back as DER.
  unsigned size = 0;
  // With a null target i2d allocates the buffer itself and stores its length in size; the caller
  // must release it.
  void* der = data.i2d(size, nullptr);
  ASSERT_NE(der, nullptr);
  TVyXPkcs7 back;
  EXPECT_NE(back.d2i(static_cast<unsigned char*>(der), static_cast<int>(size)), nullptr);
  // Released before the type is checked, so the parsed object has to stand without its input
  // buffer.
  CRYPTO_free(der, __FILE__, __LINE__);
  EXPECT_TRUE(back.isTypeOf(NID_pkcs7_data));
  const unsigned char garbage[] = {0x30, 0x02, 0x05, 0x00};
  EXPECT_EQ(back.d2i(garbage, sizeof garbage), nullptr);
  // The object held a valid message until the failed parse. Type 0 shows that a failure drops the
  // old content and leaves no type behind, so getData fails as well.
  EXPECT_EQ(back.getType(), 0);
  EXPECT_EQ(back.getData(nullptr, &length), vyrc::kWrongObjectType);
}

}  // namespace
