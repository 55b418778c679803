// The entry points of the OpenMP runtime that the crypto library's parallel
// regions call, as a table: resolved from the runtime once it is loaded, or
// the one-thread entries that run every region as a team of one.
#pragma once

namespace velmar {

struct OpenMpEntries {
  void (*parallel)(void (*body)(void*), void* data, unsigned threads, unsigned flags);
  void (*parallelSections)(void (*body)(void*), void* data, unsigned threads, unsigned count, unsigned flags);
  unsigned (*sectionsNext)();
  void (*sectionsEndNowait)();
  void (*barrier)();
  int (*inParallel)();
  int (*threadNum)();
  int (*numThreads)();
  int (*activeLevel)();
  int (*maxActiveLevels)();
  void (*setMaxActiveLevels)(int levels);
};

// Finds one versioned symbol of the runtime; null when it has none.
using OpenMpSymbolLookup = void* (*)(void* context, const char* name, const char* version);

// Fills `out` with the runtime's entries when `lookup` finds every one of
// them; false, `out` unchanged, when any is missing (never a mix).
bool ResolveOpenMpEntries(OpenMpSymbolLookup lookup, void* context, OpenMpEntries& out);

// Each region runs on the calling thread as a team of one: thread 0 of 1, no
// active level, the sections in order, barriers return at once.
const OpenMpEntries& OneThreadOpenMpEntries();

}  // namespace velmar
