// OpenSSL BIGNUMs in the hex form the adapters write (uppercase, no leading
// zeros, "0" for zero), and random values below a bound.
#pragma once

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <string>
#include <vector>

#include "tests/cryptolib/rings/curve_fields/bn_numbers.h"
#include "tests/support/bn_hex.h"
#include "tests/support/test_seed.h"

namespace cryptolib::test {

inline Bn HexToBn(const std::string& hex) {
  BIGNUM* b = nullptr;
  BN_hex2bn(&b, hex.c_str());
  return Bn(b);
}

inline Bn BnFromWord(unsigned long w) {
  Bn b(BN_new());
  BN_set_word(b.get(), w);
  return b;
}

// A value in [1, bound) from the running test's stream (bound above 1).
inline Bn RandomBelow(const std::string& bound) {
  Bn b = HexToBn(bound), r(BN_new());
  std::vector<uint8_t> bytes(BN_num_bytes(b.get()) + 8);
  for (auto& v : bytes) v = static_cast<uint8_t>(vytest::NextRandom());
  BN_bin2bn(bytes.data(), static_cast<int>(bytes.size()), r.get());
  BnCtx ctx(BN_CTX_new());
  BN_mod(r.get(), r.get(), b.get(), ctx.get());
  if (BN_is_zero(r.get())) BN_one(r.get());
  return r;
}

inline std::string RandomBelowHex(const std::string& bound) { return vytest::BnHexUnpadded(RandomBelow(bound).get()); }

}  // namespace cryptolib::test
