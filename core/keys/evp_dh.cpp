/*
 * Derives a 32-byte key from the own private key and a peer's DER public key, and builds and
 * exports the public keys this needs. The peer key is decoded and compared by type with the own
 * key, the library derives the raw secret, and secretToKey() reduces it to 32 bytes. A key has to
 * be generated or loaded first; without one, the agreement and the export end in an error code.
 */
#include "core/keys/evp_dh.h"

#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstring>
#include <vector>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/velmar_engine/ossl_binding.h"

unsigned TVyXEvpDH::initialize(TVyX509GenParams* params) {
  if (!generate(params)) {
    vyxLog(vyrc::kKeyGenerationFailed, "Ошибка генерации ключей при выполнении функции f_pk.generate( parameters )");
    return vyrc::kKeyGenerationFailed;
  }
  return 0;
}

unsigned TVyXEvpDH::getSelfDERPubKey(void* out, int* len) {
  if (len == nullptr) return vyrc::kParameterMissing;
  X509_PUBKEY* pub = TCPrivateEVPKey::getPubKey();
  unsigned char* der = nullptr;
  const int n = pub == nullptr ? 0 : i2d_X509_PUBKEY(pub, &der);
  X509_PUBKEY_free(pub);
  if (n <= 0) return vyrc::kAsn1EncodeFailed;
  unsigned r = 0;
  // A first call with null out gives the size, since *len is set on this path too; a failed
  // encoding leaves *len unchanged.
  if (*len < n || out == nullptr)
    r = vyrc::kBufferTooSmall;
  else
    memcpy(out, der, static_cast<size_t>(n));
  *len = n;
  OPENSSL_free(der);
  return r;
}

// Exactly 32 bytes are still copied; hashing starts at 33. A 20-byte secret fills key32[0..19] and
// leaves twelve zero bytes. When hashing fails, key32 holds zeros.
unsigned TVyXEvpDH::secretToKey(const unsigned char* secret, size_t len, unsigned char key32[32]) {
  memset(key32, 0, 32);
  if (len > 32) {
    const EVP_MD* md = dstu34311_md();
    unsigned outLen = 0;
    unsigned char digest[EVP_MAX_MD_SIZE];
    if (md == nullptr || EVP_Digest(secret, len, digest, &outLen, md, nullptr) != 1 || outLen < 32)
      return vyrc::kCryptoOpFailed;
    memcpy(key32, digest, 32);
    OPENSSL_cleanse(digest, sizeof digest);
  } else {
    memcpy(key32, secret, len);
  }
  return 0;
}

unsigned TVyXEvpDH::getDERDerivedGOSTKey(const unsigned char* peerDER, unsigned peerLen, void* key32) {
  const unsigned char* p = peerDER;
  X509_PUBKEY* pub = peerDER == nullptr ? nullptr : d2i_X509_PUBKEY(nullptr, &p, peerLen);
  if (pub == nullptr) return vyrc::kAsn1DecodeFailed;
  EVP_PKEY* peer = X509_PUBKEY_get(pub);
  // X509_PUBKEY_get returns a reference of its own, so peer outlives pub.
  X509_PUBKEY_free(pub);
  // Both types go through _EVP_PKEY_id, so they are compared in the same mapped form. key32 is
  // still untouched on this error return and the next.
  if (peer == nullptr || _EVP_PKEY_id(peer) != getType() || get() == nullptr) {
    EVP_PKEY_free(peer);
    return vyrc::kIncompatibleParameters;
  }
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(get(), nullptr);
  if (ctx == nullptr || EVP_PKEY_derive_init(ctx) != 1 || EVP_PKEY_derive_set_peer(ctx, peer) != 1) {
    EVP_PKEY_CTX_free(ctx);
    EVP_PKEY_free(peer);
    vyxLog(vyrc::kKeyGenerationFailed,
           "Ошибка генерации ключей при выполнении функции EVP_PKEY_derive_set_peer( ctx, pk )");
    return vyrc::kKeyGenerationFailed;
  }
  std::vector<unsigned char> secret(1024);
  // On entry the room in the buffer, afterwards the secret's length, which decides between copying
  // and hashing in secretToKey().
  size_t len = secret.size();
  unsigned r = 0;
  if (EVP_PKEY_derive(ctx, secret.data(), &len) != 1) {
    vyxLog(vyrc::kKeyGenerationFailed,
           "Ошибка генерации ключей при выполнении функции EVP_PKEY_derive( ctx, keyData, &keylen )");
    r = vyrc::kKeyGenerationFailed;
  } else {
    r = secretToKey(secret.data(), len, static_cast<unsigned char*>(key32));
  }
  // Wipes the whole buffer on failure too, as a failed derivation may have left part of a secret
  // in it.
  OPENSSL_cleanse(secret.data(), secret.size());
  EVP_PKEY_CTX_free(ctx);
  EVP_PKEY_free(peer);
  return r;
}

EVP_PKEY* TVyXEvpDH::peerFromPubKey(const ASN1_OCTET_STRING* publicKey) {
  if (publicKey == nullptr) return nullptr;
  X509_PUBKEY* own = TCPrivateEVPKey::getPubKey();
  // alg belongs to own, so own is freed after the peer key has been built from it.
  X509_ALGOR* alg = X509_PUBKEY_getAlg(own);
  X509_PUBKEY* peer = alg == nullptr ? nullptr
                                     : make_X509_PUBKEY(alg, ASN1_STRING_get0_data(publicKey),
                                                        static_cast<unsigned>(ASN1_STRING_length(publicKey)));
  X509_PUBKEY_free(own);
  // A key made with set0_param is not decoded yet: go through its DER.
  unsigned char* der = nullptr;
  const int len = peer == nullptr ? 0 : i2d_X509_PUBKEY(peer, &der);
  X509_PUBKEY_free(peer);
  const unsigned char* p = der;
  EVP_PKEY* key = len > 0 ? d2i_PUBKEY(nullptr, &p, len) : nullptr;
  OPENSSL_free(der);
  return key;
}

int TVyXEvpDH::getDHNamedCurveID(int keyNid) {
  return vyIs(map_dstu_nid(keyNid), VyObj::Dstu4145le) ? vyNid(VyObj::AgreementCurve) : 0;
}
