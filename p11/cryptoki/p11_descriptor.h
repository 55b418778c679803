// The token-kind descriptor "p11Depot.xcfg": which token kinds exist, which
// module serves each, under which device kinds they are listed and their
// default PIN. Read once modules are needed; each kind is registered as a
// media kind and its module loaded.
#pragma once

#include "rtl/TCString.h"

// With modules loaded: their number, nothing read. Otherwise registers the
// facility 0x0C0 and reads the descriptor: 1 when read to the end, 0 when it
// is missing, refused, unparsable or has no "supportTokens".
int P11InitializeByDefList();
// Where the descriptor is looked for: the APPLDATA macro's folder, else the
// per-user data folder (${XDG_DATA_HOME:-~/.local/share}/Velmar); then the
// folder of the token-storage library. "" when neither file exists.
TCString p11DescriptorPath();
