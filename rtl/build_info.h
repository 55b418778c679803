// Version of this build, as the file-version helpers report it.
#pragma once

namespace rtl {

struct BuildVersion {
  unsigned major, minor, patch, build;
};

BuildVersion buildVersion();

}  // namespace rtl
