// Storage kinds: a container name whose first character is the character of
// a registered kind names a device container; any other name is a file. Each
// kind is served by a plug-in library that makes and releases the kind's
// device objects through its _createDevice and _destroyDevice entry points
// (_getOptions, optional, reports the kind's option bits).
//
// The list is filled on its first use, not when the API library loads: the
// token-storage library (libp11Depot.so.1, its SONAME) is then loaded from the API
// library's own folder by absolute path. A plug-in name is a plain file name
// or a short name ("p11Depot", see rtl/modules.h) beside the API library, or
// an absolute path; a relative path, a file that
// someone other than its owner or root may change, a library that does not
// load or that lacks _createDevice or _destroyDevice leaves the kind
// unregistered (logged). A plug-in's load handlers and _getOptions run while
// the list is filled, so they must not call the functions below.
#pragma once

#include <cstdint>

#include "rtl/TCString.h"
#include "api/flatapi/VyX509Devices.h"

class TCStringList;
class TVyXBaseDevStorage;

// One storage kind.
struct TVyXStorageDescriptor {
  char devChar = 0;      // '@' active PKCS#11 media, '#' passive PKCS#11 media, '$' HSM tokens
  TCString caption;      // translated
  TCString dllName;      // the plug-in; empty: a kind without plug-in (no device can be made)
  TCString defPassword;  // default PIN of the kind's media; empty: the device default
  uint32_t options = 0;
  uint32_t reserved = 0;
};

// The plug-in's entry points.
using TVyXCreateDevice = TVyXBaseDevStorage* (*)(const char* deviceName, char devChar);
using TVyXDestroyDevice = void (*)(TVyXBaseDevStorage* device);
using TVyXGetOptions = uint32_t (*)(char devChar);

// Fills the list with '@', '#' and '$' served by libp11Depot when it is
// empty; returns true.
// (VyX_InitSupportedDevices in the C header.)
extern "C" bool _VyX_InitSupportedDevices();
// Appends the HSM kind '$' once more (look-ups find the first entry).
void addHSMDevicesSupport();
// Loads the kind's plug-in and appends the kind; false (nothing added) when
// the plug-in cannot serve it. Fills the list first when it is still empty.
bool VyX_AddStorageKind(const TVyXStorageDescriptor& descriptor);

// True when the name's first character is the character of no kind. Inside
// the system the core library's VyX_IsFileContainer answers the same; the
// plain C symbol of that name is this function, for outside callers
// (VyX_IsFileContainerC in the C header).
extern "C" bool _VyX_IsFileContainer(const char* name);
// 0 for a file container, else the name's first character.
char VyX_GetContainerType(const char* name);
// Option bits of the name's kind, 0 when none.
uint32_t VyX_GetStorageOptions(const char* name);
// Appends each kind's caption tagged with its character, then, when
// withFile, "Файл на диске"; returns the number of items in the list.
int VyX_GetSupportedDevices(TCStringList& list, bool withFile);
// The password to use for a container: see the definition for the order.
// A default is kept per thread and stays valid until a call of the same
// thread answers another default (VyX_CheckDefPassword in the C header).
extern "C" const char* _VyX_CheckDefPassword(const char* name, const char* password);

// A flag that callers keep; the library itself does not consult it.
void VyX_SetDevInitialized(bool initialized);
bool VyX_DevInitialized();

// The kind's plug-in entry points, for the device interface; false when the
// character names no kind.
bool VyX_StorageKindEntries(char devChar, TVyXCreateDevice& create, TVyXDestroyDevice& destroy);
