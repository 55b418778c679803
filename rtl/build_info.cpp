/*
 * Reports the version numbers the build supplies through its VY_VERSION macros.
 */
#include "rtl/build_info.h"

namespace rtl {

BuildVersion buildVersion() { return {VY_VERSION_MAJOR, VY_VERSION_MINOR, VY_VERSION_PATCH, VY_VERSION_BUILD}; }

}  // namespace rtl
