/*
 * Looks up the default device PIN in the settings on each call, with a built-in fallback.
 */
#include "api/devices/device_settings.h"

#include "rtl/settings.h"

namespace {
constexpr const char* kDefaultDevicePin = "60719248";
}  // namespace

TCSecret VyX_DefaultDevicePin() {
  const TCSettings settings("VyX509API");
  return TCSecret(settings.readString("Devices", "DefaultPin", kDefaultDevicePin).c_str());
}
