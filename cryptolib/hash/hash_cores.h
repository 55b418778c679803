// The hash core class behind each hash algorithm number (the low byte of a
// hash code, byte 1 of a generator code), for the factories that build
// objects over a core chosen at run time.
#pragma once

#include <cstdint>

#include "cryptolib/hash/dstu7564.h"
#include "cryptolib/hash/gost34311.h"
#include "cryptolib/hash/sha1.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/hash/sha3.h"

namespace cryptolib {

// Returns visit.template operator()<Core>() for the core of `algorithm`, or
// `unknown` for a number no core has.
template <class Visit>
int32_t WithHashCore(uint32_t algorithm, Visit&& visit, int32_t unknown) {
  switch (algorithm) {
    case 16: return visit.template operator()<CGOST3431195>();
    case 18: return visit.template operator()<CSHA160>();
    case 19: return visit.template operator()<CSHA224>();
    case 20: return visit.template operator()<CSHA256>();
    case 21: return visit.template operator()<CSHA384>();
    case 22: return visit.template operator()<CSHA512>();
    case 23: return visit.template operator()<CSHA512_224>();
    case 24: return visit.template operator()<CSHA512_256>();
    case 25: return visit.template operator()<CDSTU7564_256>();
    case 26: return visit.template operator()<CDSTU7564_384>();
    case 27: return visit.template operator()<CDSTU7564_512>();
    case 28: return visit.template operator()<CSHA3_224>();
    case 29: return visit.template operator()<CSHA3_256>();
    case 30: return visit.template operator()<CSHA3_384>();
    case 31: return visit.template operator()<CSHA3_512>();
    case 145: return visit.template operator()<CSHAKE_128>();
    case 146: return visit.template operator()<CSHAKE_256>();
    default: return unknown;
  }
}

}  // namespace cryptolib
