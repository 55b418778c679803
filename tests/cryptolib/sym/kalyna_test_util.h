// What the Kalyna tests share: the five block/key sizes with their cipher
// bytes.
#pragma once

#include <cstdint>

#include "sym_test_util.h"
#include "tests/support/test_seed.h"

namespace symtest {

struct KalynaVariant {
  uint32_t blockBits, keyBits, cipherByte;
};
constexpr KalynaVariant kKalynaVariants[] = {
    {128, 128, 7}, {128, 256, 8}, {256, 256, 9}, {256, 512, 10}, {512, 512, 11}};

inline uint32_t KalynaCipherByte(uint32_t blockBits, uint32_t keyBits) {
  for (const KalynaVariant& v : kKalynaVariants)
    if (v.blockBits == blockBits && v.keyBits == keyBits) return v.cipherByte;
  return 0;
}

}  // namespace symtest
