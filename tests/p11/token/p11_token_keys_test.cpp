// Token keys and signing through the crypto library's EVP calls: key pairs
// made by pkcs11-tool and by the token layer sign on SoftHSM2, and what they
// sign is verified by OpenSSL with the public key pkcs11-tool exports, or by
// `openssl req -verify`. The keys hold no private value, so a signature that
// verifies was made on the token.
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/records/record_base.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "tests/p11/support/token_fixture.h"

namespace {

using TokenKeys = vytest::SoftHsmToken;

// Signing and verifying both pass sizeof kMessage, so the terminating null is part of the signed
// data: 19 characters plus the null make 20 bytes. A switch to strlen on one side alone would make
// each check fail.
const char kMessage[] = "signed on the token";

// The id is hex text because pkcs11-tool takes it in that form. LoadToolKey parses the same text
// into one byte, so it must stay within two hex digits.
struct KeyCase {
  const char* toolType;
  const char* id;  // hex
  int nid;
};
// Tests pick entries by index: the padding test needs RSA at 0, and the two-thread test pairs
// entry 0 with thread 0 and entry 1 with thread 1. The ids must differ because both pairs can be
// on one token at the same time.
const KeyCase kToolKeys[] = {{"rsa:2048", "11", EVP_PKEY_RSA}, {"EC:prime256v1", "12", EVP_PKEY_EC}};

// The signature over kMessage with SHA-256, empty when signing fails.
std::vector<uint8_t> SignMessage(EVP_PKEY* key) {
  std::vector<uint8_t> signature;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  // The first EVP_DigestSign call has a null buffer and only reports an upper bound for the
  // length. A failure in either step leaves the vector empty, which is how callers recognise a
  // refused signature.
  if (EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key) == 1 &&
      EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const uint8_t*>(kMessage), sizeof kMessage) == 1) {
    signature.resize(length);
    // The length goes in as the buffer size and comes back as the bytes written. RSA 2048 gives
    // 256 both times, but a DER-encoded P-256 signature may need 72 bytes and come out as 70 or
    // 71, so the vector is cut to the real size afterwards.
    if (EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const uint8_t*>(kMessage),
                       sizeof kMessage) == 1)
      signature.resize(length);
    else
      signature.clear();
  }
  EVP_MD_CTX_free(ctx);
  return signature;
}

// An empty signature counts as not verified before OpenSSL is called, so the result of a failed
// SignMessage can be passed straight in.
bool Verifies(EVP_PKEY* publicKey, const std::vector<uint8_t>& signature) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  const bool ok = !signature.empty() && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, publicKey) == 1 &&
                  EVP_DigestVerify(ctx, signature.data(), signature.size(), reinterpret_cast<const uint8_t*>(kMessage),
                                   sizeof kMessage) == 1;
  EVP_MD_CTX_free(ctx);
  return ok;
}

// Works for RSA and EC keys only: whatever is not RSA is read as EC. The values looked at are
// borrowed from the key, so nothing is freed here.
bool HasPrivateValue(EVP_PKEY* key) {
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA) {
    const BIGNUM* d = nullptr;
    RSA_get0_key(EVP_PKEY_get0_RSA(key), nullptr, nullptr, &d);
    return d != nullptr;
  }
  return EC_KEY_get0_private_key(EVP_PKEY_get0_EC_KEY(key)) != nullptr;
}

// Gives two independent views of one pair. LoadToolKey has pkcs11-tool make it and loads the
// private half through token_, while ToolPublicKey fetches the public half without the token
// layer. Both go by the same hex id, so a signature from the first can be checked with the second.
class TokenKeysWithTool : public TokenKeys {
 protected:
  // The public key of the pair as pkcs11-tool exports it (SubjectPublicKeyInfo).
  EVP_PKEY* ToolPublicKey(const std::string& idHex) {
    // The token label and the key id are both in the file name, so exports of two keys within one
    // test do not overwrite each other.
    const std::string path = vytest::ProcessTempDir() + label_ + "-" + idHex + ".pub";
    int status = -1;
    Tool("--read-object --type pubkey --id " + idHex + " -o " + path, &status);
    // Null stands for a failed tool run, a file that cannot be opened or contents that do not
    // parse. Otherwise the caller owns the key and frees it with EVP_PKEY_free.
    if (status != 0) return nullptr;
    FILE* f = fopen(path.c_str(), "rb");
    if (f == nullptr) return nullptr;
    EVP_PKEY* key = d2i_PUBKEY_fp(f, nullptr);
    fclose(f);
    return key;
  }

