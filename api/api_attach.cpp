// Attach work of the API library: remembers its own module, registers the
// texts of its result codes and installs what the core library calls back.
#include <dlfcn.h>

#include "api/csp/error_texts.h"
#include "api/csp/library_services.h"
#include "api/csp/x509_csp.h"
#include "api/db/obj_info.h"
#include "core/csp_contract/csp_contract.h"
#include "core/x509/x509_key_finder.h"

namespace {

void* g_apiModule = nullptr;

__attribute__((constructor)) void apiAttach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&apiAttach), &info) != 0) g_apiModule = info.dli_fbase;
  registerErrorFacilities();
  setVyXCertDateAdjuster(apiAjustCertNBDate);
  setVyXPrivateKeyFinder(findCspSigningKey);
  installObjInfoServices();
  setVyXCspMaker([]() -> TVyXCspInterface* { return new TVyX509Csp(); });
}

}  // namespace

void* VyX_ApiModuleHandle() { return g_apiModule; }
