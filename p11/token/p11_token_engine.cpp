/*
 * Makes OpenSSL sign with keys whose private half stays on a token. The ENGINE and its methods are
 * built once per process, and a key is bound to them by initPrivateKey or by being created on
 * them. When OpenSSL then calls a sign callback, the callback reads the token reference from the
 * key, locks the token it names, has the token compute the signature and encodes the answer as
 * OpenSSL expects. If the private object's handle changed during the call, the new reference is
 * written back into the key.
 */
#include "p11/token/p11_token_engine.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <mutex>
#include <vector>

#include "core/oid/national_objects.h"
#include "core/velmar_engine/ossl_binding.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/token/p11_token.h"
#include "rtl/log.h"

namespace {

constexpr int kTokenEngineFailure = static_cast<int>(vyrc::kCryptoInitFailed);
// Room the token gets for an ECDSA and a DSTU 4145 signature.
constexpr unsigned kEcSignatureRoom = 512;
constexpr unsigned kDstuSignatureRoom = 1024;

struct TokenEngineParts {
  RSA_METHOD* rsa = nullptr;
  EVP_PKEY_METHOD* ec = nullptr;
  EVP_PKEY_METHOD* dstu = nullptr;
  // Stays null when the ENGINE could not be completed; callers take that as the sign of failure.
  ENGINE* engine = nullptr;
  // OpenSSL receives a pointer to this array, not a copy, so it has to live as long as the ENGINE.
  int nids[2] = {};
};

TokenEngineParts& tokenEngineParts() {
  static TokenEngineParts parts;
  return parts;
}

// The token named by the reference, locked for one signature; unlocked when it goes.
class TokenSignScope {
 public:
  // The token is found by number, so a reference to a token that is gone gives null instead of a
  // stale pointer. The initialisers depend on token_ being declared before locked_.
  explicit TokenSignScope(const TCP11PriveKey& reference)
      : token_(TCP11Token::byId(reference.tokenId)), locked_(token_ != nullptr && token_->lock()) {}
  ~TokenSignScope() {
    if (locked_) token_->unlock();
  }
  TokenSignScope(const TokenSignScope&) = delete;
  TokenSignScope& operator=(const TokenSignScope&) = delete;
  TCP11Token* token() const { return locked_ ? token_ : nullptr; }

