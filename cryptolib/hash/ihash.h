// The folder hash: the hash functions behind one interface (IHash, this header):
// SHA-1, SHA-2, SHA-3 and SHAKE, GOST 34.311, DSTU 7564 (Kupyna), and HMAC over
// any of them, with their instruction-set paths. Relies on common, and on
// sym/gost28147 and sym/kalyna for the ciphers inside GOST 34.311 and Kupyna.
//
// The interface of every hash object the library hands out (CreateHash).
#pragma once

#include <cstdint>

namespace cryptolib {

// Hash parameters that can be written but not read back (DSTU 7564).
constexpr int32_t kHashParamWriteOnly = -33;

// Callers address the operations by position: keep the order. Lengths are
// byte counts; results are statuses (0 success) except the queries.
class IHash {
 public:
  virtual int32_t Release() = 0;
  virtual uint32_t GetAlgorithm() = 0;
  virtual uint32_t GetParamCount() = 0;
  virtual int32_t SetParam(uint32_t index, const void* value, uint32_t length, uint32_t form) = 0;
  virtual int32_t GetParam(uint32_t index, void* buffer, uint32_t* length, uint32_t* form) = 0;
  virtual uint32_t GetBlockSize() = 0;
  virtual uint32_t GetHashSize() = 0;
  virtual uint32_t GetStateSize() = 0;
  virtual int32_t Init(const void* startVector, uint32_t length) = 0;
  virtual int32_t Update(const void* data, uint32_t length) = 0;
  virtual int32_t Final() = 0;
  // Finishes a message that ends with bitCount (0..7) bits of lastBits: the
  // most significant ones for SHA-1, SHA-2 and DSTU 7564, the least
  // significant ones for GOST 34.311 and for SHA-3/SHAKE (FIPS 202 bit order).
  virtual int32_t FinalBits(uint8_t lastBits, uint32_t bitCount) = 0;
  virtual int32_t GetHashValue(void* buffer, uint32_t length) = 0;
  virtual int32_t VerifyHashValue(const void* expected, uint32_t length) = 0;
  virtual int32_t Clone(IHash** out) = 0;

 protected:
  ~IHash() = default;
};

// Hash algorithm codes: category 2, algorithm in the low byte.
enum HashAlgorithm : uint32_t {
  kHashGost34311 = 0x02000010,
  kHashSha1 = 0x02000012,
  kHashSha224 = 0x02000013,
  kHashSha256 = 0x02000014,
  kHashSha384 = 0x02000015,
  kHashSha512 = 0x02000016,
  kHashSha512_224 = 0x02000017,
  kHashSha512_256 = 0x02000018,
  kHashDstu7564_256 = 0x02000019,
  kHashDstu7564_384 = 0x0200001A,
  kHashDstu7564_512 = 0x0200001B,
  kHashSha3_224 = 0x0200001C,
  kHashSha3_256 = 0x0200001D,
  kHashSha3_384 = 0x0200001E,
  kHashSha3_512 = 0x0200001F,
  kHashShake128 = 0x02000091,
  kHashShake256 = 0x02000092,
};

// Makes the hash object of `code` (category byte 2, algorithm in the low
// byte; bytes 1 and 2 are kept but not examined). Statuses: -14 null `out`,
// -1 wrong category (`*out` untouched), -13 unknown algorithm, -2 no memory
// (`*out` null in both cases), 0 with the new object in `*out`.
int32_t CreateHash(uint32_t code, IHash** out);
// The SHA-1 and SHA-2 part of CreateHash (low bytes 18 to 24).
int32_t CreateSHAHash(uint32_t code, IHash** out);

}  // namespace cryptolib
