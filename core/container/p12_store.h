// The key container's storage form: one PKCS#12 PFX. Keys of the active,
// new and previous lists go as key bags into a first safe; certificates,
// storage keys and requests as bags of a second safe; a MAC over both.
#pragma once

#include <openssl/pkcs12.h>

class TCBaseUserKeysContext;
class TCSBaseKeysList;

// Protection modes: bit 1 encrypts the second safe, bit 2 shrouds the key
// bags; mode 0 neither, and no MAC.
inline constexpr int kP12ProtectSafe = 1;
inline constexpr int kP12ProtectKeys = 2;
inline constexpr int kP12ProtectAll = 3;

// Protection of one save.
struct TP12Protection {
  int keyPbe;      // -1: plain key bags
  int keyIter;
  int safePbe;     // -1: the second safe unencrypted
  int safeIter;
  int macIter;
  const EVP_MD* macMd;  // null: no MAC
};

TP12Protection p12Protection(bool national, int mode);

// The writer: a new PFX (caller frees) or null. A null password acts as mode 0.
PKCS12* ctxToPkcs12(TCBaseUserKeysContext* ctx, const char* password, int mode);

struct TCP12Target {
  TCBaseUserKeysContext* ctx;
  TCSBaseKeysList* keyList;  // receives the private keys
};
// The reader: vyrc::kAsn1DecodeFailed not a PFX or a bag that does not
// decode, vyrc::kWrongPassword a MAC that does not verify,
// vyrc::kDecryptFailed content that does not decrypt. The password is tried
// as its UTF-8 text, then as its Windows-1251 bytes.
unsigned pkcs12ToCtx(const void* data, int length, const char* password, const TCP12Target& target);
