// The address the CA client talks to, from the CA address the user typed in
// the settings and the protocol chosen beside it. The settings form shows
// the same address as "used" that the container view gives the client.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"

// The CA service's address for the protocol (the CA client's mode: binary
// CMP or JSON) and the typed address. The binary protocol uses the typed
// address as it is. For JSON, an address with a path below its server is
// the service's own address, used as it is; a bare server address gets '/'
// when missing, then `servicePath` (the system descriptor's, caServicePath());
// no typed address, no service address.
TCString caServiceAddressFor(uint32_t mode, const TCString& typed, const TCString& servicePath);
