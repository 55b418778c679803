// The PKCS#11 modules that p11-kit registers on the machine: a module
// named "softhsm2" is described by "softhsm2.module" in the user's,
// the system's or the packages' module folder, whose "module:" line gives
// the module file (relative names lie in p11-kit's module folder).
#pragma once

#include <string>

// The absolute path of the module registered under the name, or "" when no
// registration names one or its file is missing.
std::string p11KitModulePath(const std::string& name);
