// Symmetric throughput: AES-128 and AES-256 in CBC (both directions), CTR and
// ECB beside OpenSSL's EVP, Kalyna CTR with OpenSSL's AES-CTR as the scale,
// GOST 28147-89 CFB and gamming beside the GOST engine. Both sides take their
// hardware paths; VY_PORTABLE_CRYPTO=1 with OPENSSL_ia32cap="~0x200000200000000"
// compares the portable code.
#include <benchmark/benchmark.h>
#include <openssl/engine.h>
#include <openssl/evp.h>

#include <string>
#include <vector>

#include "cryptolib/sym/factory/sym_factory.h"
#include "tests/support/gost_engine.h"

namespace {

using cryptolib::ISymCipher;

void OurCipher(benchmark::State& state, uint32_t code, uint32_t keyBits, bool encrypt = true) {
  ISymCipher* c = nullptr;
  if (cryptolib::CreateSymCipher(code, nullptr, &c) != 0) {
    state.SkipWithError("CreateSymCipher failed");
    return;
  }
  std::vector<uint8_t> key(keyBits / 8, 0x3C), iv(c->GetIVSize(), 0x11);
  std::vector<uint8_t> data(state.range(0), 0x5A), out(data.size());
  c->SetKey(key.data(), keyBits, encrypt ? 1 : 0);
  c->SetIV(iv.data(), uint32_t(iv.size()));
  const uint32_t blocks = uint32_t(data.size() / c->GetBlockSize());
  for (auto _ : state) {
    c->ProcessBlocks(out.data(), data.data(), blocks);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  c->Release();
}

void OpenSslCipher(benchmark::State& state, const EVP_CIPHER* cipher, ENGINE* engine, bool encrypt = true) {
  if (cipher == nullptr) {
    state.SkipWithError("cipher not available");
    return;
  }
  std::vector<uint8_t> key(EVP_CIPHER_key_length(cipher), 0x3C), iv(16, 0x11);
  std::vector<uint8_t> data(state.range(0), 0x5A), out(data.size() + 32);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, cipher, engine, key.data(), iv.data(), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  int n = 0;
  for (auto _ : state) {
    EVP_CipherUpdate(ctx, out.data(), &n, data.data(), int(data.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
  EVP_CIPHER_CTX_free(ctx);
}

void GostEngineCipher(benchmark::State& state, int nid) {
  ENGINE* e = vytest::GostEngine();
  OpenSslCipher(state, e != nullptr ? ENGINE_get_cipher(e, nid) : nullptr, e);
}

// The AES rows: each key size, mode and direction, ours beside EVP's cipher.
struct AesRow {
  const char* name;
  uint32_t mode;  // the mode byte of our algorithm code
  bool encrypt;
  const EVP_CIPHER* (*evp128)();
  const EVP_CIPHER* (*evp256)();
};
const AesRow kAesRows[] = {
    {"cbc", cryptolib::symcode::kModeCbc, true, EVP_aes_128_cbc, EVP_aes_256_cbc},
    {"cbc_decrypt", cryptolib::symcode::kModeCbc, false, EVP_aes_128_cbc, EVP_aes_256_cbc},
    {"ctr", cryptolib::symcode::kModeCtr, true, EVP_aes_128_ctr, EVP_aes_256_ctr},
    {"ecb", cryptolib::symcode::kModeEcb, true, EVP_aes_128_ecb, EVP_aes_256_ecb},
};

const bool kAesRowsRegistered = [] {
  for (const uint32_t bits : {128u, 256u}) {
    for (const auto& row : kAesRows) {
      const std::string name = "aes" + std::to_string(bits) + "_" + row.name;
      const uint32_t cipher = bits == 128 ? cryptolib::symcode::kAes128 : cryptolib::symcode::kAes256;
      const uint32_t code = cryptolib::symcode::Make(cryptolib::symcode::kCategoryCipher, row.mode, cipher);
      const EVP_CIPHER* evp = bits == 128 ? row.evp128() : row.evp256();
      benchmark::RegisterBenchmark(("OurCipher/" + name).c_str(), OurCipher, code, bits, row.encrypt)->Arg(8192);
      benchmark::RegisterBenchmark(("OpenSslCipher/" + name).c_str(), OpenSslCipher, evp, nullptr, row.encrypt)
          ->Arg(8192);
    }
  }
  return true;
}();

// Codes: category 1, mode byte, cipher byte.
constexpr uint32_t kGostCfb = 0x01030003;
constexpr uint32_t kGostCbc = 0x01040003;
constexpr uint32_t kGostCtr = 0x01050003;
constexpr uint32_t kKalyna128Ctr = 0x01050007;
constexpr uint32_t kKalyna256Ctr = 0x01050009;

}  // namespace

// The engine meshes its key every KiB (CryptoPro parameters); 1 KiB runs avoid it.
BENCHMARK_CAPTURE(OurCipher, gost28147_cfb, kGostCfb, 256u)->Arg(1024);
BENCHMARK_CAPTURE(GostEngineCipher, gost89_cfb, NID_id_Gost28147_89)->Arg(1024);
// CBC encryption, chained as CFB is (no engine row: the same chain as its CFB).
BENCHMARK_CAPTURE(OurCipher, gost28147_cbc, kGostCbc, 256u)->Arg(1024);
BENCHMARK_CAPTURE(OurCipher, gost28147_ctr, kGostCtr, 256u)->Arg(1024);
BENCHMARK_CAPTURE(GostEngineCipher, gost89_cnt, NID_gost89_cnt)->Arg(1024);
// Kalyna's own counter mode, with OpenSSL's AES-CTR of the same key size as the scale.
BENCHMARK_CAPTURE(OurCipher, kalyna128_128_ctr, kKalyna128Ctr, 128u)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslCipher, aes128_ctr, EVP_aes_128_ctr(), nullptr)->Arg(8192);
BENCHMARK_CAPTURE(OurCipher, kalyna256_256_ctr, kKalyna256Ctr, 256u)->Arg(8192);
