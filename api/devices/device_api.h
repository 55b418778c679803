// Work on a device by container name ("<kind>:<device name>", the device
// name empty for the first connected medium): make and release the device
// through its kind's plug-in, list the connected media of a kind, find the
// single connected medium, tell whether a container exists, erase a medium,
// describe it. Every function that makes a device releases it before it
// returns, on every path; PINs are copied into per-call buffers that are
// wiped. The device objects are made and released through the core
// library's VyX_CreateDevice / VyX_DestroyDevice, which this library answers.
//
// Output buffers take an in/out length: without a buffer the needed length
// (with the terminating zero) is answered; a buffer that is too small
// answers 0xC0800006 with the needed length.
#pragma once

#include <cstdint>

#include "api/flatapi/VyX509Devices.h"
#include "api/flatapi/VyX509Services.h"

class TCStringList;
class TVyXDeviceDescriptor;

// Empties the list and fills it with the names of the connected media of the
// name's kind; returns their number (0 when no device can be made). The
// items carry no objects (the device's own are gone on return).
int VyX_GetDevicesList(const char* name, TCStringList& list, unsigned flags);
// Opens the device without PIN; on success sets or clears the object-exists
// flag of descriptor.flags. 0xC080004A when no device can be made.
uint32_t VyX_GetDeviceInfo(const char* name, TVyXDeviceDescriptor& descriptor);

// The flat functions (declared in the C headers above) under their second,
// underscored names. The version text is read from this library's file (the
// next call tries again when it cannot be read); inside the system the core
// library's VyX_GetAPIVersionStr answers the same.
extern "C" {
bool _VyX_FileExists(const char* name);
uint32_t _VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength);
uint32_t _VyX_CleanStorage(const char* name, const char* pin);
uint32_t _VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength);
uint32_t _VyX_GetNearestConnected(const char* name, char* out, uint32_t size);
uint32_t _VyX_TKN_ListTokens(TVyXTokenNameCallback callback, void* user, char devChar);
uint32_t _VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin);
uint32_t _VyX_TKN_CleanStorage(const char* name, const char* pin);
const char* _VyX_GetAPIVersionStr();
}
