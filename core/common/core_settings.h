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
//
// Every getter returns the caller's own copy, made under the lock, so that a
// setter running at the same time cannot tear or change what a caller holds;
// the copies are TCSecret and wiped when released.
#pragma once

#include "rtl/secret.h"

// 32 bytes: the GOST 28147 key used when a caller supplies none.
TCSecret VyX_DefGostKey();
void VyX_SetDefGostKey(const void* key32);

// 32 bytes: the key under which long octet strings, user IDs and record
// identifiers become 64-bit values.
TCSecret dmmKey();
void VyX_SetRecordKey(const void* key32);

// The password that stands for a missing one when a key is made from a password.
TCSecret VyX_FallbackPassword();
void VyX_SetFallbackPassword(const char* password);

// The password of a new key container and the default device PIN.
TCSecret VyX_DefContainerPassword();
void VyX_SetDefContainerPassword(const char* password);

// The key text under which short setting texts are scrambled.
TCSecret VyX_SettingsKeyText();
void VyX_SetSettingsKeyText(const char* text);
