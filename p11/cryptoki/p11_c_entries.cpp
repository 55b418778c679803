// Plain C names of the module-list start and stop, which the API library
// looks up in this plug-in by name.
#include "core/common/result_codes.h"
#include "p11/cryptoki/p11_descriptor.h"
#include "p11/cryptoki/p11_lib.h"

extern "C" __attribute__((visibility("default"))) int p11InitializeByDefListC() __asm__("P11InitializeByDefList");
extern "C" __attribute__((visibility("default"))) int p11DeinitializeC() __asm__("P11Deinitialize");

int p11InitializeByDefListC() {
  try {
    return P11InitializeByDefList();
  } catch (...) {
    return static_cast<int>(vyrc::kOperationFailed);
  }
}

int p11DeinitializeC() {
  try {
    P11Deinitialize();
    return 0;
  } catch (...) {
    return static_cast<int>(vyrc::kOperationFailed);
  }
}
