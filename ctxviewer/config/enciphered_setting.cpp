/*
 * Converts secrets between plain text and the fixed-size binary value kept in a settings store.
 * Reading and writing both go through cipherSecretBlock and need the same companion text, so a
 * caller must load that text before the secret.
 */
#include "ctxviewer/config/enciphered_setting.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <cstring>

#include "core/common/hashed_text.h"
#include "core/records/base_key.h"

namespace {

// Wipes the stored form when it goes out of scope.
struct StoredSecret {
  unsigned char bytes[kStoredSecretSize] = {};
  // Runs on every return path, so neither plain nor enciphered bytes stay on the stack.
  ~StoredSecret() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

}  // namespace

bool cipherSecretBlock(bool encrypt, const char* keyText, unsigned char* block) {
  const TCSecret keyBytes = hashedTextBytes(keyText != nullptr ? keyText : "");
  TCSBaseKey key;
  // Fails before the block is touched.
  if (!key.fromData(keyBytes.bytes(), keyBytes.length())) return false;
  return key.gostSSEncode(encrypt, block, kSecretBlockSize, nullptr) == 0;
}

bool readEncipheredSetting(TCBaseCFGFile& store, const char* key, const char* keyText, TCSecret& out) {
  StoredSecret stored;
  if (!store.readStruct(key, stored.bytes, kStoredSecretSize)) return false;
  if (!cipherSecretBlock(false, keyText, stored.bytes)) return false;
  stored.bytes[kSecretBlockSize - 1] = 0;  // the text ends after 31 characters
  out.assign(reinterpret_cast<const char*>(stored.bytes));
  return true;
}

bool writeEncipheredSetting(TCBaseCFGFile& store, const char* key, const char* keyText, const TCSecret& secret) {
  StoredSecret stored;
  // Copies at most 32 of the 33 bytes; shorter secrets stay padded with zeros and the last byte
  // stays zero.
  std::memcpy(stored.bytes, secret.c_str(), std::min<size_t>(secret.size(), kSecretBlockSize));
  if (!cipherSecretBlock(true, keyText, stored.bytes)) return false;
  return store.writeStruct(key, stored.bytes, kStoredSecretSize);
}
