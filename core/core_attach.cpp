// Attach and detach work of the core library: runs when the library is
// loaded, before the program's main(), and when it is unloaded. It relies on
// no other library's static objects; everything it touches here is plain
// data or function-local state.
#include "core/oid/oid_table.h"
#include "core/velmar_engine/fatal_abort.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

__attribute__((constructor)) void coreAttach() {
  // A missing or failing engine is not fatal: stock algorithms still work.
  VyX_OSSLInit();
  VyXRegisterObjects();
  installFatalAbortHandler();
}

__attribute__((destructor)) void coreDetach() { VyX_OSSLCleanup(); }

}  // namespace
