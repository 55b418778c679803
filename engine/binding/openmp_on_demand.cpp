// The OpenMP runtime's entries as the module's own functions, linked into the
// module in place of the runtime library: the runtime is loaded when the
// first of them is called, not with the module. Most processes that load the
// engine (an openssl command signing once) never run a parallel region and
// no longer pay for mapping, relocating and starting the runtime.
//
// The runtime loaded is the one a link would have named (its soname), so a
// host that already has it, as the core library's does, shares it with the
// module as before. Where it cannot be loaded, every region runs on the
// calling thread as a team of one, which OpenMP allows.
//
// Only the module is linked with this file: the test programs that link the
// engine's objects call the runtime directly.
#include <dlfcn.h>

#include "engine/common/engine_log.h"
#include "engine/common/openmp_entries.h"

namespace velmar {
namespace {

constexpr const char* kRuntimeSoname = "libgomp.so.1";

void* FindInRuntime(void* handle, const char* name, const char* version) { return dlvsym(handle, name, version); }

const OpenMpEntries& Runtime() {
  static const OpenMpEntries entries = [] {
    void* handle = dlopen(kRuntimeSoname, RTLD_NOW | RTLD_LOCAL);
    OpenMpEntries found{};
    if (handle != nullptr && ResolveOpenMpEntries(FindInRuntime, handle, found)) return found;
    VELMAR_LOG() << "OpenMP runtime " << kRuntimeSoname << " not usable: parallel regions run on one thread";
    return OneThreadOpenMpEntries();
  }();
  return entries;
}

}  // namespace
}  // namespace velmar

extern "C" {

void GOMP_parallel(void (*body)(void*), void* data, unsigned threads, unsigned flags) {
  velmar::Runtime().parallel(body, data, threads, flags);
}
void GOMP_parallel_sections(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags) {
  velmar::Runtime().parallelSections(body, data, threads, count, flags);
}
unsigned GOMP_sections_next() { return velmar::Runtime().sectionsNext(); }
void GOMP_sections_end_nowait() { velmar::Runtime().sectionsEndNowait(); }
void GOMP_barrier() { velmar::Runtime().barrier(); }
int omp_in_parallel() { return velmar::Runtime().inParallel(); }
int omp_get_thread_num() { return velmar::Runtime().threadNum(); }
int omp_get_num_threads() { return velmar::Runtime().numThreads(); }
int omp_get_active_level() { return velmar::Runtime().activeLevel(); }
int omp_get_max_active_levels() { return velmar::Runtime().maxActiveLevels(); }
void omp_set_max_active_levels(int levels) { velmar::Runtime().setMaxActiveLevels(levels); }

}  // extern "C"
