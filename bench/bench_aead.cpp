// Authenticated encryption throughput: AES-GCM (128 and 256) and
// ChaCha20-Poly1305, ours beside OpenSSL's EVP, one 8 KiB message per
// iteration (nonce, data, tag); and the two halves of ChaCha20-Poly1305 on
// their own, the ChaCha20 stream and the Poly1305 MAC; and the AEAD, stream
// and MAC rows from 1 KiB to 1 MiB with ours and OpenSSL's in alternating
// turns.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <vector>

#include "bench/paired_turns.h"
#include "cryptolib/sym/chacha20/poly1305.h"

#include "cryptolib/sym/factory/sym_factory.h"

namespace {

using cryptolib::ISymCipher;
using cryptolib::symcode::Make;

// One message through our cipher (nonce, data and, when tagged, the tag),
// `bytes` long.
class OurMessage {
 public:
  // out_ has 16 bytes more than data_, the room for the tag behind the ciphertext. Callers must
  // test Ready() before the first Once(), which uses c_ without a check.
  OurMessage(uint32_t code, uint32_t keyBits, long bytes, bool tagged)
      : tagged_(tagged), data_(bytes, 0x5A), out_(bytes + 16) {
    if (cryptolib::CreateSymCipher(code, nullptr, &c_) != 0) return;
    const std::vector<uint8_t> key(keyBits / 8, 0x3C);
    // The key is set once, here, so the timed calls cover nonce, data and tag but not the key
    // set-up.
    c_->SetKey(key.data(), keyBits, 1);
    // ProcessBlocks counts in blocks, not bytes: with a 16-byte block, 8192 bytes make 512. The
    // division drops a remainder, so message sizes have to be multiples of the block size.
    blocks_ = uint32_t(data_.size() / c_->GetBlockSize());
  }
  ~OurMessage() {
    if (c_ != nullptr) c_->Release();
  }
  bool Ready() const { return c_ != nullptr; }
  bool Once() {
    uint32_t written = 0;
    // SetIV starts a new message, so it comes first in each call. The chain stops at the first
    // step that fails, and Final places the tag directly behind the ciphertext.
    const bool done =
        c_->SetIV(nonce_, 12) == 0 && c_->ProcessBlocks(out_.data(), data_.data(), blocks_) == 0 &&
        (!tagged_ || c_->Final(out_.data() + data_.size(), &written, data_.data() + data_.size(), 0, 8, 0) == 0);
    // Nobody reads the output, so this keeps the compiler from treating the work as dead.
    benchmark::DoNotOptimize(out_.data());
    return done;
  }

 private:
  // Owned, and given back by a single Release in the destructor; copying an OurMessage would
  // release it twice.
  cryptolib::ISymCipher* c_ = nullptr;
  bool tagged_;
  uint8_t nonce_[12] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  std::vector<uint8_t> data_, out_;
  uint32_t blocks_ = 0;
};

// The same through OpenSSL's EVP (the 16-byte IV of its ChaCha20 stream, the
// 12-byte nonce of the AEAD ciphers).
class OpenSslMessage {
 public:
  OpenSslMessage(const EVP_CIPHER* cipher, long bytes, bool tagged)
      : tagged_(tagged), data_(bytes, 0x5A), out_(bytes + 16) {
    const std::vector<uint8_t> key(EVP_CIPHER_key_length(cipher), 0x3C);
    // Sets cipher and key only; the null IV is supplied later by each Once(). On failure the
    // context is freed and nulled, which makes Ready() false and leaves the destructor a harmless
    // free of null.
    if (ctx_ != nullptr && EVP_EncryptInit_ex(ctx_, cipher, nullptr, key.data(), nullptr) != 1) {
      EVP_CIPHER_CTX_free(ctx_);
      ctx_ = nullptr;
    }
  }
  ~OpenSslMessage() { EVP_CIPHER_CTX_free(ctx_); }
  bool Ready() const { return ctx_ != nullptr; }
  bool Once() {
    int n = 0, last = 0;
    uint8_t* tag = out_.data() + data_.size();
    // Null cipher and key keep those from the constructor, so just the IV is renewed, as SetIV
    // does in OurMessage. The tag can be read only after EVP_EncryptFinal_ex. GCM and ChaCha20 do
    // not pad, so n equals the data size and Final adds no bytes in front of the tag.
    const bool done = EVP_EncryptInit_ex(ctx_, nullptr, nullptr, nullptr, iv_) == 1 &&
                      EVP_EncryptUpdate(ctx_, out_.data(), &n, data_.data(), int(data_.size())) == 1 &&
                      (!tagged_ || (EVP_EncryptFinal_ex(ctx_, out_.data() + n, &last) == 1 &&
                                    EVP_CIPHER_CTX_ctrl(ctx_, EVP_CTRL_AEAD_GET_TAG, 16, tag) == 1));
    benchmark::DoNotOptimize(out_.data());
    return done;
  }

