// What the core library needs of the API library's device storage: the
// look-ups that make and release device objects by container name and the
// progress display. The device objects are used only through the device
// interface (storage_device.h), which the API library's device classes
// implement. The API library installs the look-ups; until then no name is a
// device name.
#pragma once

#include "core/csp_contract/storage_device.h"

// The API library's device look-ups.
struct TVyXDevServices {
  // The device object for a name whose first character names a storage kind; null otherwise.
  TVyXDevStorageInterface* (*createDevice)(const char* name);
  void (*destroyDevice)(TVyXDevStorageInterface* device);
  // True when the first character names a registered storage kind.
  bool (*isDeviceName)(const char* name);
  void (*showProgress)(const char* text);
  void (*hideProgress)();
};
void setVyXDevServices(const TVyXDevServices* services);

TVyXDevStorageInterface* VyX_CreateDevice(const char* name);
// Closes the device, then hands it back to its plug-in.
void VyX_DestroyDevice(TVyXDevStorageInterface* device);
// True when the name is a plain file path (its first character names no storage kind).
bool VyX_IsFileContainer(const char* name);
// True when the PIN fits the device interface's PIN buffer (no PIN fits
// too): a longer PIN is refused, never cut.
inline bool VyX_PinFitsDevice(const char* pin) { return pin == nullptr || strlen(pin) < kDevPinBufferSize; }
void vy_ShowDevProgress(const char* text);
void vy_HideDevProgress();
