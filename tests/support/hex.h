// Bytes as hex text and back, as the vector files, the oracles and the
// command-line tools write them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vytest {

// The value of a hex digit; -1 for any other character.
inline int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Bytes of a hex string; vector files hold tens of thousands of values, so
// two digits are read directly, and only a pair of other characters takes
// stoul's rules (and its exception for a pair that is no number).
inline std::vector<uint8_t> Hex(const std::string& hex) {
  std::vector<uint8_t> out;
  out.reserve(hex.size() / 2);
  for (size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]), low = HexDigit(hex[i + 1]);
    if (high >= 0 && low >= 0) out.push_back(uint8_t(high << 4 | low));
    else out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
  }
  return out;
}

// One hex digit per cell (S-box rows).
inline std::vector<uint8_t> Nibbles(const std::string& hex) {
  std::vector<uint8_t> out;
  for (char c : hex) out.push_back(uint8_t(std::stoul(std::string(1, c), nullptr, 16)));
  return out;
}

// Two digits a byte, upper case (BN_bn2hex's and the vector files' form).
inline std::string ToHex(const uint8_t* p, size_t n) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  s.reserve(2 * n);
  for (size_t i = 0; i < n; ++i) {
    s += d[p[i] >> 4];
    s += d[p[i] & 15];
  }
  return s;
}
inline std::string ToHex(const std::vector<uint8_t>& v) { return ToHex(v.data(), v.size()); }

// Two digits a byte, lower case (pkcs11-tool's, Python's and the
// cryptography vectors' form).
inline std::string ToHexLower(const uint8_t* p, size_t n) {
  std::string s = ToHex(p, n);
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}
inline std::string ToHexLower(const std::vector<uint8_t>& v) { return ToHexLower(v.data(), v.size()); }

// Big-endian hex of `count` little-endian 32-bit words, upper case, without
// leading zeros ("0" for zero): the crypto library's numbers as BN_bn2hex
// and Bouncy Castle print them.
inline std::string WordsToHex(const uint32_t* w, int count) {
  static const char* d = "0123456789ABCDEF";
  std::string hex;
  for (int i = count - 1; i >= 0; --i)
    for (int shift = 28; shift >= 0; shift -= 4) {
      const uint32_t digit = (w[i] >> shift) & 15;
      if (!hex.empty() || digit != 0) hex += d[digit];
    }
  return hex.empty() ? "0" : hex;
}

// A hex number as `count` little-endian words; false when it does not fit
// or holds a character that is no hex digit.
inline bool HexToWords(const std::string& hex, uint32_t* w, int count) {
  for (int i = 0; i < count; ++i) w[i] = 0;
  int bit = 0;
  for (auto it = hex.rbegin(); it != hex.rend(); ++it, bit += 4) {
    const int digit = HexDigit(*it);
    if (digit < 0) return false;
    if (digit == 0) continue;
    if (bit / 32 >= count) return false;
    w[bit / 32] |= static_cast<uint32_t>(digit) << (bit % 32);
  }
  return true;
}

}  // namespace vytest
