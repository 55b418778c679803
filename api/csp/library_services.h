// Library-wide services of the API library: registration of object
// identifiers, the algorithm description text, and the adjustment of a new
// certificate's validity start with the switch that turns it off.
#pragma once

#include "api/flatapi/VyX509Services.h"

extern "C" {
// VyX_GetAlgIDDescription and VyX_RegisterOID of the C header, underscored.
const char* _VyX_GetAlgIDDescription(int reserved1, int reserved2);

int _VyX_RegisterOID(const char* oid, const char* shortName, const char* longName);

// Switches the not-before adjustment off (true) or on; answers the flag.
bool set_noAjTime(bool off);
bool _set_noAjTime(bool off);
}

// A not-before time that falls on the current calendar date becomes the
// current time; any other time, and every time while the adjustment is off,
// stays as given. The core library reaches it as ajustCertNBDate once the API
// library has attached.
long apiAjustCertNBDate(long notBefore);
