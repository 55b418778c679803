// What every digest record of the engine shares: the digest data of a
// context holds one pointer, to the library hash object the context owns, and
// the callbacks forward to that object. A context whose object is missing
// (never started, or released after a failure) answers 0 to update and final.
#pragma once

#include <openssl/evp.h>

#include <cstdint>

namespace cryptolib {
class IHash;
}

namespace velmar {

// The object slot in the context's digest data.
cryptolib::IHash*& HashSlot(EVP_MD_CTX* ctx);

// Replaces the context's object by a new, started one of the algorithm code,
// with the 64-byte packed S-box when one is given (GOST 34.311 only).
// 1, or 0 after a log line; the slot is then empty.
int StartHash(EVP_MD_CTX* ctx, uint32_t code, const unsigned char* sbox = nullptr);

// How many objects StartHash has started in this process.
unsigned long DigestStarts();

int velmar_md_update(EVP_MD_CTX* ctx, const void* data, size_t count);
int velmar_md_final(EVP_MD_CTX* ctx, unsigned char* out);
// OpenSSL has copied the digest data already: the destination holds the
// source's pointer and gets a clone of its own here.
int velmar_md_copy(EVP_MD_CTX* to, const EVP_MD_CTX* from);
int velmar_md_cleanup(EVP_MD_CTX* ctx);

struct DigestShape {
  int nid;
  int resultSize;
  int blockSize;
  unsigned long flags;
};

// A record with the shared update, final, copy and cleanup callbacks; null
// when OpenSSL cannot make one or the identifier is 0.
EVP_MD* MakeDigestRecord(const DigestShape& shape, int (*init)(EVP_MD_CTX*),
                         int (*ctrl)(EVP_MD_CTX*, int, int, void*) = nullptr);

// Init of a record: a new, started object of the algorithm code.
template <uint32_t Code>
int InitHashOf(EVP_MD_CTX* ctx) {
  return StartHash(ctx, Code);
}

// The record of a hash algorithm code, made on first use and kept.
template <uint32_t Code>
const EVP_MD* DigestRecordOf(const DigestShape& shape) {
  static const EVP_MD* record = MakeDigestRecord(shape, InitHashOf<Code>);
  return record;
}

}  // namespace velmar