 private:
  TCP11Token* token_;
  bool locked_;
};

int rsa_encrypt(int length, const unsigned char* from, unsigned char* to, RSA* rsa, int padding) {
  // The try block keeps C++ exceptions from passing through the C code of OpenSSL that called this
  // function.
  try {
    csOutDbgText(DBG_MASK_PKCS11, "begin rsa_encrypt");
    // References of generated RSA keys carry CKM_RSA_PKCS, under which the token does the PKCS #1
    // v1.5 padding itself, so a request for another padding is refused.
    if (padding != RSA_PKCS1_PADDING) return -1;
    TCP11PriveKey reference;
    if (!RSA_getP11Key(rsa, reference)) {
      csOutDbgText(DBG_MASK_PKCS11, "rsa_encrypt. BN_getP11Key() return false!");
      return -1;
    }
    // Goes in as the room in the output buffer and comes back as the signature length: 256 for a
    // 2048-bit key.
    unsigned produced = static_cast<unsigned>(RSA_size(rsa));
    const TokenSignScope scope(reference);
    // A lock time-out fails the signature (-1); 0 would read as a signature of no bytes.
    if (scope.token() == nullptr) {
      csOutDbgText(DBG_MASK_PKCS11, "rsa_encrypt tknKey.token->lock() = false!");
      return -1;
    }
    const CK_OBJECT_HANDLE before = reference.handle;
    const uint32_t rc = scope.token()->encrypt(&reference, length, from, to, produced);
    csOutDbgText(DBG_MASK_PKCS11, "rsa_encrypt. tknKey.token->encrypt() return %X!", rc);
    // The call may change the handle in the local reference. Without this write-back the key would
    // go on naming the old object.
    if (reference.handle != before && reference.handle != 0) {
      if (RSA_setP11Key(rsa, reference))
        csOutDbgText(DBG_MASK_PKCS11, "Set new key, size=%d, handle=%d", static_cast<int>(sizeof reference),
                     static_cast<int>(reference.handle));
      else
        csOutDbgText(DBG_MASK_PKCS11, "rsa_encrypt. Set new key BN_bin2bn() error!");
    }
    return rc == 0 ? static_cast<int>(produced) : -1;
  } catch (...) {
    return -1;
  }
}

// Stores a reference whose handle a reopened session changed back into the key.
void keepNewHandle(EVP_PKEY* key, const TCP11PriveKey& reference, CK_OBJECT_HANDLE before, const char* failure) {
  if (reference.handle != before && reference.handle != 0 && !EVP_setP11Key(key, reference))
    csOutDbgText(DBG_MASK_PKCS11, "%s", failure);
}

// Size queries are answered from the key, so each signature costs one C_Sign.
bool answerSizeQuery(EVP_PKEY* key, unsigned char* signature, size_t* length) {
  if (signature != nullptr) return false;
  *length = static_cast<size_t>(EVP_PKEY_get_size(key));
  return true;
}

int eng_pmeth_sign_ec(EVP_PKEY_CTX* ctx, unsigned char* signature, size_t* length, const unsigned char* data,
                      size_t dataLength) {
  try {
    csOutDbgText(DBG_MASK_PKCS11, "begin eng_pmeth_sign_ec");
    EVP_PKEY* key = EVP_PKEY_CTX_get0_pkey(ctx);
    if (answerSizeQuery(key, signature, length)) return 1;
    TCP11PriveKey reference;
    if (!EVP_getP11Key(key, reference)) {
      csOutDbgText(DBG_MASK_PKCS11, "eng_pmeth_sign_ec. EVP_getP11Key() return false!");
      return -1;
    }
    // The lock is held to the end of the function, so the handle written back into the key cannot
    // race with another signature on this token.
    const TokenSignScope scope(reference);
    if (scope.token() == nullptr) {
      csOutDbgText(DBG_MASK_PKCS11, "eng_pmeth_sign_ec tknKey.token->lock() = false!");
      return 0;
    }
    unsigned char answer[kEcSignatureRoom];
    unsigned produced = sizeof answer;
    const CK_OBJECT_HANDLE before = reference.handle;
    const uint32_t rc = scope.token()->encrypt(&reference, static_cast<int>(dataLength), data, answer, produced);
    if (rc != 0) {
      csOutDbgText(DBG_MASK_PKCS11, "eng_pmeth_sign_ec. tknKey.token->encrypt return %X!", rc);
      return static_cast<int>(rc);
    }
    keepNewHandle(key, reference, before, "eng_pmeth_sign_ec. EVP_setP11Key() error!");
    int result = 0;
    // The token answers with r and s as two halves of equal length, while OpenSSL expects a DER
    // sequence of two integers. For P-256 the answer is 64 bytes, 32 for each number; an odd or
    // empty answer is refused.
    if (produced % 2 == 0 && produced > 0) {
      const unsigned half = produced / 2;
      ECDSA_SIG* pair = ECDSA_SIG_new();
      BIGNUM* r = BN_bin2bn(answer, static_cast<int>(half), nullptr);
      BIGNUM* s = BN_bin2bn(answer + half, static_cast<int>(half), nullptr);
      if (pair != nullptr && r != nullptr && s != nullptr && ECDSA_SIG_set0(pair, r, s) == 1) {
        // The pair owns both numbers once ECDSA_SIG_set0 succeeds; clearing the pointers keeps the
        // frees below from releasing them twice.
        r = s = nullptr;
        // The first call only measures. DER integers vary in length, so 64 answer bytes can need
        // up to 72, and the size must fit the caller's buffer before the second call writes. That
        // call moves its pointer, hence the copy in out.
        const int needed = i2d_ECDSA_SIG(pair, nullptr);
        unsigned char* out = signature;
        if (needed > 0 && static_cast<size_t>(needed) <= *length && i2d_ECDSA_SIG(pair, &out) == needed) {
          *length = static_cast<size_t>(needed);
          result = 1;
        }
      }
      BN_free(r);
      BN_free(s);
      ECDSA_SIG_free(pair);
    }
    csOutDbgText(DBG_MASK_PKCS11, "eng_pmeth_sign_ec return %X", static_cast<unsigned>(result));
    return result;
  } catch (...) {
    return 0;
  }
}

int eng_pmeth_sign_dstu4145(EVP_PKEY_CTX* ctx, unsigned char* signature, size_t* length, const unsigned char* data,
                            size_t dataLength) {
  try {
    csOutDbgText(DBG_MASK_PKCS11, "begin eng_pmeth_sign_dstu4145");
    EVP_PKEY* key = EVP_PKEY_CTX_get0_pkey(ctx);
    if (answerSizeQuery(key, signature, length)) return 1;
    TCP11PriveKey reference;
    if (!EVP_getP11Key(key, reference)) {
      csOutDbgText(DBG_MASK_PKCS11, " eng_pmeth_sign_dstu4145 EVP_getP11Key() return false!");
      return -1;
    }
    unsigned char answer[kDstuSignatureRoom] = {};
    unsigned produced = sizeof answer;
    {
      // The inner block releases the token before the encoding, which works on the local answer
      // alone.
      const TokenSignScope scope(reference);
      if (scope.token() == nullptr) {
        csOutDbgText(DBG_MASK_PKCS11, "eng_pmeth_sign_dstu4145 tknKey.token->lock() = false!");
        return 0;
      }
      const CK_OBJECT_HANDLE before = reference.handle;
      const uint32_t rc = scope.token()->signHesh(&reference, data, static_cast<unsigned>(dataLength), answer, produced);
      if (rc != 0) {
        csOutDbgText(DBG_MASK_PKCS11, "eng_pmeth_sign_dstu4145 tknKey.token->signHesh =%X!", rc);
        return 0;
      }
      keepNewHandle(key, reference, before, "eng_pmeth_sign_dstu4145. EVP_setP11Key() error!");
    }
    // The token's signature bytes travel as the content of a DER OCTET STRING.
    ASN1_OCTET_STRING* wrapped = ASN1_OCTET_STRING_new();
    int result = 0;
    if (wrapped != nullptr && ASN1_OCTET_STRING_set(wrapped, answer, static_cast<int>(produced)) == 1) {
      // Measured first, then written if it fits: a 64-byte answer becomes 66 bytes, the tag 04,
      // the length 40 in hexadecimal and the content.
      const int needed = i2d_ASN1_OCTET_STRING(wrapped, nullptr);
      unsigned char* out = signature;
      if (needed > 0 && static_cast<size_t>(needed) <= *length && i2d_ASN1_OCTET_STRING(wrapped, &out) == needed) {
        *length = static_cast<size_t>(needed);
        result = 1;
      }
    }
    ASN1_OCTET_STRING_free(wrapped);
    return result;
  } catch (...) {
    return 0;
  }
}

// A copy of the key method our crypto engine offers for the type (else the
// crypto library's own), with only the sign callback replaced.
EVP_PKEY_METHOD* tokenKeyMethod(int nid, int (*sign)(EVP_PKEY_CTX*, unsigned char*, size_t*, const unsigned char*,
                                                     size_t)) {
  if (nid == 0) return nullptr;
  // Errors raised by an unsuccessful lookup are taken off the queue again, so they do not show up
  // later as the cause of another failure.
  ERR_set_mark();
  const EVP_PKEY_METHOD* source = nullptr;
  if (ENGINE* velmar = getVelmarEngine()) source = ENGINE_get_pkey_meth(velmar, nid);
  if (source == nullptr) source = EVP_PKEY_meth_find(nid);
  ERR_pop_to_mark();
  if (source == nullptr) return nullptr;
  EVP_PKEY_METHOD* method = EVP_PKEY_meth_new(nid, 0);
  if (method == nullptr) return nullptr;
  EVP_PKEY_meth_copy(method, source);
  // The null argument also removes the source method's sign initialisation callback, so nothing
  // runs between EVP_PKEY_sign_init and the token callback.
  EVP_PKEY_meth_set_sign(method, nullptr, sign);
  return method;
}

// Serves both kinds of ENGINE request: with a null method pointer it hands out the list of
// identifiers and their count, otherwise the method for nid. EVP_PKEY_set1_engine makes the second
// kind of request, and binding a key fails if it gets no method.
int tokenKeyMethods(ENGINE*, EVP_PKEY_METHOD** method, const int** nids, int nid) {
  TokenEngineParts& parts = tokenEngineParts();
  if (method == nullptr) {
    if (nids == nullptr) return -1;
    *nids = parts.nids;
    return 2;
  }
  if (nid == EVP_PKEY_EC && parts.ec != nullptr) {
    *method = parts.ec;
    return 1;
  }
  // Both DSTU 4145 identifiers get the same method, although the list names just the little-endian
  // one.
  if ((vyIs(nid, VyObj::Dstu4145le) || vyIs(nid, VyObj::Dstu4145be)) && parts.dstu != nullptr) {
    *method = parts.dstu;
    return 1;
  }
  *method = nullptr;
  return 0;
}

int tokenEngineFinish(ENGINE*) { return 1; }

void makeTokenEngine() {
  TokenEngineParts& parts = tokenEngineParts();
  parts.rsa = RSA_meth_dup(RSA_PKCS1_OpenSSL());
  // RSA signing with PKCS #1 v1.5 padding goes through the private-encrypt callback, so replacing
  // it is enough; the public operations stay OpenSSL's own.
  if (parts.rsa != nullptr) RSA_meth_set_priv_enc(parts.rsa, rsa_encrypt);
  const int dstuNid = vyNid(VyObj::Dstu4145le);
  parts.nids[0] = EVP_PKEY_EC;
  parts.nids[1] = dstuNid;
  // A missing EC or DSTU 4145 method does not stop the ENGINE from being made: RSA keys still
  // work, and binding a key of the missing type fails.
  parts.ec = tokenKeyMethod(EVP_PKEY_EC, eng_pmeth_sign_ec);
  parts.dstu = tokenKeyMethod(dstuNid, eng_pmeth_sign_dstu4145);
  ENGINE* engine = ENGINE_new();
  if (engine == nullptr || parts.rsa == nullptr || ENGINE_set_RSA(engine, parts.rsa) != 1 ||
      ENGINE_set_pkey_meths(engine, tokenKeyMethods) != 1 ||
      ENGINE_set_finish_function(engine, tokenEngineFinish) != 1) {
    ENGINE_free(engine);
    return;
  }
  parts.engine = engine;
}

}  // namespace

