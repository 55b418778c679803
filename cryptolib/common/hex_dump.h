// Bytes as hexadecimal text in a caller's character buffer, for the Print
// operations of the point classes.
#pragma once

#include <cstdint>

namespace cryptolib {

// Writes the len bytes at data as upper-case hex pairs into out, from the
// last byte to the first when reverse is non-zero. lineBreaks == 1 puts a
// line feed before every 16-byte group but the first; a separator in
// 1..127 follows every byte, the last one too (0 and 128..255 write none).
// *capacity is the size of out in characters and becomes the count stored,
// the closing NUL included. A null out only reports that count. False, with
// nothing written and *capacity unchanged, when out is too small.
bool HexDump(const uint8_t* data, uint32_t len, char* out, uint32_t* capacity, uint8_t reverse, uint8_t lineBreaks,
             int8_t separator);

}  // namespace cryptolib