  // Each call makes a new pair, so calling it twice for one case on the same token would leave two
  // pairs under one CKA_ID and an ambiguous lookup. The checks are EXPECT because ASSERT cannot be
  // used in a function that returns a value; callers test the pointer themselves.
  std::unique_ptr<TCPrivateEVPKey> LoadToolKey(const KeyCase& c) {
    int status = -1;
    Tool(std::string("--keypairgen --key-type ") + c.toolType + " --id " + c.id + " --label tool --usage-sign", &status);
    EXPECT_EQ(status, 0);
    // The text is read as base 16: "12" becomes 0x12, which is 18 in decimal, and that single byte
    // is the CKA_ID searched for.
    const uint8_t id = static_cast<uint8_t>(std::stoi(c.id, nullptr, 16));
    TCP11BinAttr idAttr(CKA_ID, &id, 1);
    const CK_OBJECT_HANDLE object = token_.findPrivateKey(idAttr);
    EXPECT_NE(object, 0u);
    int result = -1;
    std::unique_ptr<TCPrivateEVPKey> key(token_.loadPrivateKey(object, result));
    // Codes from 0xC0000000 up count as failures, and lower ones pass even when they are not zero.
    // The initial -1 casts to 0xFFFFFFFF, so a result that was never set fails the check too.
    EXPECT_LT(static_cast<uint32_t>(result), 0xC0000000u);
    return key;
  }
};

TEST_F(TokenKeysWithTool, ToolKeysLoadAndSignOnTheToken) {
  for (const KeyCase& c : kToolKeys) {
    SCOPED_TRACE(c.toolType);
    const auto key = LoadToolKey(c);
    ASSERT_TRUE(key && key->get());
    EXPECT_EQ(EVP_PKEY_base_id(key->get()), c.nid);
    EXPECT_FALSE(HasPrivateValue(key->get()));
    EXPECT_TRUE(key->checkFlags(kRecordVolatile));
    EXPECT_TRUE(key->checkFlags(4));  // signature key: no derive
    EVP_PKEY* oracleKey = ToolPublicKey(c.id);
    ASSERT_NE(oracleKey, nullptr);
    // The check uses the public key exported by pkcs11-tool and not the loaded key, so a wrong
    // public half in the loaded key could not hide a wrong signature.
    EXPECT_TRUE(Verifies(oracleKey, SignMessage(key->get())));
    EVP_PKEY_free(oracleKey);
  }
}

// A handle the module no longer knows is found again by CKA_ID, and the key keeps the new one.
TEST_F(TokenKeysWithTool, RenumberedHandlesAndAReopenedSession) {
  for (const KeyCase& c : kToolKeys) {
    SCOPED_TRACE(c.toolType);
    const auto key = LoadToolKey(c);
    ASSERT_TRUE(key && key->get());
    EVP_PKEY* oracleKey = ToolPublicKey(c.id);
    ASSERT_NE(oracleKey, nullptr);
    TCP11PriveKey reference;
    ASSERT_TRUE(EVP_getP11Key(key->get(), reference));
    const CK_OBJECT_HANDLE real = reference.handle;
    // The shifted handle is meant to name no object, so the next signature can succeed only if the
    // key is looked up again.
    reference.handle = real + 0x7777;
    ASSERT_TRUE(EVP_setP11Key(key->get(), reference));
    EXPECT_TRUE(Verifies(oracleKey, SignMessage(key->get())));
    // The reference is read back from the key, since the local copy still holds the shifted
    // handle. Equality with the first handle shows that the repair was stored in the key and not
    // just used for one signature.
    ASSERT_TRUE(EVP_getP11Key(key->get(), reference));
    EXPECT_EQ(reference.handle, real);

    // The session goes; the next signature reopens it with the kept PIN.
    token_.close();
    // Without this check the signature below could run on a session that was still open and would
    // prove nothing about reopening.
    ASSERT_FALSE(token_.isOpened());
    EXPECT_TRUE(Verifies(oracleKey, SignMessage(key->get())));
    EXPECT_TRUE(token_.isOpened());
    EVP_PKEY_free(oracleKey);
  }
}