ENGINE* p11TokenEngine() {
  static std::once_flag made;
  // Threads that arrive during the first call wait for it. A failed attempt is not repeated, so
  // the result stays null from then on.
  std::call_once(made, makeTokenEngine);
  return tokenEngineParts().engine;
}

EVP_PKEY* p11NewTokenRsaKey(BIGNUM* n, BIGNUM* e) {
  ENGINE* engine = p11TokenEngine();
  RSA* rsa = engine != nullptr ? RSA_new_method(engine) : nullptr;
  // RSA_set0_key takes the numbers only on success and refuses a null one in a new key. Callers
  // can therefore pass unchecked BN_dup results, and the failure branch still has to free both
  // numbers.
  if (rsa == nullptr || RSA_set0_key(rsa, n, e, nullptr) != 1) {
    RSA_free(rsa);
    BN_free(n);
    BN_free(e);
    return nullptr;
  }
  EVP_PKEY* key = EVP_PKEY_new();
  // The numbers now belong to the RSA object, so freeing it is enough. A failed assignment leaves
  // that object with this function, which is why both frees are needed.
  if (key == nullptr || EVP_PKEY_assign_RSA(key, rsa) != 1) {
    EVP_PKEY_free(key);
    RSA_free(rsa);
    return nullptr;
  }
  return key;
}