 private:
  EVP_CIPHER_CTX* ctx_ = EVP_CIPHER_CTX_new();
  bool tagged_;
  // EVP_chacha20 reads the first 4 bytes as its block counter and the other 12 as the nonce, so
  // its stream starts at block 0x11111111. The 16384 blocks of a 1 MiB message do not bring that
  // counter near its 32-bit limit.
  uint8_t iv_[16] = {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11};
  std::vector<uint8_t> data_, out_;
};

void OurAead(benchmark::State& state, uint32_t code, uint32_t keyBits) {
  OurMessage seal(code, keyBits, state.range(0), true);
  if (!seal.Ready()) return state.SkipWithError("CreateSymCipher failed");
  vybench::RunCalls(state, seal);
  // Has to follow the run, since iterations() then gives the messages processed: 1000 iterations
  // of 8192 bytes count as 8,192,000 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslAead(benchmark::State& state, const EVP_CIPHER* cipher) {
  OpenSslMessage seal(cipher, state.range(0), true);
  if (!seal.Ready()) return state.SkipWithError("cipher not available");
  vybench::RunCalls(state, seal);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// Ours and OpenSSL's processing of the same message in alternating turns
// (see paired_turns.h): sealed (tagged) or the stream alone.
void PairedMessages(benchmark::State& state, uint32_t code, uint32_t keyBits, const EVP_CIPHER* cipher, bool tagged) {
  OurMessage ours(code, keyBits, state.range(0), tagged);
  OpenSslMessage theirs(cipher, state.range(0), tagged);
  // Both sides must be ready, as a comparison with one of them missing says nothing.
  if (!ours.Ready() || !theirs.Ready()) return state.SkipWithError("cipher not available");
  // Fewer turns for the longest messages bound the run time: 65536 bytes still get 1000 turns, 1
  // << 20 bytes get 200.
  const int turns = state.range(0) >= (1 << 20) ? 200 : 1000;
  vybench::RunPairedCalls(state, turns, vybench::CallsPerTurnForBytes(state.range(0), 64), ours, theirs);
}

void OurChaCha20Stream(benchmark::State& state, uint32_t code) {
  // With tagged false Once() skips Final, so only the nonce set-up and the key stream are timed.
  OurMessage stream(code, 256, state.range(0), false);
  if (!stream.Ready()) return state.SkipWithError("CreateSymCipher failed");
  vybench::RunCalls(state, stream);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslChaCha20Stream(benchmark::State& state) {
  OpenSslMessage stream(EVP_chacha20(), state.range(0), false);
  if (!stream.Ready()) return state.SkipWithError("cipher not available");
  vybench::RunCalls(state, stream);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

// One Poly1305 tag over `bytes` bytes under a fresh one-time key, ours and
// OpenSSL's (EVP_MAC).
class OurPoly1305Tag {
 public:
  explicit OurPoly1305Tag(long bytes) : data_(bytes, 0x5A) {}
  // Nothing is allocated or fetched that could fail; the method gives this class the same shape as
  // the other message classes.
  bool Ready() const { return true; }
  bool Once() {
    // A Poly1305 key serves one message, so keying belongs to the timed work here, unlike in
    // OurMessage. The length is in bits.
    const bool keyed = mac_.SetKey(key_, 256) == 0;
    mac_.Update(data_.data(), uint32_t(data_.size()));
    mac_.Final(tag_);
    benchmark::DoNotOptimize(tag_);
    return keyed;
  }

 private:
  cryptolib::CPoly1305 mac_;
  uint8_t key_[32] = {0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C,
                      0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C};
  uint8_t tag_[16] = {};
  std::vector<uint8_t> data_;
};

class OpenSslPoly1305Tag {
 public:
  explicit OpenSslPoly1305Tag(long bytes) : data_(bytes, 0x5A) {
    // Fetched once, outside the timed calls. If no provider offers the algorithm, ctx_ stays null
    // and Ready() reports it.
    mac_ = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
    ctx_ = mac_ != nullptr ? EVP_MAC_CTX_new(mac_) : nullptr;
  }
  ~OpenSslPoly1305Tag() {
    // Both free functions accept null, so a failed fetch needs no special case.
    EVP_MAC_CTX_free(ctx_);
    EVP_MAC_free(mac_);
  }
  bool Ready() const { return ctx_ != nullptr; }
  bool Once() {
    size_t written = 0;
    // Passing the key on each call restarts the context for a new message and matches the SetKey
    // in OurPoly1305Tag::Once, so both sides time the same steps.
    const bool done = EVP_MAC_init(ctx_, key_, sizeof key_, nullptr) == 1 &&
                      EVP_MAC_update(ctx_, data_.data(), data_.size()) == 1 &&
                      EVP_MAC_final(ctx_, tag_, &written, sizeof tag_) == 1;
    benchmark::DoNotOptimize(tag_);
    return done;
  }

 private:
  EVP_MAC* mac_ = nullptr;
  EVP_MAC_CTX* ctx_ = nullptr;
  uint8_t key_[32] = {0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C,
                      0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C, 0x3C};
  uint8_t tag_[16] = {};
  std::vector<uint8_t> data_;
};

void OurPoly1305(benchmark::State& state) {
  OurPoly1305Tag mac(state.range(0));
  vybench::RunCalls(state, mac);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void OpenSslPoly1305(benchmark::State& state) {
  OpenSslPoly1305Tag mac(state.range(0));
  if (!mac.Ready()) return state.SkipWithError("POLY1305 not available");
  vybench::RunCalls(state, mac);
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void PairedPoly1305(benchmark::State& state) {
  OurPoly1305Tag ours(state.range(0));
  OpenSslPoly1305Tag theirs(state.range(0));
  if (!theirs.Ready()) return state.SkipWithError("POLY1305 not available");
  const int turns = state.range(0) >= (1 << 20) ? 200 : 1000;
  vybench::RunPairedCalls(state, turns, vybench::CallsPerTurnForBytes(state.range(0), 64), ours, theirs);
}

constexpr uint32_t kCipher = cryptolib::symcode::kCategoryCipher;
// The code already names the key size, and the benchmarks pass it again in bits for SetKey; the
// two must agree, as kAes128Gcm and 128u do.
const uint32_t kAes128Gcm = Make(kCipher, cryptolib::symcode::kModeGcm, cryptolib::symcode::kAes128);
const uint32_t kAes256Gcm = Make(kCipher, cryptolib::symcode::kModeGcm, cryptolib::symcode::kAes256);
const uint32_t kChaChaPoly = Make(kCipher, cryptolib::symcode::kModeChaCha20Poly1305, cryptolib::symcode::kChaCha20);
// Same cipher as kChaChaPoly but in the plain stream mode, which goes with tagged false.
const uint32_t kChaChaStream = Make(kCipher, cryptolib::symcode::kModeChaCha20, cryptolib::symcode::kChaCha20);

}  // namespace

// The capture arguments are evaluated when the benchmark runs, not when it is registered. Rows of
// ours and OpenSSL's share a capture name and sizes so that they can be compared.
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
// Alternating turns from 1 KiB to 1 MiB.
#define VY_PAIRED_MESSAGES(NAME, CODE, BITS, CIPHER, TAGGED)                                                           \
  BENCHMARK_CAPTURE(PairedMessages, NAME, CODE, BITS, CIPHER, TAGGED)->Arg(1024)->Arg(8192)->Arg(65536)->Arg(1 << 20) \
      ->Iterations(1)->Unit(benchmark::kMicrosecond)
// Code, key bits and EVP cipher have to describe the same algorithm; nothing checks that they
// match. Iterations(1) is enough because the repeated turns all happen inside one RunPairedCalls.
VY_PAIRED_MESSAGES(aes128_gcm, kAes128Gcm, 128u, EVP_aes_128_gcm(), true);
VY_PAIRED_MESSAGES(aes256_gcm, kAes256Gcm, 256u, EVP_aes_256_gcm(), true);
VY_PAIRED_MESSAGES(chacha20_poly1305, kChaChaPoly, 256u, EVP_chacha20_poly1305(), true);
VY_PAIRED_MESSAGES(chacha20, kChaChaStream, 256u, EVP_chacha20(), false);
// Written out because PairedPoly1305 takes no captured arguments; keep its sizes and unit in step
// with VY_PAIRED_MESSAGES.
BENCHMARK(PairedPoly1305)->Arg(1024)->Arg(8192)->Arg(65536)->Arg(1 << 20)->Iterations(1)->Unit(benchmark::kMicrosecond);
