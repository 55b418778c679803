// The built-in default key profile (ID 0) with its print header and footer.
#pragma once

extern "C" {
// True when a profile with ID 0 is registered afterwards: one already was, or
// the built-in one was read and registered now.
bool initDefaultProfile();
}

// The built-in texts, as they are before translation.
const char* defaultProfileXml();
const char* defaultProfilePrintXml();