// A key whose token is gone signs nothing.
TEST_F(TokenKeysWithTool, KeysOfADestroyedTokenFail) {
  // A token object of its own is used, so that it can be destroyed in mid-test while the fixture's
  // token_ stays as it is.
  auto other = std::make_unique<TCP11Token>();
  ASSERT_EQ(OpenToken(*other), 0u);
  int status = -1;
  Tool("--keypairgen --key-type rsa:1024 --id 21 --label gone", &status);
  ASSERT_EQ(status, 0);
  const uint8_t id = 0x21;
  TCP11BinAttr idAttr(CKA_ID, &id, 1);
  int result = -1;
  std::unique_ptr<TCPrivateEVPKey> key(other->loadPrivateKey(other->findPrivateKey(idAttr), result));
  ASSERT_TRUE(key);
  // This signature is the control: the key works while its token exists, so the empty result after
  // the reset comes from the token's destruction.
  EXPECT_FALSE(SignMessage(key->get()).empty());
  other.reset();
  EXPECT_TRUE(SignMessage(key->get()).empty());
}

TEST_F(TokenKeysWithTool, TwoThreadsSignOnOneToken) {
  // Multi-thread mode gives the token its lock and has to be on before the threads start, because
  // both sign through the same token_.
  token_.ebableMTMode(true);
  std::vector<std::unique_ptr<TCPrivateEVPKey>> keys;
  for (const KeyCase& c : kToolKeys) keys.push_back(LoadToolKey(c));
  ASSERT_TRUE(keys[0] && keys[1]);
  EVP_PKEY* oracle[2] = {ToolPublicKey(kToolKeys[0].id), ToolPublicKey(kToolKeys[1].id)};
  ASSERT_TRUE(oracle[0] && oracle[1]);
  std::atomic<int> good{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      // The index t is captured by value because the loop goes on changing it while the first
      // thread may already run. Each thread keeps to its own key and oracle; only the token and
      // the atomic counter are shared.
      for (int i = 0; i < 10; ++i) good += Verifies(oracle[t], SignMessage(keys[t]->get())) ? 1 : 0;
    });
  for (auto& thread : threads) thread.join();
  // Two threads with ten signatures each give 20. The count is read after both joins, so no
  // signature is still under way.
  EXPECT_EQ(good.load(), 20);
  EVP_PKEY_free(oracle[0]);
  EVP_PKEY_free(oracle[1]);
}

// A token lock that cannot be had fails the signature (never a signature of no bytes).
TEST_F(TokenKeysWithTool, LockTimeOutFailsTheSignature) {
  token_.ebableMTMode(true);
  std::vector<std::unique_ptr<TCPrivateEVPKey>> keys;
  for (const KeyCase& c : kToolKeys) keys.push_back(LoadToolKey(c));
  ASSERT_TRUE(keys[0] && keys[1]);
  // With a wait of 0 a signature gives up on a busy lock at once. The keys are loaded before this,
  // while the lock is free, and the previous wait is kept so that it can be restored for later
  // tests.
  const long previousWait = setP11LockWait(0);
  std::atomic<bool> held{false}, done{false};
  // The lock is held by a second thread until done is set. The main thread spins on held first, so
  // no signature is tried before the lock is really taken.
  std::thread holder([&] {
    token_.lock();
    held = true;
    while (!done) std::this_thread::yield();
    token_.unlock();
  });
  while (!held) std::this_thread::yield();
  for (const auto& key : keys) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    // 1024 bytes is far more than the 256 of an RSA 2048 signature or the 72 of a P-256 one, so a
    // failure cannot be blamed on a short buffer.
    std::vector<uint8_t> signature(1024);
    size_t length = signature.size();
    // The calls are made directly and not through SignMessage, which returns an empty vector for a
    // failed init as well. Here the init must succeed, so the failure is pinned to the signing
    // call.
    ASSERT_EQ(EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key->get()), 1);
    EXPECT_NE(EVP_DigestSign(ctx, signature.data(), &length, reinterpret_cast<const uint8_t*>(kMessage),
                             sizeof kMessage),
              1);
    EVP_MD_CTX_free(ctx);
  }
  // The order matters: the holder is released and joined, then the normal wait comes back, and
  // only then is a signature tried that must succeed. It shows that a time-out does no lasting
  // damage to the key.
  done = true;
  holder.join();
  setP11LockWait(previousWait);
  EXPECT_FALSE(SignMessage(keys[0]->get()).empty());
}

