// The program's names in the configuration-macro registry: its folder and
// file, its application name and the per-application data folders in which
// the system descriptor, the profile templates and the update cache live.
// The data folders lie below the user's data folder, which the macros
// "ALLUSERS" and "PUBLIC" name.
#pragma once

#include "rtl/TCString.h"

// Sets "PROGRAMDIR", "APPLFILENAME", "ALLUSERS" and "PUBLIC", and the
// application name (the given one, or the program file name up to its last
// '.') when "APPL" is still empty or a name is given.
void setupApplicationMacros(const char* name = nullptr);
// A name that differs from "APPL" (ignoring letter case) becomes "APPL", and
// "APPLDATA" (named by "APPLDATA_NAME" when set), "XCFG", "PFT" and
// "UPDATES" follow it. An equal name changes nothing.
void setApplicationName(const char* name);
// The value of "APPL".
TCString applicationName();
