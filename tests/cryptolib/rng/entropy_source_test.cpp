// The entropy cache's serving order and refills, the kernel source behind it,
// and what the generators do when entropy cannot be had.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "cryptolib/hash/hmac.h"
#include "cryptolib/hash/sha2.h"
#include "cryptolib/rng/dstu4145_drbg.h"
#include "cryptolib/rng/drbg_ciphers.h"
#include "cryptolib/rng/hmac_drbg.h"
#include "cryptolib/rng/os_randomize.h"
#include "cryptolib/rng/rng_front.h"
#include "rng_test_util.h"

namespace cryptolib::test {
namespace {

std::vector<uint8_t> Stream(uint64_t seed, uint64_t from, uint64_t to) {
  std::vector<uint8_t> bytes;
  for (uint64_t i = from; i < to; ++i) bytes.push_back(StreamByte(seed, i));
  return bytes;
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

TEST(EntropyCache, ServesFromTheTopAndRefillsWhenEmpty) {
  ResetScript(7);
  ScriptedEntropy source;
  std::vector<uint8_t> out(600);
  ASSERT_EQ(source.GetBytes(out.data(), 600), kOk);
  // Empty cache: a refill, all 512 bytes, a second refill, its top 88 bytes.
  EXPECT_EQ(Script().refills, 2);
  EXPECT_EQ(out, Concat(Stream(7, 0, 512), Stream(7, 1024 - 88, 1024)));
  EXPECT_EQ(source.FillCount(), 512u - 88u);

  ResetScript(8);
  ScriptedEntropy exact;
  std::vector<uint8_t> first(10), second(502);
  ASSERT_EQ(exact.GetBytes(first.data(), 10), kOk);
  ASSERT_EQ(exact.GetBytes(second.data(), 502), kOk);
  EXPECT_EQ(first, Stream(8, 502, 512));
  EXPECT_EQ(second, Stream(8, 0, 502));
  EXPECT_EQ(Script().refills, 1);
  uint8_t one = 0;
  ASSERT_EQ(exact.GetBytes(&one, 1), kOk);
  EXPECT_EQ(Script().refills, 2);
  EXPECT_EQ(one, StreamByte(8, 1023));
}

TEST(EntropyCache, FailedRefillEndsTheRequest) {
  ResetScript(9);
  Script().fail = true;
  ScriptedEntropy source;
  uint8_t out[16];
  EXPECT_EQ(source.GetBytes(out, sizeof out), kNotAvailable);
  EXPECT_EQ(Script().refills, 1);  // one attempt, no loop
}

ssize_t FailingRead(void*, size_t) {
  errno = EIO;
  return -1;
}
ssize_t EmptyRead(void*, size_t) { return 0; }
ssize_t TrickleRead(void* buffer, size_t length) {
  static uint8_t next = 0;
  const size_t n = length < 7 ? length : 7;
  for (size_t i = 0; i < n; ++i) static_cast<uint8_t*>(buffer)[i] = next++;
  return static_cast<ssize_t>(n);
}

// Restores the kernel reader when a test ends.
struct ReaderGuard {
  explicit ReaderGuard(OsEntropyReader reader) { ReplaceOsEntropyReader(reader); }
  ~ReaderGuard() { ReplaceOsEntropyReader(nullptr); }
};

TEST(OsRandomize, FillsItsCacheFromTheKernel) {
  COSRandomize source;
  uint8_t a[32], b[32];
  ASSERT_EQ(source.GetBytes(a, 32), kOk);
  EXPECT_EQ(source.FillCount(), 480u);
  ASSERT_EQ(source.GetBytes(b, 32), kOk);
  EXPECT_NE(std::memcmp(a, b, 32), 0);
  {
    ReaderGuard trickle(&TrickleRead);  // short reads are continued
    COSRandomize other;
    uint8_t c[8];
    EXPECT_EQ(other.GetBytes(c, 8), kOk);
  }
  for (OsEntropyReader broken : {&FailingRead, &EmptyRead}) {
    ReaderGuard guard(broken);
    COSRandomize failing;
    uint8_t c[8];
    EXPECT_EQ(failing.GetBytes(c, 8), kNotAvailable);
    EXPECT_EQ(failing.FillCount(), 0u);
  }
}

using ScriptedHmac = TRNG<THMACDRBG<512, THMAC<CSHA256>, ScriptedEntropy>>;
using ScriptedGost = TRNG<TDSTU41452002_DRBG<512, TDrbgGost28147, ScriptedEntropy>>;

template <class T>
T* Make() {
  return new T(0x07000000);
}

// Failed instantiation and failed reseeds give no output; a failed reseed is
// tried again by the next request, and a failed re-instantiation leaves the
// generator unusable until one succeeds.
TEST(EntropyFailure, NoOutputWithoutEntropy) {
  for (int kind = 0; kind < 2; ++kind) {
    SCOPED_TRACE(kind);
    ResetScript(11);
    Script().chunk = 1;  // nothing is left in the cache between reads
    IRNG* rng = kind == 0 ? static_cast<IRNG*>(Make<ScriptedHmac>()) : Make<ScriptedGost>();
    Script().fail = true;
    EXPECT_EQ(rng->Instantiate(nullptr, 0), kNotAvailable);
    EXPECT_EQ(rng->CheckInstantiated(), kNotReady);
    Script().fail = false;
    ASSERT_EQ(rng->Instantiate(nullptr, 0), kOk);

    const uint64_t interval = 1;  // every request reseeds
    ASSERT_EQ(rng->SetParam(5, &interval, 8, 0), kOk);
    Script().fail = true;
    std::vector<uint8_t> out(64, 0xA5);
    const int before = Script().refills;
    EXPECT_EQ(rng->GenerateRandom(out.data(), 64), kNotAvailable);
    EXPECT_EQ(out, std::vector<uint8_t>(64, 0xA5));
    EXPECT_EQ(rng->GenerateByte(), 0);
    EXPECT_GT(Script().refills, before + 1);  // the second request tried again
    Script().fail = false;
    EXPECT_EQ(rng->GenerateRandom(out.data(), 64), kOk);
    EXPECT_NE(out, std::vector<uint8_t>(64, 0xA5));

    Script().fail = true;
    EXPECT_NE(rng->Instantiate(nullptr, 0), kOk);
    EXPECT_EQ(rng->CheckInstantiated(), kNotReady);
    EXPECT_EQ(rng->GenerateRandom(out.data(), 64), kNotReady);
    Script().fail = false;
    EXPECT_EQ(rng->Instantiate(nullptr, 0), kOk);
    EXPECT_EQ(rng->GenerateRandom(out.data(), 64), kOk);
    rng->Release();
  }
}

}  // namespace
}  // namespace cryptolib::test
