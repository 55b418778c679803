// The runtime layer's readers of hexadecimal, Base64 and numbers in a radix.
// What a reader takes, the matching writer writes back to text the reader
// takes again with the same result.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "rtl/TCString.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the radix (2..36); the rest is the text.
  const int radix = 2 + data[0] % 35;
  const TCString text(std::string(reinterpret_cast<const char*>(data + 1), size - 1));

  bool ok = false;
  const std::vector<uint8_t> hexBytes = text.asBytes(&ok);
  if (ok) {
    TCString hex;
    hex.assignBuffer(hexBytes.data(), static_cast<int>(hexBytes.size()));
    bool again = false;
    VY_FUZZ_CHECK(hex.asBytes(&again) == hexBytes && again);
  }

  const std::vector<uint8_t> b64Bytes = text.fromBase64(&ok);
  if (ok) {
    TCString b64;
    b64.toBase64(b64Bytes.data(), static_cast<int>(b64Bytes.size()));
    bool again = false;
    VY_FUZZ_CHECK(b64.fromBase64(&again) == b64Bytes && again);
  }

  long long s = 0;
  if (text.asInt64(s, radix, 0)) {
    long long back = 0;
    VY_FUZZ_CHECK(TCString(s, radix).asInt64(back, radix, 0) && back == s);
  }
  uint64_t u = 0;
  if (text.asUInt64(u, radix, 0)) {
    uint64_t back = 0;
    VY_FUZZ_CHECK(TCString(static_cast<unsigned long long>(u), radix).asUInt64(back, radix, 0) && back == u);
  }
  return 0;
}
