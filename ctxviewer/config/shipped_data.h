// The data files shipped with the program (system descriptor, crypto
// template, token-kind descriptor) live in the data folder of the program's
// prefix and are laid out as in the user's data folder ($APPLDATA$). At the
// start the program copies each one the user's folder lacks; files already
// there are the user's and stay as they are.
#pragma once

#include "rtl/TCString.h"

// The system's shipped data folder (getShippedDataPath: "<prefix>/share/velmar").
TCString shippedDataFolder();
// Copies every shipped file missing below the folder (the APPLDATA macro's
// when empty); the number copied.
int installShippedData(const char* toFolder = nullptr);
