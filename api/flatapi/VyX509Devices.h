/* The flat C interface of the API library: storage media (files, tokens,
   HSMs) by container name ("<kind>:<device name>", the device name empty
   for the first connected medium). Every function is exported under its
   plain name and again with a leading underscore.

   Output buffers take an in/out length: without a buffer the needed length
   (with the terminating zero) is answered; a buffer that is too small
   answers 0xC0800006 with the needed length. */
#ifndef VYX509DEVICES_H
#define VYX509DEVICES_H

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Fills the list of storage kinds with '@', '#' and '$' served by the token
   library when it is empty; answers true. */
bool VyX_InitSupportedDevices(void);

/* True when the name is a plain file path (its first character names no
   storage kind). In C++ the core library has a C++ function of the same
   name; C++ callers reach this entry point as VyX_IsFileContainerC. */
#ifdef __cplusplus
bool VyX_IsFileContainerC(const char* name) __asm__("VyX_IsFileContainer");
#else
bool VyX_IsFileContainer(const char* name);
#endif

/* The password to use for a container: the given one, or the medium's
   default when none is given. A default is kept per thread and stays valid
   until a call of the same thread answers another. */
const char* VyX_CheckDefPassword(const char* name, const char* password);

/* A success of VyX_FileExistsEx without PIN and output. */
bool VyX_FileExists(const char* name);
/* Opens the device with the PIN and asks whether the container exists; the
   device's media ID text (token prefix and serial) goes to out. 0xC0800041
   when no device can be made, 0xC0800019 when the container is missing,
   else the open result. */
uint32_t VyX_FileExistsEx(const char* name, const char* pin, char* out, uint32_t* outLength);
/* Opens the device with the PIN and erases it. 0xC0800041 when no device
   can be made. */
uint32_t VyX_CleanStorage(const char* name, const char* pin);
/* The media ID text of the device without opening it: the token prefix of
   its media type. 0xC0800041 when no device can be made. */
uint32_t VyX_GetDeviceInfo(const char* name, char* out, uint32_t* outLength);
/* The name of the one connected medium of the name's kind, cut to size - 1
   bytes: 0xC0C00302 when none is connected, 0xC0C00308 when several are. */
uint32_t VyX_GetNearestConnected(const char* name, char* out, uint32_t size);

/* The callback of VyX_TKN_ListTokens: non-zero stops the walk. */
typedef int (*TVyXTokenNameCallback)(const char* deviceName, void* user);
/* Calls back with each connected medium of the kind; 0xC0800024 when the
   callback stops the walk. */
uint32_t VyX_TKN_ListTokens(TVyXTokenNameCallback callback, void* user, char devChar);
/* 0xC0800016 when the medium holds a container, 0 when it holds none, else
   the failure. */
uint32_t VyX_TKN_AlreadyHaseKeys(const char* name, const char* pin);
uint32_t VyX_TKN_CleanStorage(const char* name, const char* pin);

/* Progress display around device reads and writes: show(text, user),
   hide(user). */
typedef void (*TVyXDevProgressShow)(const char* text, void* user);
typedef void (*TVyXDevProgressHide)(void* user);
void VyX_SetDevPogress(TVyXDevProgressShow show, TVyXDevProgressHide hide, void* user);

/* PIN request: writes a PIN of at most 64 bytes and its terminating zero
   into the buffer; true when one was entered. */
typedef bool (*TVyXDevPinRequest)(char* pin, void* user);
void VyX_SetGetDevPin(TVyXDevPinRequest request, void* user);
/* False when no PIN request is installed, else the request's answer; the
   buffer holds 65 bytes. */
bool VyX_GetDevPin(char* pin);

#ifdef __cplusplus
}
#endif

#endif /* VYX509DEVICES_H */
