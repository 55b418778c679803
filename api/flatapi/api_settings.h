// Settings of the flat API's outside callers: VyX509API.ini in the user's
// settings folder (${XDG_CONFIG_HOME:-~/.config}/Velmar), section "[]".
//
//   dbgFlags        hexadecimal debug mask handed to the runtime (200: API trace)
//   dbgDir          folder of the runtime's debug log
//   dbLogin         object-database login used when a caller gives none
//   dbPassword      object-database password used when a caller gives none;
//                   read only from a file that no one but its owner may read
//                   (mode 0600), otherwise ignored and logged
//   alwaysDSTU7564  y/t/1: DSTU 4145 keys sign with DSTU 7564 everywhere
//   allowPrivateKeyExport  y/t/1: the flat API copies private keys of file
//                   containers out to callers (off by default)
//
// No login or password is built in: without the file both are empty.
#pragma once

#include <cstdint>

#include "rtl/secret.h"
#include "rtl/TCString.h"

struct TVyXApiSettings {
  uint32_t dbgFlags = 0;
  TCString dbgDir;
  TCString dbLogin;
  TCSecret dbPassword;
  bool alwaysDSTU7564 = false;
  bool allowPrivateKeyExport = false;
};

// The settings file's full name.
TCString apiSettingsFileName();
// Reads the file into the process-wide settings. Without the file, dbgFlags,
// dbgDir, alwaysDSTU7564 and allowPrivateKeyExport read back as their
// defaults and dbLogin and dbPassword keep what an earlier read gave; with
// it, the runtime's debug mask and log folder are set from it, and
// alwaysDSTU7564 sets the digest mapping mode to 2 at once. Answers whether
// alwaysDSTU7564 was on.
bool readApiSettings();
// A copy of the current settings.
TVyXApiSettings apiSettings();
// Whether private keys may be copied out through the flat API.
bool VyX_PrivateKeyExportAllowed();
