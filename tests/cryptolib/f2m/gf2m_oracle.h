// OpenSSL's GF(2^m) arithmetic as the oracle of the binary-field tests, over
// little-endian 32-bit word arrays.
#pragma once

#include <openssl/bn.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "tests/support/test_seed.h"

namespace cryptolib::f2m::test {

struct BnDeleter {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
using BnPtr = std::unique_ptr<BIGNUM, BnDeleter>;

struct BnCtxDeleter {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using BnCtxPtr = std::unique_ptr<BN_CTX, BnCtxDeleter>;

inline BnPtr BnFromWords(const uint32_t* words, int count) {
  std::vector<uint8_t> bytes(4 * count);
  for (int i = 0; i < count; ++i) {
    for (int j = 0; j < 4; ++j) bytes[4 * i + j] = static_cast<uint8_t>(words[i] >> (8 * j));
  }
  return BnPtr(BN_lebin2bn(bytes.data(), static_cast<int>(bytes.size()), nullptr));
}

// Fills count words; false when the value does not fit.
inline bool WordsFromBn(const BIGNUM* b, uint32_t* words, int count) {
  std::vector<uint8_t> bytes(4 * count);
  if (BN_bn2lebinpad(b, bytes.data(), static_cast<int>(bytes.size())) < 0) return false;
  for (int i = 0; i < count; ++i) {
    words[i] = 0;
    for (int j = 0; j < 4; ++j) words[i] |= static_cast<uint32_t>(bytes[4 * i + j]) << (8 * j);
  }
  return true;
}

// Words from the running test's seeded stream.
inline std::vector<uint32_t> RandomWords(int count) {
  std::vector<uint32_t> w(count);
  for (uint32_t& word : w) word = static_cast<uint32_t>(vytest::NextRandom() >> 32);
  return w;
}

// A field polynomial as OpenSSL's exponent array: from m down to 0, then -1.
struct Gf2mPolynomial {
  std::vector<int> exponents;

  int Degree() const { return exponents.front(); }
  const int* Arr() const { return exponents.data(); }

  // The W words of f.
  std::vector<uint32_t> Words(int count) const {
    std::vector<uint32_t> w(count, 0);
    for (int e : exponents) {
      if (e >= 0) w[e / 32] |= 1u << (e % 32);
    }
    return w;
  }
};

}  // namespace cryptolib::f2m::test
