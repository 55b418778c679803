// Small helpers shared by the hash tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cryptolib/hash/ihash.h"
#include "tests/support/test_rng.h"

namespace vytest {

// Hash objects are given back through Release, not delete, so the smart pointer needs this
// deleter.
struct HashReleaser {
  void operator()(cryptolib::IHash* h) const {
    if (h != nullptr) h->Release();
  }
};
using HashPtr = std::unique_ptr<cryptolib::IHash, HashReleaser>;

// EXPECT is used because ASSERT can't appear in a function that returns a value. A failed creation
// is therefore reported with its code in hex, and execution carries on.
inline HashPtr MakeHash(uint32_t code) {
  cryptolib::IHash* raw = nullptr;
  EXPECT_EQ(cryptolib::CreateHash(code, &raw), 0) << std::hex << code;
  return HashPtr(raw);
}

// Whole-byte message, then `bits` trailing bits of `last` (0 for none).
inline std::vector<uint8_t> Digest(cryptolib::IHash& h, const std::vector<uint8_t>& message, uint8_t last = 0,
                                   uint32_t bits = 0, const void* startVector = nullptr, uint32_t svLength = 0) {
  // Starting with Init lets one object serve several digests in a row.
  EXPECT_EQ(h.Init(startVector, svLength), 0);
  EXPECT_EQ(h.Update(message.data(), uint32_t(message.size())), 0);
  EXPECT_EQ(bits == 0 ? h.Final() : h.FinalBits(last, bits), 0);
  std::vector<uint8_t> value(h.GetHashSize());
  EXPECT_EQ(h.GetHashValue(value.data(), uint32_t(value.size())), 0);
  return value;
}

// n bytes from the test's seeded stream.
inline std::vector<uint8_t> RandomBytes(size_t n) {
  std::vector<uint8_t> v(n);
  cryptolib::test::SeededRng rng;
  // The guard skips the generator for n = 0, when data() may be null.
  if (n != 0) { EXPECT_EQ(rng.GenerateRandom(v.data(), uint32_t(n)), 0); }
  return v;
}

inline std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

}  // namespace vytest
