// Signing and verification of hashes and data with a crypto-library key
// (DSTU 4145, ECDSA or RSA) under the digest its method declares as default.
// DSTU 4145 signatures are raw here and DER OCTET STRINGs at the engine.
#pragma once

#include <openssl/evp.h>

class TVyXEVP_MD {
 public:
  static constexpr unsigned kHashCapacity = 128;
  static constexpr unsigned kSignatureCapacity = 4096;

  TVyXEVP_MD() = default;
  explicit TVyXEVP_MD(const EVP_PKEY* key) { setEVP_PKEY(key); }
  ~TVyXEVP_MD() { clear(); }
  TVyXEVP_MD(const TVyXEVP_MD&) = delete;
  TVyXEVP_MD& operator=(const TVyXEVP_MD&) = delete;

  // The key is used, not owned (releaseEVP_PKEY frees it explicitly).
  bool setEVP_PKEY(const EVP_PKEY* key);
  EVP_PKEY* getEVP_PKEY() const { return key_; }
  void releaseEVP_PKEY();
  int nid() const;
  void free_ctx();
  void clear() { free_ctx(); }

  bool init();
  bool isGood() const { return md_ != nullptr; }
  bool update(const void* data, unsigned len);
  // With len: a non-zero *len below the hash length gives false and the
  // length; otherwise the hash is copied.
  bool final(void* out, unsigned* len);

  unsigned prepareSignHash(const void* data, unsigned len, void* hash, unsigned* hashLen);
  // *sigLen holds the room at sig on entry (0: no limit is known, at most
  // kSignatureCapacity bytes are written); the signature's length on return.
  unsigned signHash(const void* hash, unsigned hashLen, void* sig, unsigned* sigLen);
  unsigned verifyHash(const void* hash, unsigned hashLen, const void* sig, unsigned sigLen);
  unsigned signData(const void* data, unsigned len, void* sig, unsigned* sigLen);
  unsigned verifyData(const void* data, unsigned len, const void* sig, unsigned sigLen);

  // Content of a DER OCTET STRING (copied to out when given); 0 when it does not decode.
  static unsigned asn2sign(const unsigned char* der, unsigned derLen, void* out);
  // New DER OCTET STRING of the bytes (OPENSSL_free); derLen its length.
  static unsigned char* sign2asn(const void* sig, unsigned len, unsigned& derLen);

  const EVP_MD* md() const { return md_; }

 private:
  EVP_MD_CTX* ctx_ = nullptr;
  const EVP_MD* md_ = nullptr;
  unsigned char hash_[kHashCapacity]{};
  unsigned hashLen_ = kHashCapacity;
  EVP_PKEY* key_ = nullptr;
};
