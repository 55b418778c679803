// Secrets kept in settings files (passwords of the directory service, the
// database and the user): obfuscated, not protected. The secret text fills a
// zeroed 32-byte block, enciphered with GOST 28147 ECB under the default
// S-box and the GOST 34.311 hash of a companion setting's text (both as
// their hashed byte form, Windows-1251 where the code page holds the text);
// the block and a terminating zero, 33 bytes, are stored as a binary value.
#pragma once

#include "ctxviewer/framework/TCBaseCFGFile.h"
#include "rtl/secret.h"

inline constexpr int kSecretBlockSize = 32;
inline constexpr int kStoredSecretSize = kSecretBlockSize + 1;

// Enciphers or deciphers the 32-byte block in place under keyText; false
// when the national algorithms are not available (the block is unchanged).
bool cipherSecretBlock(bool encrypt, const char* keyText, unsigned char* block);

// Reads and deciphers the value `key` into out (at most 31 characters); false
// and out unchanged when the value is missing, damaged or cannot be deciphered.
bool readEncipheredSetting(TCBaseCFGFile& store, const char* key, const char* keyText, TCSecret& out);
// Writes `secret` (its first 32 characters) enciphered; nothing is written
// when it cannot be enciphered.
bool writeEncipheredSetting(TCBaseCFGFile& store, const char* key, const char* keyText, const TCSecret& secret);
