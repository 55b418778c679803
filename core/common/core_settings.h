// Keys and passwords the core library falls back on. None is fixed in code:
// each is a setting whose default is the value in the table below; the program
// may replace it at start (the setters), and a user's configuration may give
// it in ~/.config/Velmar/VyX509Core.ini, section [Core].
//
// | setting                    | ini key                  | default                           |
// |----------------------------|--------------------------|-----------------------------------|
// | default GOST 28147 key     | DefaultGostKey (hex)     | kDefaultGostKeyValue              |
// | record / identifier key    | RecordKey (hex)          | kRecordKeyValue (same everywhere: |
// |                            |                          | identifiers are compared between  |
// |                            |                          | installations)                    |
// | fallback key password      | FallbackPassword         | "907153842"                       |
// | default container password | DefaultContainerPassword | "60719248"                        |
// | settings scrambling text   | SettingsKeyText          | "VyX509Core settings"             |
#pragma once

#include "rtl/TCString.h"

// 32 bytes: the GOST 28147 key used when a caller supplies none.
const unsigned char* VyX_DefGostKey();
void VyX_SetDefGostKey(const void* key32);

// 32 bytes: the key under which long octet strings, user IDs and record
// identifiers become 64-bit values.
const unsigned char* dmmKey();
void VyX_SetRecordKey(const void* key32);

// The password that stands for a missing one when a key is made from a password.
TCString VyX_FallbackPassword();
void VyX_SetFallbackPassword(const char* password);

// The password of a new key container and the default device PIN.
TCString VyX_DefContainerPassword();
void VyX_SetDefContainerPassword(const char* password);

// The key text under which short setting texts are scrambled.
TCString VyX_SettingsKeyText();
void VyX_SetSettingsKeyText(const char* text);
