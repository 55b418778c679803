// The adapters' number conversions and the set-number dispatch.
#include "tests/cryptolib/dstu9041/ed_set.h"

#include <cstdio>

namespace cryptolib::test {

std::unique_ptr<IEdSet> MakeEdSetLow(int set);
std::unique_ptr<IEdSet> MakeEdSetHigh(int set);

std::unique_ptr<IEdSet> MakeEdSet(int set) { return set < 10 ? MakeEdSetLow(set) : MakeEdSetHigh(set); }

std::string WordsToHex(const uint32_t* w, int count) {
  std::string hex;
  char digits[9];
  for (int i = count - 1; i >= 0; --i) {
    if (hex.empty() && w[i] == 0) continue;
    std::snprintf(digits, sizeof digits, hex.empty() ? "%X" : "%08X", w[i]);
    hex += digits;
  }
  return hex.empty() ? "0" : hex;
}

std::string TrimHex(const std::string& hex) {
  const size_t start = hex.find_first_not_of('0');
  return start == std::string::npos ? "0" : hex.substr(start);
}

bool HexToWords(const std::string& hex, uint32_t* w, int count) {
  for (int i = 0; i < count; ++i) w[i] = 0;
  int bit = 0;
  for (auto it = hex.rbegin(); it != hex.rend(); ++it, bit += 4) {
    const char c = *it;
    const uint32_t v = c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
    if (v == 0) continue;
    if (bit / 32 >= count) return false;
    w[bit / 32] |= v << (bit % 32);
  }
  return true;
}

}  // namespace cryptolib::test