int TCP11Token::initPrivateKey(EVP_PKEY* key) {
  ENGINE* engine = p11TokenEngine();
  if (key == nullptr || engine == nullptr) return kTokenEngineFailure;
  if (EVP_PKEY_base_id(key) != EVP_PKEY_RSA)
    return EVP_PKEY_set1_engine(key, engine) == 1 ? 0 : kTokenEngineFailure;
  const RSA* present = EVP_PKEY_get0_RSA(key);
  if (present == nullptr) return kTokenEngineFailure;
  if (RSA_get0_engine(present) == engine) return 1;
  // The crypto library reads an RSA key's method when the key is assigned:
  // a key made elsewhere is made again on the token ENGINE.
  TCP11PriveKey reference;
  // Read before the key is made again, because the new RSA object starts with the public numbers
  // alone and needs the reference copied in.
  if (!RSA_getP11Key(present, reference)) return kTokenEngineFailure;
  EVP_PKEY* remade = p11NewTokenRsaKey(BN_dup(RSA_get0_n(present)), BN_dup(RSA_get0_e(present)));
  RSA* rsa = remade != nullptr ? const_cast<RSA*>(EVP_PKEY_get0_RSA(remade)) : nullptr;
  // The caller's EVP_PKEY stays the same object and gets a counted reference to the new RSA
  // object, so the temporary key can be freed on both outcomes.
  const bool ok = rsa != nullptr && RSA_setP11Key(rsa, reference) && EVP_PKEY_set1_RSA(key, rsa) == 1;
  EVP_PKEY_free(remade);
  return ok ? 1 : kTokenEngineFailure;
}
