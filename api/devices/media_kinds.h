// The process-wide registry of media (token) kinds, filled by the
// token-storage library from its token-kind descriptor and read by device
// names, container names and certificates' token information.
#pragma once

#include "core/csp_contract/media_records.h"
#include "core/csp_contract/csp_contract.h"

// Appends a copy unless a kind with the same media type is registered (the first registration wins).
void registerMediaDescriptor(const TCMediaDescriptor& descriptor);
// Look-ups by media type and the token prefix and type of a kind are the
// core library's VyX_GetTMediaDescriptor, VyX_GetTokenPfx and VyX_GetTokenType
// (core/csp_contract/csp_contract.h), which this registry answers.
// The first kind whose prefix equals the name's first three characters in upper case; null when none.
TCMediaDescriptor* VyX_GetTMediaDescriptor(const char* tokenName);
// The kind's caption, "Неизвестный тип устройства" when none.
TCString VyX_GetTMediaCaption(int type);
// Number of registered kinds.
int VyX_MediaKindsCount();
