// Attach work of the API library.
#include <dlfcn.h>

namespace {

void* g_apiModule = nullptr;

__attribute__((constructor)) void apiAttach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&apiAttach), &info) != 0) g_apiModule = info.dli_fbase;
}

}  // namespace

void* VyX_ApiModuleHandle() { return g_apiModule; }
