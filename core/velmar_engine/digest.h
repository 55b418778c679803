// A digest chosen by NID over the crypto library's EVP interface.
#pragma once

#include <openssl/evp.h>

class TVyXDigest {
 public:
  // nid 0 means GOST 34.311.
  explicit TVyXDigest(int nid);
  virtual ~TVyXDigest();
  TVyXDigest(const TVyXDigest&) = delete;
  TVyXDigest& operator=(const TVyXDigest&) = delete;

  // 0, or vyrc::kUnsupportedAlgorithm when the crypto library does not know the digest.
  unsigned init(int nid, void* unused = nullptr);
  unsigned begin();
  unsigned update(const void* data, unsigned len);
  unsigned end();
  // Copies the value; with len given, a *len below the digest size gives
  // vyrc::kBufferTooSmall and the size in *len.
  unsigned getHash(void* out, unsigned* len);
  int size() const;
  int type() const;
  const unsigned char* hash() const { return hash_; }
  const EVP_MD* md() const { return md_; }
  bool isEmpty() const { return md_ == nullptr; }
  // Forgets the digest, keeps the context.
  void destroy() { md_ = nullptr; }
  void setMd(const EVP_MD* md);

 private:
  const EVP_MD* md_ = nullptr;
  EVP_MD_CTX* ctx_ = nullptr;
  unsigned char hash_[256]{};
};

// GOST 34.311.
class TCG3411Hash : public TVyXDigest {
 public:
  TCG3411Hash();
};
