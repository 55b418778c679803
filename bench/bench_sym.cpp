// Symmetric throughput: AES-128 and AES-256 in CBC (both directions), CTR and
// ECB beside OpenSSL's EVP, Kalyna CTR with OpenSSL's AES-CTR as the scale,
// GOST 28147-89 CFB and gamming beside the GOST engine. Both sides take their
// hardware paths; VY_PORTABLE_CRYPTO=1 with OPENSSL_ia32cap="~0x200000200000000"
// compares the portable code.
#include <benchmark/benchmark.h>
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/paired_turns.h"
#include "cryptolib/sym/factory/sym_factory.h"
#include "cryptolib/sym/gost28147/gost28147_mac.h"
#include "tests/support/gost_engine.h"

namespace {

using cryptolib::ISymCipher;

// Our cipher over one buffer of whole blocks, a call at a time.
class OurBlocks {
 public:
  OurBlocks(uint32_t code, uint32_t keyBits, size_t bytes, bool encrypt) {
    if (cryptolib::CreateSymCipher(code, nullptr, &c_) != 0) {
      c_ = nullptr;
      return;
    }
    std::vector<uint8_t> key(keyBits / 8, 0x3C), iv(c_->GetIVSize(), 0x11);
    data_.assign(bytes, 0x5A);
    out_.resize(bytes);
    c_->SetKey(key.data(), keyBits, encrypt ? 1 : 0);
    c_->SetIV(iv.data(), uint32_t(iv.size()));
    blocks_ = uint32_t(bytes / c_->GetBlockSize());
  }
  ~OurBlocks() {
    if (c_ != nullptr) c_->Release();
  }
  OurBlocks(const OurBlocks&) = delete;
  OurBlocks& operator=(const OurBlocks&) = delete;
  bool Ready() const { return c_ != nullptr; }
  bool Once() {
    c_->ProcessBlocks(out_.data(), data_.data(), blocks_);
    benchmark::DoNotOptimize(out_.data());
    return true;
  }

 private:
  ISymCipher* c_ = nullptr;
  std::vector<uint8_t> data_, out_;
  uint32_t blocks_ = 0;
};

// An EVP cipher (OpenSSL's or an engine's) over the same buffer.
class EvpBlocks {
 public:
  EvpBlocks(const EVP_CIPHER* cipher, ENGINE* engine, size_t bytes, bool encrypt) {
    if (cipher == nullptr || (ctx_ = EVP_CIPHER_CTX_new()) == nullptr) return;
    std::vector<uint8_t> key(EVP_CIPHER_key_length(cipher), 0x3C), iv(16, 0x11);
    data_.assign(bytes, 0x5A);
    out_.resize(bytes + 32);
    ready_ = EVP_CipherInit_ex(ctx_, cipher, engine, key.data(), iv.data(), encrypt ? 1 : 0) == 1 &&
             EVP_CIPHER_CTX_set_padding(ctx_, 0) == 1;
  }
  ~EvpBlocks() { EVP_CIPHER_CTX_free(ctx_); }
  EvpBlocks(const EvpBlocks&) = delete;
  EvpBlocks& operator=(const EvpBlocks&) = delete;
  bool Ready() const { return ready_; }
  bool Once() {
    int n = 0;
    const bool done = EVP_CipherUpdate(ctx_, out_.data(), &n, data_.data(), int(data_.size())) == 1;
    benchmark::DoNotOptimize(out_.data());
    return done;
  }

