// The symmetric key record: 32-byte keys derived with GOST 34.311, and the
// in-place GOST 28147 encryption of any record.
#pragma once

#include "core/records/dyn_buff.h"

class TCSBaseKey : public TCDynBuff {
 public:
  TCSBaseKey();
  TCSBaseKey(const void* p, int n);
  explicit TCSBaseKey(const ASN1_STRING* s);
  TCSBaseKey(const unsigned char* p, int n);
  // The key made from a text (its GOST 34.311 digest).
  explicit TCSBaseKey(const char* text);
  TCSBaseKey(const TCSBaseKey& other);
  TCSBaseKey& operator=(const TCSBaseKey& other) {
    copy(other);
    return *this;
  }
  ~TCSBaseKey() override;

  unsigned setData(const void* p, int n) override { return TCSBaseBuff::setData(p, n); }

  // A new key from 1024 random bytes when empty or forced; the generator's
  // failure is returned and the key is left as it was.
  unsigned generate(bool force);
  // The key becomes the 32-byte GOST 34.311 digest of the bytes.
  bool fromData(const void* p, int n);
  // fromData of the password's hashed byte form (hashed_text.h); null stands
  // for the fallback-password setting.
  bool fromPassw(const char* password);
  // GOST 28147 ECB under this key over `length` bytes in place (a multiple of
  // 8), with the given S-box or the process-wide default one: 0, vyrc::kEncryptFailed
  // (encrypting) or vyrc::kDecryptFailed (decrypting) on failure or without a 32-byte key.
  unsigned gostSSEncode(bool encrypt, void* data, unsigned length, TCSBlock* sbox);
  // A copy whose leading bytes are XORed with the other key's.
  TCSBaseKey operator^(const TCSBaseKey& other) const;
};

// The caller's own record of the library's record key (dmmKey) as it is now.
TCSBaseKey getDefKey();
