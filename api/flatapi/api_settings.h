// Settings of the API library read from VyX509API.ini in the user's
// settings folder (${XDG_CONFIG_HOME:-$HOME/.config}/Velmar), section "[]".
#pragma once

// "allowPrivateKeyExport": whether the flat API may copy a container's
// private key out to the caller; off unless the file turns it on.
bool vyxPrivateKeyExportAllowed();
