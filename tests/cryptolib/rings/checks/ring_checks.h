// Checks of a ring or field object against GMP on random reduced operands:
// every arithmetic slot of the interface, in place and with a separate result.
#pragma once

#include <gmpxx.h>

#include "cryptolib/rings/checks/ring_slots.h"
#include "cryptolib/rings/gmp_numbers.h"

namespace cryptolib::test {

// Slots shared by IRing and IField; elements hold values below m.
void CheckCommonSlots(RingSlots& obj, const mpz_class& m, RandomNumbers& rnd, int rounds);

// Inverse against GMP: r = a^-1 when it exists, r untouched otherwise.
void CheckInverse(RingSlots& obj, const mpz_class& m, RandomNumbers& rnd, int rounds);

}  // namespace cryptolib::test
