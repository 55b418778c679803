// Symmetric throughput: AES-128-CBC and AES-256-CTR beside OpenSSL's EVP
// (run with OPENSSL_ia32cap="~0x200000200000000" to take AES-NI away from
// OpenSSL), GOST 28147-89 CFB and gamming beside the GOST engine.
#include <benchmark/benchmark.h>
#include <openssl/engine.h>
#include <openssl/evp.h>

#include <vector>

#include "tests/support/gost_engine.h"
#include "cryptolib/sym/sym_factory.h"

namespace {

using cryptolib::ISymCipher;

void OurCipher(benchmark::State& state, uint32_t code, uint32_t keyBits) {
  ISymCipher* c = nullptr;
  if (cryptolib::CreateSymCipher(code, nullptr, &c) != 0) {
    state.SkipWithError("CreateSymCipher failed");
    return;
  }
  std::vector<uint8_t> key(keyBits / 8, 0x3C), iv(c->GetIVSize(), 0x11);
  std::vector<uint8_t> data(state.range(0), 0x5A), out(data.size());
  c->SetKey(key.data(), keyBits, 1);
  c->SetIV(iv.data(), uint32_t(iv.size()));
  const uint32_t blocks = uint32_t(data.size() / c->GetBlockSize());
  for (auto _ : state) {
    c->ProcessBlocks(out.data(), data.data(), blocks);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  c->Release();
}

void OpenSslCipher(benchmark::State& state, const EVP_CIPHER* cipher, ENGINE* engine) {
  if (cipher == nullptr) {
    state.SkipWithError("cipher not available");
    return;
  }
  std::vector<uint8_t> key(EVP_CIPHER_key_length(cipher), 0x3C), iv(16, 0x11);
  std::vector<uint8_t> data(state.range(0), 0x5A), out(data.size() + 32);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_EncryptInit_ex(ctx, cipher, engine, key.data(), iv.data());
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  for (auto _ : state) {
    EVP_EncryptUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  EVP_CIPHER_CTX_free(ctx);
}

void GostEngineCipher(benchmark::State& state, int nid) {
  ENGINE* e = vytest::GostEngine();
  OpenSslCipher(state, e != nullptr ? ENGINE_get_cipher(e, nid) : nullptr, e);
}

// Codes: category 1, mode byte, cipher byte.
constexpr uint32_t kAes128Cbc = 0x01040004;
constexpr uint32_t kAes256Ctr = 0x01050006;
constexpr uint32_t kGostCfb = 0x01030003;
constexpr uint32_t kGostCtr = 0x01050003;

}  // namespace

BENCHMARK_CAPTURE(OurCipher, aes128_cbc, kAes128Cbc, 128u)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslCipher, aes128_cbc, EVP_aes_128_cbc(), nullptr)->Arg(8192);
BENCHMARK_CAPTURE(OurCipher, aes256_ctr, kAes256Ctr, 256u)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslCipher, aes256_ctr, EVP_aes_256_ctr(), nullptr)->Arg(8192);
// The engine meshes its key every KiB (CryptoPro parameters); 1 KiB runs avoid it.
BENCHMARK_CAPTURE(OurCipher, gost28147_cfb, kGostCfb, 256u)->Arg(1024);
BENCHMARK_CAPTURE(GostEngineCipher, gost89_cfb, NID_id_Gost28147_89)->Arg(1024);
BENCHMARK_CAPTURE(OurCipher, gost28147_ctr, kGostCtr, 256u)->Arg(1024);
BENCHMARK_CAPTURE(GostEngineCipher, gost89_cnt, NID_gost89_cnt)->Arg(1024);
