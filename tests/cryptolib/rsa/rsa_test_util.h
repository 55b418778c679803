// Keys and generators shared by the RSA tests.
#pragma once

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_factory.h"
#include "tests/support/test_rng.h"

namespace cryptolib::test {

inline constexpr uint32_t kRSACode = 0x05000029;
inline constexpr int kCiSizes[] = {512, 1024, 1536, 2048, 3072, 4096};
inline constexpr int kSlowSizes[] = {7168, 7680, 8192, 15360, 16384};
inline constexpr int kAllSizes[] = {512, 1024, 1536, 2048, 3072, 4096, 7168, 7680, 8192, 15360, 16384};
inline constexpr uint32_t kModes[] = {0, 1, 2, 3, 4};

struct KeyDeleter {
  template <class Key>
  void operator()(Key* key) const {
    ReleaseKey(key);
  }
};
using PrivateKeyPtr = std::unique_ptr<IEPrivateKey, KeyDeleter>;
using PublicKeyPtr = std::unique_ptr<IEPublicKey, KeyDeleter>;

inline PrivateKeyPtr MakeKey(IRNG* rng, int bits, uint32_t mode) {
  IEPrivateKey* key = nullptr;
  EXPECT_EQ(CreateAsymmetricEncryption(kRSACode, rng, static_cast<uint32_t>(bits), 0, mode, &key), kOk);
  return PrivateKeyPtr(key);
}

inline PublicKeyPtr PublicOf(IEPrivateKey* key, int32_t expected = kOk) {
  IEPublicKey* pub = nullptr;
  EXPECT_EQ(key->GetPublicKey(&pub), expected);
  return PublicKeyPtr(pub);
}

inline std::vector<uint8_t> ExportKey(IEPrivateKey* key, uint32_t format, int32_t expected = kOk) {
  uint32_t length = 0;
  EXPECT_EQ(key->GetPrivateKey(nullptr, &length, format), kNullPointer);
  std::vector<uint8_t> out(length);
  EXPECT_EQ(key->GetPrivateKey(out.data(), &length, format), expected);
  return out;
}

// A test generator whose draws are serialised, as the library's own
// generators serialise theirs: the two prime searches draw at once.
template <class Rng>
class Serialized : public Rng {
 public:
  using Rng::Rng;
  int32_t GenerateRandom(void* out, uint32_t length) override {
    std::lock_guard<std::mutex> lock(mutex_);
    return Rng::GenerateRandom(out, length);
  }

 private:
  std::mutex mutex_;
};

// SHA-256 of (seed, counter) blocks under a lock: the same stream from the
// same seed, and safe for the two prime searches that draw at once.
class StreamRng : public TestRngBase {
 public:
  explicit StreamRng(uint64_t seed) : seed_(seed) {}
  int32_t GenerateRandom(void* out, uint32_t length) override {
    if (out == nullptr || length == 0) return kNullPointer;
    std::lock_guard<std::mutex> lock(mutex_);
    auto* p = static_cast<uint8_t*>(out);
    for (uint32_t i = 0; i < length; ++i) {
      if (used_ == sizeof block_) Refill();
      p[i] = block_[used_++];
    }
    drawn_ += length;
    ++calls_;
    return kOk;
  }
  uint64_t BytesDrawn() const { return drawn_; }
  uint64_t Calls() const { return calls_; }

 private:
  void Refill() {
    uint8_t input[16];
    std::memcpy(input, &seed_, 8);
    std::memcpy(input + 8, &counter_, 8);
    ++counter_;
    SHA256(input, sizeof input, block_);
    used_ = 0;
  }
  std::mutex mutex_;
  uint64_t seed_;
  uint64_t counter_ = 0;
  uint8_t block_[32] = {};
  size_t used_ = sizeof block_;
  uint64_t drawn_ = 0;
  uint64_t calls_ = 0;
};

}  // namespace cryptolib::test
