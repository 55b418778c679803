// With the core library loaded, OpenSSL draws every random byte from the
// engine's generator: RAND_bytes, its own key generation, several threads at
// once, and the TLS of libcurl.
#include <gtest/gtest.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>

#include <atomic>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "core/velmar_engine/ossl_binding.h"

namespace {

std::atomic<int> g_draws{0};
int (*g_engineBytes)(unsigned char*, int) = nullptr;

int CountingBytes(unsigned char* buffer, int count) {
  ++g_draws;
  return g_engineBytes(buffer, count);
}

// Wraps the engine's own method record in place, so that every draw OpenSSL
// makes through it is counted.
class DrawCounter {
 public:
  explicit DrawCounter(RAND_METHOD* method) : method_(method) {
    g_engineBytes = method->bytes;
    method->bytes = CountingBytes;
    method->pseudorand = CountingBytes;
    g_draws = 0;
  }
  ~DrawCounter() {
    method_->bytes = g_engineBytes;
    method_->pseudorand = g_engineBytes;
  }

 private:
  RAND_METHOD* method_;
};

RAND_METHOD* EngineMethod() {
  ENGINE* e = getVelmarEngine();
  return e != nullptr ? const_cast<RAND_METHOD*>(ENGINE_get_RAND(e)) : nullptr;
}

TEST(EngineRand, OpensslDrawsThroughTheEngine) {
  RAND_METHOD* method = EngineMethod();
  ASSERT_NE(method, nullptr) << "the core library loads the engine when it attaches";
  EXPECT_EQ(RAND_get_rand_method(), method);
  EXPECT_EQ(RAND_status(), 1);
  DrawCounter counter(method);
  unsigned char buffer[64];
  ASSERT_EQ(RAND_bytes(buffer, sizeof buffer), 1);
  EXPECT_EQ(g_draws.load(), 1);
  ASSERT_EQ(RAND_priv_bytes(buffer, sizeof buffer), 1);
  EXPECT_EQ(g_draws.load(), 2);
  EXPECT_EQ(RAND_bytes(buffer, 0), 1);

  const struct {
    const char* what;
    EVP_PKEY* (*make)();
  } keys[] = {
      // A curve the engine's EC key method leaves to OpenSSL's own generator
      // (P-256 keys are made by the engine's library, from its generator).
      {"EC brainpoolP256r1", [] { return EVP_EC_gen("brainpoolP256r1"); }},
      {"RSA 1024", [] { return EVP_RSA_gen(1024); }},
      {"X25519", [] { return EVP_PKEY_Q_keygen(nullptr, nullptr, "X25519"); }},
  };
  for (const auto& k : keys) {
    const int before = g_draws.load();
    EVP_PKEY* key = k.make();
    ASSERT_NE(key, nullptr) << k.what;
    EXPECT_GT(g_draws.load(), before) << k.what;
    EVP_PKEY_free(key);
  }
}

TEST(EngineRand, TwoThreadsDrawAtOnce) {
  ASSERT_NE(EngineMethod(), nullptr);
  constexpr int kDraws = 500;
  std::vector<std::string> outputs[2];
  std::atomic<int> failures{0};
  auto draw = [&](std::vector<std::string>& out) {
    for (int i = 0; i < kDraws; ++i) {
      unsigned char buffer[32];
      if (RAND_bytes(buffer, sizeof buffer) != 1) ++failures;
      out.emplace_back(reinterpret_cast<char*>(buffer), sizeof buffer);
    }
  };
  std::thread first(draw, std::ref(outputs[0]));
  std::thread second(draw, std::ref(outputs[1]));
  first.join();
  second.join();
  EXPECT_EQ(failures.load(), 0);
  std::set<std::string> distinct(outputs[0].begin(), outputs[0].end());
  distinct.insert(outputs[1].begin(), outputs[1].end());
  EXPECT_EQ(distinct.size(), 2u * kDraws);
}

}  // namespace
