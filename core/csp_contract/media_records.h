// Records of media kinds and devices shared by the API library, the core
// library and the token-storage library: one definition each.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"

// Media type id of a token kind (from the token-kind descriptor); 0 none, 18 HSM tokens.
using tagTVyXCFSMediatype = uint32_t;
// The media type of HSM tokens.
inline constexpr tagTVyXCFSMediatype kHsmMediaType = 18;

// One registered media (token) kind.
struct TCMediaDescriptor {
  TCMediaDescriptor() = default;
  TCMediaDescriptor(uint32_t type, const char* prefix, const char* captionText, const char* eku, uint32_t compat)
      : mediaType(type), tokenPfx(prefix), caption(captionText), ekuSN(eku), compatType(compat) {}

  uint32_t mediaType = 0;
  TCString tokenPfx;     // token-name prefix (three upper-case letters in practice)
  TCString caption;
  TCString ekuSN;        // short name of the kind's extended-key-usage purpose, or empty
  uint32_t compatType = 0;
};

// Device information that crosses the flat API.
#pragma pack(push, 1)
struct TVyXCFSDevInfo {
  uint32_t mediaType;
  char serial[17];        // upper case, at most 16 characters
  char manufacturer[35];
  uint32_t flags;
};
#pragma pack(pop)
static_assert(sizeof(TVyXCFSDevInfo) == 60, "record layout crosses the flat API");
// mediaType holds a compat type rather than a media type id.
inline constexpr uint32_t kDevInfoNoManufacturer = 0x100;
