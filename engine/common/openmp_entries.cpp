#include "engine/common/openmp_entries.h"

namespace velmar {
namespace {

// The sections of the innermost one-thread region on this thread: the
// number the next request gets and how many there are.
struct SectionsInProgress {
  unsigned next = 1;
  unsigned count = 0;
};
thread_local SectionsInProgress t_sections;
// The limit a caller set; as the runtime keeps it, readable back.
thread_local int t_maxActiveLevels = 1;

void Parallel(void (*body)(void*), void* data, unsigned, unsigned) { body(data); }

void ParallelSections(void (*body)(void*), void* data, unsigned, unsigned count, unsigned) {
  const SectionsInProgress outer = t_sections;
  t_sections = {1, count};
  body(data);
  t_sections = outer;
}

unsigned SectionsNext() { return t_sections.next <= t_sections.count ? t_sections.next++ : 0; }
void SectionsEndNowait() {}
void Barrier() {}
int InParallel() { return 0; }
int ThreadNum() { return 0; }
int NumThreads() { return 1; }
int ActiveLevel() { return 0; }
int MaxActiveLevels() { return t_maxActiveLevels; }
void SetMaxActiveLevels(int levels) {
  if (levels >= 0) t_maxActiveLevels = levels;
}

const OpenMpEntries kOneThread = {Parallel,   ParallelSections, SectionsNext, SectionsEndNowait,
                                  Barrier,    InParallel,       ThreadNum,    NumThreads,
                                  ActiveLevel, MaxActiveLevels, SetMaxActiveLevels};

template <class Function>
bool Find(OpenMpSymbolLookup lookup, void* context, const char* name, const char* version, Function& out) {
  out = reinterpret_cast<Function>(lookup(context, name, version));
  return out != nullptr;
}

}  // namespace

const OpenMpEntries& OneThreadOpenMpEntries() { return kOneThread; }

bool ResolveOpenMpEntries(OpenMpSymbolLookup lookup, void* context, OpenMpEntries& out) {
  OpenMpEntries found{};
  // The versions are those the entries had when they entered the runtime's
  // interface, the ones a link against it binds.
  const bool all = Find(lookup, context, "GOMP_parallel", "GOMP_4.0", found.parallel) &&
                   Find(lookup, context, "GOMP_parallel_sections", "GOMP_4.0", found.parallelSections) &&
                   Find(lookup, context, "GOMP_sections_next", "GOMP_1.0", found.sectionsNext) &&
                   Find(lookup, context, "GOMP_sections_end_nowait", "GOMP_1.0", found.sectionsEndNowait) &&
                   Find(lookup, context, "GOMP_barrier", "GOMP_1.0", found.barrier) &&
                   Find(lookup, context, "omp_in_parallel", "OMP_1.0", found.inParallel) &&
                   Find(lookup, context, "omp_get_thread_num", "OMP_1.0", found.threadNum) &&
                   Find(lookup, context, "omp_get_num_threads", "OMP_1.0", found.numThreads) &&
                   Find(lookup, context, "omp_get_active_level", "OMP_3.0", found.activeLevel) &&
                   Find(lookup, context, "omp_get_max_active_levels", "OMP_3.0", found.maxActiveLevels) &&
                   Find(lookup, context, "omp_set_max_active_levels", "OMP_3.0", found.setMaxActiveLevels);
  if (all) out = found;
  return all;
}

}  // namespace velmar
