// OpenSSL's RAND_bytes (its public CTR-DRBG) behind the library's generator
// interface: the generator a row gives a key object when it measures the
// object's own work, the draws costing what they cost OpenSSL's rows.
#pragma once

#include <openssl/rand.h>

#include "cryptolib/common/irng.h"

class OpensslRng final : public cryptolib::IRNG {
 public:
  int32_t Instantiate(const void*, uint32_t) override { return 0; }
  int32_t CheckInstantiated() override { return 0; }
  int32_t Release() override { return 0; }  // a process-wide object
  bool GenerateBit() override { return (GenerateByte() & 1) != 0; }
  uint8_t GenerateByte() override {
    uint8_t b = 0;
    GenerateRandom(&b, 1);
    return b;
  }
  int32_t GenerateRandom(void* out, uint32_t length) override {
    return RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(length)) == 1 ? 0 : -16;
  }
  uint32_t GetAlgorithmCode() override { return 0; }
  uint32_t GetStrength() override { return 256; }
  uint32_t GetParamCount() override { return 0; }
  int32_t SetParam(uint32_t, const void*, uint32_t, uint32_t) override { return -5; }
};

// The one instance the rows share.
inline OpensslRng& SharedOpensslRng() {
  static OpensslRng rng;
  return rng;
}
