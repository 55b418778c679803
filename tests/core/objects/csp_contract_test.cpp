// Signing through the CSP contract, checked by `openssl pkeyutl`.
#include <gtest/gtest.h>
#include <openssl/objects.h>
#include <openssl/pem.h>

#include "core/common/result_codes.h"
#include "core/ext/ext_fixture.h"
#include "core/keys/gen_params.h"
#include "core/oid/national_objects.h"
#include "core/records/base_key.h"
#include "core/support/key_csp.h"
#include "tests/support/oracle.h"

// Signs one hash with a generated RSA key and one with a P-256 key through KeyCsp, then has both
// KeyCsp and the openssl command verify the result. The calls must keep their order: initSign,
// hashUpdate, hashFinal, then signHash on the finished hash. A changed signature and a missing key
// must each give their own result code.
TEST(CspContract, HashSignedThroughTheCspVerifiesWithOpenSsl) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  vyBindNationalObjects();
  exttest::TempDir dir;
  for (bool rsa : {true, false}) {
    SCOPED_TRACE(rsa ? "rsa" : "ec");
    TVyX509GenParams params;
    if (rsa)
      params.setRSA_bits(2048);
    else
      params.setECDSANamedCurve(NID_X9_62_prime256v1);
    TCPrivateEVPKey key;
    ASSERT_TRUE(key.generate(&params));
    KeyCsp csp(&key);
    ASSERT_EQ(csp.initSign(nullptr, true), 0u);
    ASSERT_EQ(csp.hashUpdate("payload", 7), 0u);
    unsigned char hash[64];
    // In: the room in the buffer. Out: the length of the hash, which the calls below rely on.
    unsigned len = sizeof hash;
    ASSERT_EQ(csp.hashFinal(hash, len), 0u);
    TCSBaseKey signature;
    ASSERT_EQ(csp.signHash(hash, len, signature), 0u);
    ASSERT_GT(signature.getSize(), 0);
    EXPECT_EQ(csp.verifyHash(hash, len, signature), 0u);

    // The oracle: the public key, the hash and the signature as files.
    X509_PUBKEY* pub = key.getPubKey();
    FILE* f = fopen((dir / "pub.pem").c_str(), "w");
    PEM_write_X509_PUBKEY(f, pub);
    fclose(f);
    // The caller owns what getPubKey returns.
    X509_PUBKEY_free(pub);
    keytest::writeFile(dir / "hash", std::vector<unsigned char>(hash, hash + len));
    keytest::writeFile(dir / "sig",
                       std::vector<unsigned char>(signature.buffPtr(), signature.buffPtr() + signature.getSize()));
    // pkeyutl takes the input as a ready hash, so it has to be told the digest.
    const std::string out = keytest::run("openssl pkeyutl -verify -pubin -inkey " + dir / "pub.pem" +
                                         " -pkeyopt digest:sha256 -in " + dir / "hash" + " -sigfile " + dir / "sig");
    EXPECT_NE(out.find("Signature Verified Successfully"), std::string::npos) << out;

    // One bit flips in the middle byte. In a 70-byte DER signature index 35 is the last byte of r,
    // so the structure still parses and only the check fails.
    signature.buffPtr()[signature.getSize() / 2] ^= 0x40;
    EXPECT_EQ(csp.verifyHash(hash, len, signature), vyrc::kSignatureInvalid);
  }
  KeyCsp none(nullptr);
  EXPECT_EQ(none.initSign(nullptr, true), vyrc::kKeyMissing);
}