 private:
  EVP_CIPHER_CTX* ctx_ = nullptr;
  bool ready_ = false;
  std::vector<uint8_t> data_, out_;
};

void OurCipher(benchmark::State& state, uint32_t code, uint32_t keyBits, bool encrypt = true) {
  OurBlocks ours(code, keyBits, size_t(state.range(0)), encrypt);
  if (!ours.Ready()) return state.SkipWithError("CreateSymCipher failed");
  vybench::RunCalls(state, ours);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslCipher(benchmark::State& state, const EVP_CIPHER* cipher, ENGINE* engine, bool encrypt = true) {
  EvpBlocks theirs(cipher, engine, size_t(state.range(0)), encrypt);
  if (!theirs.Ready()) return state.SkipWithError("cipher not available");
  vybench::RunCalls(state, theirs);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void GostEngineCipher(benchmark::State& state, int nid) {
  ENGINE* e = vytest::GostEngine();
  OpenSslCipher(state, e != nullptr ? ENGINE_get_cipher(e, nid) : nullptr, e);
}

// Our GOST 28147 mode and the GOST engine's over the same buffer in
// alternating turns (see paired_turns.h): the chained directions sit close
// to the engine's time.
void PairedGostEngineCipher(benchmark::State& state, uint32_t code, int nid) {
  ENGINE* e = vytest::GostEngine();
  OurBlocks ours(code, 256, size_t(state.range(0)), true);
  EvpBlocks theirs(e != nullptr ? ENGINE_get_cipher(e, nid) : nullptr, e, size_t(state.range(0)), true);
  if (!ours.Ready() || !theirs.Ready()) return state.SkipWithError("cipher not available");
  // Both take some 25 ns a byte: four calls a turn.
  vybench::RunPairedCalls(state, 400, 4, ours, theirs);
}

// A GOST 28147 MAC of one buffer a call, from the key on: ours through the
// MAC object, the engine's gost-mac (its key record set through the control
// the engine reads, as tests/support/gost_engine.h does).
class OurGostMac {
 public:
  explicit OurGostMac(size_t bytes) : data_(bytes, 0x5A) { std::memset(key_, 0x3C, sizeof key_); }
  bool Once() {
    cryptolib::TMAC_CBC<cryptolib::CGOST2814789> mac;
    mac.SetKey(key_);
    mac.Update(data_.data(), uint32_t(data_.size()));
    mac.Finish(out_);
    benchmark::DoNotOptimize(out_);
    return true;
  }

 private:
  uint8_t key_[32];
  std::vector<uint8_t> data_;
  uint8_t out_[4] = {};
};

class EngineGostMac {
 public:
  explicit EngineGostMac(size_t bytes) : data_(bytes, 0x5A) {
    key_.paramNid = OBJ_txt2nid("1.2.643.2.2.31.1");  // CryptoPro A
    std::memset(key_.key, 0x3C, sizeof key_.key);
    key_.macSize = 4;
    md_ = vytest::GostEngine() != nullptr ? EVP_get_digestbyname("gost-mac") : nullptr;
    ctx_ = EVP_MD_CTX_new();
  }
  ~EngineGostMac() { EVP_MD_CTX_free(ctx_); }
  EngineGostMac(const EngineGostMac&) = delete;
  EngineGostMac& operator=(const EngineGostMac&) = delete;
  bool Ready() const { return md_ != nullptr && ctx_ != nullptr; }
  bool Once() {
    unsigned n = 0;
    const bool done = EVP_DigestInit_ex(ctx_, md_, vytest::GostEngine()) == 1 &&
                      EVP_MD_CTX_ctrl(ctx_, EVP_MD_CTRL_ALG_CTRL + 4, 0, &key_) == 1 &&
                      EVP_DigestUpdate(ctx_, data_.data(), data_.size()) == 1 &&
                      EVP_DigestFinal_ex(ctx_, out_, &n) == 1;
    benchmark::DoNotOptimize(out_);
    return done;
  }

 private:
  struct {  // the engine's key record for EVP_MD_CTRL_SET_KEY with arg 0
    int paramNid;
    unsigned char key[32];
    short macSize;
  } key_{};
  const EVP_MD* md_ = nullptr;
  EVP_MD_CTX* ctx_ = nullptr;
  std::vector<uint8_t> data_;
  unsigned char out_[EVP_MAX_MD_SIZE] = {};
};

void PairedGostEngineMac(benchmark::State& state) {
  OurGostMac ours(size_t(state.range(0)));
  EngineGostMac theirs(size_t(state.range(0)));
  if (!theirs.Ready()) return state.SkipWithError("gost-mac not available");
  vybench::RunPairedCalls(state, 400, 8, ours, theirs);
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
// CFB and CBC encryption against the engine's CFB (the same chain), in
// alternating turns.
BENCHMARK_CAPTURE(PairedGostEngineCipher, gost28147_cfb, kGostCfb, NID_id_Gost28147_89)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PairedGostEngineCipher, gost28147_cbc, kGostCbc, NID_id_Gost28147_89)
    ->Arg(1024)
    ->Iterations(1)
    ->Unit(benchmark::kMicrosecond);
// The MAC (16 steps a block, chained as CBC) against the engine's gost-mac.
BENCHMARK(PairedGostEngineMac)->Arg(1024)->Iterations(1)->Unit(benchmark::kMicrosecond);
// Kalyna's own counter mode, with OpenSSL's AES-CTR of the same key size as the scale.
BENCHMARK_CAPTURE(OurCipher, kalyna128_128_ctr, kKalyna128Ctr, 128u)->Arg(8192);
BENCHMARK_CAPTURE(OpenSslCipher, aes128_ctr, EVP_aes_128_ctr(), nullptr)->Arg(8192);
BENCHMARK_CAPTURE(OurCipher, kalyna256_256_ctr, kKalyna256Ctr, 256u)->Arg(8192);
