// OpenSSL's own ECDSA signing and verification on a named curve, the side
// the library's signature benchmarks are compared with.
#pragma once

#include <benchmark/benchmark.h>
#include <openssl/ec.h>
#include <openssl/ecdsa.h>

#include <cstdint>
#include <vector>

inline void OpensslEcdsaSignLoop(benchmark::State& state, int curveNid) {
  EC_KEY* key = EC_KEY_new_by_curve_name(curveNid);
  EC_KEY_generate_key(key);
  const std::vector<uint8_t> hash(32, 0xA5);
  for (auto _ : state) {
    ECDSA_SIG* sig = ECDSA_do_sign(hash.data(), 32, key);
    benchmark::DoNotOptimize(sig);
    ECDSA_SIG_free(sig);
  }
  EC_KEY_free(key);
}

inline void OpensslEcdsaVerifyLoop(benchmark::State& state, int curveNid) {
  EC_KEY* key = EC_KEY_new_by_curve_name(curveNid);
  EC_KEY_generate_key(key);
  const std::vector<uint8_t> hash(32, 0xA5);
  ECDSA_SIG* sig = ECDSA_do_sign(hash.data(), 32, key);
  for (auto _ : state) benchmark::DoNotOptimize(ECDSA_do_verify(hash.data(), 32, sig, key));
  ECDSA_SIG_free(sig);
  EC_KEY_free(key);
}
