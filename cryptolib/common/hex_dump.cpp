/*
 * Works out the exact text length first, so that the size query and the too-small check return
 * before anything is written, then formats into a string stream and copies the result out.
 */
#include "cryptolib/common/hex_dump.h"

#include <cstring>
#include <iomanip>
#include <sstream>
#include <string>

namespace cryptolib {

bool HexDump(const uint8_t* data, uint32_t len, char* out, uint32_t* capacity, uint8_t reverse, uint8_t lineBreaks,
             int8_t separator) {
  const bool separated = separator > 0;  // 1..127; as a signed byte 128..255 is negative
  const bool breaks = lineBreaks == 1;
  // The len > 0 test keeps len - 1 from wrapping. Seventeen bytes with separator and breaks take
  // 17 * 3 + 16 / 16 = 52 characters, plus the NUL.
  const uint64_t text = uint64_t{len} * (separated ? 3 : 2) + (breaks && len > 0 ? (len - 1) / 16 : 0);
  if (out == nullptr) {
    *capacity = static_cast<uint32_t>(text + 1);
    return true;
  }
  if (*capacity < text + 1) return false;
  std::ostringstream stream;
  stream << std::hex << std::uppercase << std::setfill('0');
  for (uint32_t i = 0; i < len; ++i) {
    if (breaks && i > 0 && i % 16 == 0) stream << '\n';
    const uint8_t byte = data[reverse != 0 ? len - 1 - i : i];
    stream << std::setw(2) << static_cast<unsigned>(byte);
    if (separated) stream << static_cast<char>(separator);
  }
  const std::string written = stream.str();
  std::memcpy(out, written.data(), written.size());
  out[written.size()] = '\0';
  *capacity = static_cast<uint32_t>(written.size() + 1);
  return true;
}

}  // namespace cryptolib
