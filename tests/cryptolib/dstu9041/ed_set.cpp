// The adapters' number conversions and the set-number dispatch.
#include "tests/cryptolib/dstu9041/ed_set.h"

#include <cstdio>

namespace cryptolib::test {

std::unique_ptr<IEdSet> MakeEdSetLow(int set);
std::unique_ptr<IEdSet> MakeEdSetHigh(int set);

std::unique_ptr<IEdSet> MakeEdSet(int set) { return set < 10 ? MakeEdSetLow(set) : MakeEdSetHigh(set); }

std::string TrimHex(const std::string& hex) {
  const size_t start = hex.find_first_not_of('0');
  return start == std::string::npos ? "0" : hex.substr(start);
}

}  // namespace cryptolib::test
