// For the memcheck cases: the run's seeded stream with every byte it hands
// out marked undefined, so that the nonces and ephemeral keys drawn from it
// count as secrets.
#pragma once

#include <valgrind/memcheck.h>

#include "tests/support/test_rng.h"

namespace cryptolib::test {

class SecretRng : public SeededRng {
 public:
  int32_t GenerateRandom(void* out, uint32_t length) override {
    const int32_t status = SeededRng::GenerateRandom(out, length);
    if (status == kOk) VALGRIND_MAKE_MEM_UNDEFINED(out, length);
    return status;
  }
};

}  // namespace cryptolib::test