// Only PKCS#1 v1.5 signing reaches the token; public-key operations stay local.
TEST_F(TokenKeysWithTool, RsaPaddingOtherThanPkcs1Fails) {
  const auto key = LoadToolKey(kToolKeys[0]);
  ASSERT_TRUE(key);
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key->get(), nullptr);
  ASSERT_EQ(EVP_PKEY_sign_init(ctx), 1);
  ASSERT_EQ(EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_NO_PADDING), 1);
  // The block is as long as the modulus, 2048 / 8 = 256 bytes, and starts with 0x01, so as a
  // number it is below the modulus. Raw RSA would accept it, which leaves the padding mode as the
  // reason for the refusal.
  std::vector<uint8_t> block(256, 1), out(256);
  size_t length = out.size();
  EXPECT_NE(EVP_PKEY_sign(ctx, out.data(), &length, block.data(), block.size()), 1);
  EVP_PKEY_CTX_free(ctx);
  // The token key itself serves as the public key here, so the verification runs on a key without
  // a private value.
  EXPECT_TRUE(Verifies(key->get(), SignMessage(key->get())));
}

struct GenCase {
  const char* name;
  bool rsa;
  const char* labelPrefix;
};

// Each case goes through the whole life of a pair: generation, a look at the objects with
// pkcs11-tool, a signed certificate request checked by the openssl command, and deletion.
TEST_F(TokenKeys, GeneratedPairsSignRequestsThatOpensslVerifies) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  const GenCase cases[] = {{"RSA 2048", true, "VLMR"}, {"EC P-256", false, "VLME"}};
  for (const GenCase& c : cases) {
    SCOPED_TRACE(c.name);
    TVyX509GenParams params;
    if (c.rsa)
      params.setRSA_bits(2048);
    else
      params.setECDSANamedCurve(NID_X9_62_prime256v1);
    TCPrivateEVPKey key;
    ASSERT_LT(token_.generateKeys(&params, &key, false), 0xC0000000u);
    ASSERT_NE(key.get(), nullptr);
    EXPECT_FALSE(HasPrivateValue(key.get()));
    EXPECT_TRUE(key.checkFlags(kRecordVolatile));

    // Exactly one pair, one label and one CKA_ID, the private half never extractable.
    const auto objects = ToolObjects();
    // The exact count relies on a token that is empty at the start of each case. If the deletion
    // at the end of the loop were dropped, the second case would find 4 objects.
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].label, objects[1].label);
    EXPECT_EQ(objects[0].label.rfind(c.labelPrefix, 0), 0u) << objects[0].label;
    EXPECT_EQ(objects[0].id, objects[1].id);
    EXPECT_EQ(objects[0].id.size(), 40u);  // SHA-1 of the public key
    for (const auto& o : objects) {
      if (o.kind != "Private Key") continue;
      EXPECT_NE(o.access.find("never extractable"), std::string::npos) << o.access;
    }

    X509_REQ* request = X509_REQ_new();
    X509_NAME* name = X509_REQ_get_subject_name(request);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Token owner"), -1,
                               -1, 0);
    X509_REQ_set_pubkey(request, key.get());
    // X509_REQ_sign returns the signature's length and 0 on failure, hence the comparison with 0
    // and not with 1. The public key must be set first because it is part of the signed data.
    ASSERT_GT(X509_REQ_sign(request, key.get(), EVP_sha256()), 0);
    const std::string path = vytest::ProcessTempDir() + label_ + (c.rsa ? "-rsa.req" : "-ec.req");
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    PEM_write_X509_REQ(f, request);
    // Closing the file flushes it, which has to happen before another process reads it.
    fclose(f);
    X509_REQ_free(request);
    int status = -1;
    // The error stream is merged into the output so that the verdict is found on whichever stream
    // openssl prints it.
    const std::string out = vytest::RunCommand("openssl req -noout -verify -in " + path + " 2>&1", &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("verify OK"), std::string::npos) << out;

    // The pair goes again before the next case.
    bool privateReached = false;
    ASN1_OCTET_STRING* id = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(id, key.keyID().buffPtr(), key.keyID().getSize());
    EXPECT_EQ(token_.deleteKeyPair(id, privateReached), 0u);
    ASN1_OCTET_STRING_free(id);
  }
}

