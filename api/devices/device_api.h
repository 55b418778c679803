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

class TCStringList;
class TVyXDeviceDescriptor;

// Empties the list and fills it with the names of the connected media of the
// name's kind; returns their number (0 when no device can be made). The
// items carry no objects (the device's own are gone on return).
int VyX_GetDevicesList(const char* name, TCStringList& list, unsigned flags);
// Opens the device without PIN; on success sets or clears the object-exists
// flag of descriptor.flags. 0xC080004A when no device can be made.
uint32_t VyX_GetDeviceInfo(const char* name, TVyXDeviceDescriptor& descriptor);

// The callback of VyX_TKN_ListTokens: non-zero stops the walk.
using TVyXTokenNameCallback = int (*)(const char* deviceName, void* user);

extern "C" {
// A success of VyX_FileExistsEx without PIN and output.
bool VyX_FileExists(const char* name);
bool _VyX_FileExists(const char* name);
// Opens the device with the PIN and asks whether the container exists; the
// device's media ID text (token prefix and serial) goes to out. 0xC0800041
// when no device can be made, 0xC0800019 when the container is missing,
// else the open result.
uint32_t VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength);
uint32_t _VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength);
// Opens the device with the PIN and erases it. 0xC0800041 when no device can be made.
uint32_t VyX_CleanStorage(const char* name, const char* pin);
uint32_t _VyX_CleanStorage(const char* name, const char* pin);
// The media ID text of the device without opening it: the token prefix of
// its media type. 0xC0800041 when no device can be made.
uint32_t VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength);
uint32_t _VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength);
// The name of the one connected medium of the name's kind, cut to size - 1
// bytes: 0xC0C00302 when none is connected, 0xC0C00308 when several are.
uint32_t VyX_GetNearestConnected(const char* name, char* out, uint32_t size);
uint32_t _VyX_GetNearestConnected(const char* name, char* out, uint32_t size);
// Calls back with each connected medium of the kind; 0xC0800024 when the callback stops the walk.
uint32_t VyX_TKN_ListTokens(TVyXTokenNameCallback callback, void* user, char devChar);
uint32_t _VyX_TKN_ListTokens(TVyXTokenNameCallback callback, void* user, char devChar);
// 0xC0800016 when the medium holds a container, 0 when it holds none, else the failure.
uint32_t VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin);
uint32_t _VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin);
uint32_t VyX_TKN_CleanStorage(const char* name, const char* pin);
uint32_t _VyX_TKN_CleanStorage(const char* name, const char* pin);
// "VyX509API v<major>.<minor>.<release>.<build>" of this library's file, empty
// when the version cannot be read (the next call tries again). Inside the
// system the core library's VyX_GetAPIVersionStr answers the same.
const char* VyX_GetAPIVersionStrC() __asm__("VyX_GetAPIVersionStr");
const char* _VyX_GetAPIVersionStr();
}
