// Owning wrappers over the crypto library's EVP ciphers: a cipher by NID, its
// GOST 28147 form that installs a 64-byte S-box through the engine's cipher
// control, one-shot GOST 28147 ECB, and a reusable pair of ECB contexts.
#pragma once

#include <openssl/evp.h>

class TVyXCipher {
 public:
  explicit TVyXCipher(unsigned nid);
  TVyXCipher(unsigned nid, const void* key, int mode, const void* iv);
  TVyXCipher(const TVyXCipher&) = delete;
  TVyXCipher& operator=(const TVyXCipher&) = delete;

  // Releases the key and IV copies and the context.
  virtual void free();
  // Initialises the context: 0, vyrc::kNotInitialised without cipher or context, vyrc::kCryptoInitFailed on failure.
  virtual unsigned initCtx(int mode);
  // Looks the cipher up (vyrc::kUnsupportedAlgorithm when unknown), then sets key, IV and mode.
  virtual unsigned init(unsigned nid, const void* key, int mode, const void* iv);
  virtual ~TVyXCipher();
  virtual void freeCtx();

  void setKey(const void* key);
  void set_iv(const void* iv);
  const unsigned char* getKey() const { return key_; }
  const unsigned char* get_iv() const { return iv_; }
  int keyLength() const;
  int ivLength() const;
  // A new IV of random bytes from the engine.
  unsigned generate_iv();
  void setMode(int mode) { mode_ = mode; }
  bool encoding() const { return mode_ == 1; }
  ENGINE* getEngine() const { return engine_; }
  void setEngine(ENGINE* engine) { engine_ = engine; }
  const EVP_CIPHER* evpCipher() const { return cipher_; }

  // A fresh context initialised for the current mode.
  unsigned begin();
  // Processes len bytes in place: 0, vyrc::kNotInitialised without cipher, vyrc::kCryptoOpFailed
  // when a step fails, vyrc::kBufferTooSmall when the cipher would write past len.
  unsigned cipher(void* data, int len);

 protected:
  const EVP_CIPHER* cipher_ = nullptr;
  ENGINE* engine_ = nullptr;
  unsigned char* key_ = nullptr;
  unsigned char* iv_ = nullptr;
  EVP_CIPHER_CTX* ctx_ = nullptr;
  int mode_ = 0;
};

class TVyXG28147Cipher : public TVyXCipher {
 public:
  explicit TVyXG28147Cipher(unsigned nid);
  TVyXG28147Cipher(unsigned nid, const void* key, int mode, const void* iv, const void* sbox);
  ~TVyXG28147Cipher() override;

  void setSblock(const void* sbox64);
  const unsigned char* getSblock() const { return sbox_; }
  void free() override;
  // Without a key the library's default GOST 28147 key is taken in as the
  // key; a set S-box is installed through the engine's control.
  unsigned initCtx(int mode) override;

 private:
  unsigned char* sbox_ = nullptr;
};

// GOST 28147 ECB over len bytes in place (len a multiple of 8). A null key
// means the default key, a null S-box the engine's default.
unsigned Gost28147ecb(int encrypt, void* data, int len, const void* key, const void* sbox);
// The same over `blocks` blocks with the legacy S-box.
unsigned Gost28147ecb_oldPDS(int encrypt, void* data, int blocks, const void* key);

class TCGost28147ECBCipher {
 public:
  TCGost28147ECBCipher() = default;
  ~TCGost28147ECBCipher();
  TCGost28147ECBCipher(const TCGost28147ECBCipher&) = delete;
  TCGost28147ECBCipher& operator=(const TCGost28147ECBCipher&) = delete;

  unsigned initialize(const void* key, const void* sbox);
  unsigned initializeOldPDS(const void* key);
  static unsigned initCtx(EVP_CIPHER_CTX** out, const EVP_CIPHER* cipher, const void* key, const void* sbox,
                          int encrypt);
  unsigned encode(void* data, int len);
  unsigned decode(void* data, int len);
  bool initialized() const { return dec_ != nullptr; }
  void freeCtx();

 private:
  EVP_CIPHER_CTX* enc_ = nullptr;
  EVP_CIPHER_CTX* dec_ = nullptr;
};

// The GOST 28147 ECB cipher of the crypto library, or null.
const EVP_CIPHER* gost28147EcbCipher();
