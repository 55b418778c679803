// A container's DSTU 4145 key as the flat records VyXDstuKey and
// VyXDstuParams carry it.
#pragma once

#include <cstdint>

#include "api/flatapi/VyX509API.h"

class TCPrivateEVPKey;

// Fills the record (zeroed first) from the key: parameters, public key,
// container and key identifiers, and with withPrivate the private key.
// 0xC0800019 without a key or for a key that is not DSTU 4145 (or, with
// withPrivate, has no private part); 0xC0800004 for a named curve that is
// not one of the ten standard curves.
uint32_t fillDstuKeyRecord(TCPrivateEVPKey* key, uint64_t containerId, bool withPrivate, VyXDstuKey* record);
