// Shared by the fuzz targets: a property that must hold for every input.
// A broken one aborts, so that libFuzzer keeps the input as a crash and the
// corpus replay fails its test.
#pragma once

#include <cstdio>
#include <cstdlib>

#define VY_FUZZ_CHECK(cond)                                                              \
  do {                                                                                   \
    if (!(cond)) {                                                                       \
      std::fprintf(stderr, "%s:%d: property broken: %s\n", __FILE__, __LINE__, #cond); \
      std::abort();                                                                      \
    }                                                                                    \
  } while (0)