TEST_F(TokenKeys, ContainerKeysAreStoredSensitiveAndSignThere) {
  const struct {
    const char* name;
    EVP_PKEY* (*make)();
  } cases[] = {{"RSA", [] { return EVP_RSA_gen(2048); }}, {"EC", [] { return EVP_EC_gen("P-256"); }}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The container's key is an ordinary software key. After storePrivateKey it supplies the
    // CKA_ID for the lookup and the public half that checks the token's signature.
    TCPrivateEVPKey key(c.make(), false);
    ASSERT_EQ(token_.storePrivateKey(&key), 0u);
    EXPECT_TRUE(key.checkFlags(kRecordVolatile));
    const auto objects = ToolObjects();
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0].id, objects[1].id);
    EXPECT_EQ(objects[0].label, objects[1].label);
    EXPECT_EQ(objects[0].label.rfind("VLM", 0), 0u);
    // Written, not made on the token: sensitive and not extractable.
    for (const auto& o : objects) {
      if (o.kind != "Private Key") continue;
      // The access text must begin with "sensitive", so one beginning with "always sensitive"
      // would fail. The comma in the next search matters too: ", extractable" does not match
      // inside ", never extractable".
      EXPECT_EQ(o.access.rfind("sensitive", 0), 0u) << o.access;
      EXPECT_EQ(o.access.find(", extractable"), std::string::npos) << o.access;
    }
    // Loaded back from the token, the key signs there; the container's key verifies.
    TCP11BinAttr id(CKA_ID, key.keyID().buffPtr(), static_cast<CK_ULONG>(key.keyID().getSize()));
    int result = -1;
    std::unique_ptr<TCPrivateEVPKey> loaded(token_.loadPrivateKey(token_.findPrivateKey(id), result));
    ASSERT_TRUE(loaded) << std::hex << result;
    EXPECT_FALSE(HasPrivateValue(loaded->get()));
    // Signing uses the key loaded from the token and verifying uses the container's key, so
    // success shows that the stored private value belongs to the container's public key.
    EXPECT_TRUE(Verifies(key.get(), SignMessage(loaded->get())));
    bool privateReached = false;
    ASN1_OCTET_STRING* idString = ASN1_OCTET_STRING_new();
    ASN1_OCTET_STRING_set(idString, key.keyID().buffPtr(), key.keyID().getSize());
    EXPECT_EQ(token_.deleteKeyPair(idString, privateReached), 0u);
    ASN1_OCTET_STRING_free(idString);
  }
}

// A failed C_GenerateKeyPair logs with the PKCS#11 name and leaves nothing behind.
TEST_F(TokenKeys, UnknownCurveAndUnsupportedTypes) {
  TVyX509GenParams params;
  params.setECDSANamedCurve(NID_sha256);  // an object, but no curve
  TCPrivateEVPKey key;
  EXPECT_EQ(token_.generateKeys(&params, &key, false), 0xC080004Bu);
  params.setNamedCurve(NID_dsa, 0);
  EXPECT_EQ(token_.generateKeys(&params, &key, false), 0xC0800017u);
  // The key is an empty EVP_PKEY with no type set. Storing it ends with the same code as
  // generating the unsupported type above.
  TCPrivateEVPKey dsa(EVP_PKEY_new(), false);
  EXPECT_EQ(token_.storePrivateKey(&dsa), 0xC0800017u);
  // The token is still empty after all three refusals, so none of them left half a pair.
  EXPECT_TRUE(ToolObjects().empty());
}

}  // namespace
