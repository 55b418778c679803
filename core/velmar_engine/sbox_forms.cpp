#include "core/velmar_engine/sbox_forms.h"

#include <cstring>

#include "core/engine_contract/velmar_engine_contract.h"

namespace {

// DSTU 4145-2002 default long-term key element DKE No. 1.
constexpr const unsigned char* kDke1Packed = velmar_contract::kDefaultPackedSbox;

// The legacy S-box starts as the GOST R 34.11-94 test parameter set
// (1.2.643.2.2.30.0), the table older tools used by default. The program may
// replace it at start (VyX_SetOldPDS).
constexpr unsigned char kLegacyDefaultPacked[64] = {
    0x4A, 0x92, 0xD8, 0x0E, 0x6B, 0x1C, 0x7F, 0x53, 0xEB, 0x4C, 0x6D, 0xFA, 0x23, 0x81, 0x07, 0x59,
    0x58, 0x1D, 0xA3, 0x42, 0xEF, 0xC7, 0x60, 0x9B, 0x7D, 0xA1, 0x08, 0x9F, 0xE4, 0x6C, 0xB2, 0x53,
    0x6C, 0x71, 0x5F, 0xD8, 0x4A, 0x9E, 0x03, 0xB2, 0x4B, 0xA0, 0x72, 0x1D, 0x36, 0x85, 0x9C, 0xFE,
    0xDB, 0x41, 0x3F, 0x59, 0x0A, 0xE7, 0x68, 0x2C, 0x1F, 0xD0, 0x57, 0xA4, 0x92, 0x3E, 0x6B, 0x8C};

struct LegacySbox {
  unsigned char unpacked[128];
  unsigned char packed[64];
  LegacySbox() {
    unpackSblockData(kLegacyDefaultPacked, unpacked);
    std::memcpy(packed, kLegacyDefaultPacked, 64);
  }
};

// Function-local so it is ready whenever the first caller comes, also from
// another library's start-up code.
LegacySbox& legacy() {
  static LegacySbox s;
  return s;
}

}  // namespace

const unsigned char* getDefSBlock1() { return kDke1Packed; }

const unsigned char* getDefSBlockUnpacked() {
  static const struct Unpacked {
    unsigned char v[128];
    Unpacked() { unpackSblockData(kDke1Packed, v); }
  } table;
  return table.v;
}

void unpackSblockData(const void* packed64, void* unpacked128) {
  const auto* in = static_cast<const unsigned char*>(packed64);
  auto* out = static_cast<unsigned char*>(unpacked128);
  for (int i = 0; i < 64; ++i) {
    const unsigned char b = in[i];
    out[2 * i] = static_cast<unsigned char>(b >> 4);
    out[2 * i + 1] = static_cast<unsigned char>(b & 0x0F);
  }
}

void packSblockData(void* packed64, const void* unpacked128) {
  const auto* in = static_cast<const unsigned char*>(unpacked128);
  auto* out = static_cast<unsigned char*>(packed64);
  std::memset(out, 0, 64);
  for (int i = 0; i < 128; ++i) {
    const unsigned char nibble = in[i] & 0x0F;
    out[i / 2] |= static_cast<unsigned char>((i % 2 == 0) ? nibble << 4 : nibble);
  }
}

void VyX_SetOldPDS(const void* sbox, bool packed) {
  if (sbox == nullptr) return;
  LegacySbox& s = legacy();
  if (packed)
    unpackSblockData(sbox, s.unpacked);
  else
    std::memcpy(s.unpacked, sbox, 128);
  packSblockData(s.packed, s.unpacked);
}

const unsigned char* VyX_GetOldPDS(bool packed) {
  LegacySbox& s = legacy();
  return packed ? s.packed : s.unpacked;
}
