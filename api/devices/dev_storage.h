// The API library's side of the device storage: the device classes the core
// declares (core/csp_contract/storage_device.h, defined in dev_storage.cpp)
// and the process-wide progress display and PIN request hooks they use.
#pragma once

#include "api/flatapi/VyX509Devices.h"
#include "core/csp_contract/storage_device.h"

// The progress display and PIN request callbacks (VyX_SetDevPogress,
// VyX_SetGetDevPin, VyX_GetDevPin) are declared in the C header; a PIN request
// writes at most kDevPinBufferSize - 1 characters.
static_assert(kDevPinBufferSize == 65, "VyX_GetDevPin's buffer size is part of the flat interface");
// The progress display's show and hide; the core library calls them through
// its vy_ShowDevProgress / vy_HideDevProgress.
void VyX_ShowDevProgress(const char* text);
void VyX_HideDevProgress();
