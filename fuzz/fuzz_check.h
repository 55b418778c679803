// Shared by the fuzz targets: a property that must hold for every input.
// A broken one aborts, so that libFuzzer keeps the input as a crash and the
// corpus replay fails its test.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#define VY_FUZZ_CHECK(cond)                                                              \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)

namespace vyfuzz {

// The page writers emit no scripts: one in a page came from the input unescaped.
inline void checkNoScript(const char* page) { VY_FUZZ_CHECK(strcasestr(page, "<script") == nullptr); }

}  // namespace vyfuzz
