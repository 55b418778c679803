// OpenSSL numbers as hex text, in the forms the oracles print them: as
// BN_bn2hex writes it (upper case, whole bytes), without the leading zeros
// (Bouncy Castle's and Python's form, "0" for zero) and in lower case.
#pragma once

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <cctype>
#include <string>

namespace vytest {

inline std::string BnHex(const BIGNUM* bn) {
  char* text = BN_bn2hex(bn);
  std::string hex = text != nullptr ? text : "";
  OPENSSL_free(text);
  return hex;
}

inline std::string BnHexUnpadded(const BIGNUM* bn) {
  std::string hex = BnHex(bn);
  size_t start = 0;
  while (start + 1 < hex.size() && hex[start] == '0') ++start;
  return hex.substr(start);
}

inline std::string BnHexLower(const BIGNUM* bn) {
  std::string hex = BnHex(bn);
  for (char& c : hex) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return hex;
}

}  // namespace vytest
