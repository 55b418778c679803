// OpenSSL BIGNUM handles and their hex form as the adapters write it
// (uppercase, no leading zeros, "0" for zero).
#pragma once

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <memory>
#include <string>

namespace cryptolib::test {

struct BnFree {
  void operator()(BIGNUM* b) const { BN_free(b); }
};
struct BnCtxFree {
  void operator()(BN_CTX* c) const { BN_CTX_free(c); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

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

inline std::string BnToHex(const BIGNUM* b) {
  if (BN_is_zero(b)) return "0";
  char* hex = BN_bn2hex(b);
  std::string s(hex);
  OPENSSL_free(hex);
  size_t start = s.find_first_not_of('0');
  return s.substr(start);
}

}  // namespace cryptolib::test
