// Attach work of the token-storage library: it only keeps its module handle.
#include <dlfcn.h>

namespace {

void* g_p11Module = nullptr;

__attribute__((constructor)) void p11Attach() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&p11Attach), &info) != 0) g_p11Module = info.dli_fbase;
}

}  // namespace

void* P11ModuleHandle() { return g_p11Module; }
