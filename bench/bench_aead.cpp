// Authenticated encryption throughput: AES-GCM (128 and 256) and
// ChaCha20-Poly1305, ours beside OpenSSL's EVP, one 8 KiB message per
// iteration (nonce, data, tag); and the two halves of ChaCha20-Poly1305 on
// their own, the ChaCha20 stream and the Poly1305 MAC.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "cryptolib/sym/chacha20/poly1305.h"

#include "cryptolib/sym/factory/sym_factory.h"

namespace {

using cryptolib::ISymCipher;
using cryptolib::symcode::Make;

void OurAead(benchmark::State& state, uint32_t code, uint32_t keyBits) {
  ISymCipher* c = nullptr;
  if (cryptolib::CreateSymCipher(code, nullptr, &c) != 0) {
    state.SkipWithError("CreateSymCipher failed");
    return;
  }
  std::vector<uint8_t> key(keyBits / 8, 0x3C), nonce(12, 0x11);
  std::vector<uint8_t> data(state.range(0), 0x5A), out(data.size() + 16);
  c->SetKey(key.data(), keyBits, 1);
  const uint32_t blocks = uint32_t(data.size() / c->GetBlockSize());
  uint32_t written = 0;
  for (auto _ : state) {
    c->SetIV(nonce.data(), 12);
    c->ProcessBlocks(out.data(), data.data(), blocks);
    c->Final(out.data() + data.size(), &written, data.data() + data.size(), 0, 8, 0);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  c->Release();
}

void OpenSslAead(benchmark::State& state, const EVP_CIPHER* cipher) {
  std::vector<uint8_t> key(EVP_CIPHER_key_length(cipher), 0x3C), nonce(12, 0x11);
  std::vector<uint8_t> data(state.range(0), 0x5A), out(data.size() + 16);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, nullptr, key.data(), nullptr);
  int n = 0;
  for (auto _ : state) {
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, nonce.data());
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    EVP_EncryptFinal_ex(ctx, out.data() + n, &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, 16, out.data() + data.size());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  EVP_CIPHER_CTX_free(ctx);
}

void OurChaCha20Stream(benchmark::State& state, uint32_t code) {
  ISymCipher* c = nullptr;
  if (cryptolib::CreateSymCipher(code, nullptr, &c) != 0) {
    state.SkipWithError("CreateSymCipher failed");
    return;
  }
  std::vector<uint8_t> key(32, 0x3C), nonce(12, 0x11), data(state.range(0), 0x5A), out(data.size());
  c->SetKey(key.data(), 256, 1);
  for (auto _ : state) {
    c->SetIV(nonce.data(), 12);
    c->ProcessBlocks(out.data(), data.data(), uint32_t(data.size() / 64));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  c->Release();
}

void OpenSslChaCha20Stream(benchmark::State& state) {
  std::vector<uint8_t> key(32, 0x3C), iv(16, 0x11), data(state.range(0), 0x5A), out(data.size());
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, EVP_chacha20(), nullptr, key.data(), nullptr);
  int n = 0;
  for (auto _ : state) {
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, nullptr, iv.data());
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  EVP_CIPHER_CTX_free(ctx);
}

void OurPoly1305(benchmark::State& state) {
  std::vector<uint8_t> key(32, 0x3C), data(state.range(0), 0x5A), tag(16);
  cryptolib::CPoly1305 mac;
  for (auto _ : state) {
    mac.SetKey(key.data(), 256);
    mac.Update(data.data(), uint32_t(data.size()));
    mac.Final(tag.data());
    benchmark::DoNotOptimize(tag.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslPoly1305(benchmark::State& state) {
  std::vector<uint8_t> key(32, 0x3C), data(state.range(0), 0x5A), tag(16);
  EVP_MAC* poly = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
  EVP_MAC_CTX* ctx = poly != nullptr ? EVP_MAC_CTX_new(poly) : nullptr;
  if (ctx == nullptr) {
    state.SkipWithError("POLY1305 not available");
    EVP_MAC_free(poly);
    return;
  }
  size_t written = 0;
  for (auto _ : state) {
    EVP_MAC_init(ctx, key.data(), key.size(), nullptr);
    EVP_MAC_update(ctx, data.data(), data.size());
    EVP_MAC_final(ctx, tag.data(), &written, tag.size());
    benchmark::DoNotOptimize(tag.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  EVP_MAC_CTX_free(ctx);
  EVP_MAC_free(poly);
}

constexpr uint32_t kCipher = cryptolib::symcode::kCategoryCipher;
const uint32_t kAes128Gcm = Make(kCipher, cryptolib::symcode::kModeGcm, cryptolib::symcode::kAes128);
const uint32_t kAes256Gcm = Make(kCipher, cryptolib::symcode::kModeGcm, cryptolib::symcode::kAes256);
const uint32_t kChaChaPoly = Make(kCipher, cryptolib::symcode::kModeChaCha20Poly1305, cryptolib::symcode::kChaCha20);
const uint32_t kChaChaStream = Make(kCipher, cryptolib::symcode::kModeChaCha20, cryptolib::symcode::kChaCha20);

}  // namespace

BENCHMARK_CAPTURE(OurAead, aes128_gcm, kAes128Gcm, 128u)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslAead, aes128_gcm, EVP_aes_128_gcm())->Arg(8192);
BENCHMARK_CAPTURE(OurAead, aes256_gcm, kAes256Gcm, 256u)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslAead, aes256_gcm, EVP_aes_256_gcm())->Arg(8192);
// ChaCha20-Poly1305 and its halves also at short messages, where the
// per-message set-up (the one-time key block, the powers of r) weighs most.
BENCHMARK_CAPTURE(OurAead, chacha20_poly1305, kChaChaPoly, 256u)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslAead, chacha20_poly1305, EVP_chacha20_poly1305())->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK_CAPTURE(OurChaCha20Stream, chacha20, kChaChaStream)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(OpenSslChaCha20Stream)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(OurPoly1305)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
BENCHMARK(OpenSslPoly1305)->Arg(64)->Arg(256)->Arg(1024)->Arg(8192);
