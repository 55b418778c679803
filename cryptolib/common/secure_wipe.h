// Wiping of secrets (keys, schedules, nonces) that the optimiser cannot drop.
#pragma once

#include <cstddef>

namespace cryptolib {

void SecureWipe(void* data, std::size_t size);

}  // namespace cryptolib
