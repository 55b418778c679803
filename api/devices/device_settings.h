// Settings of the device layer, read from the API library's settings file
// (~/.config/Velmar/VyX509API.ini): nothing secret is fixed in code.
#pragma once

#include "rtl/secret.h"

// The default PIN of device media ([Devices] DefaultPin, default "60719248").
TCSecret VyX_DefaultDevicePin();
