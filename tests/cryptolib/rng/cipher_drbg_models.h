// Models of the DSTU 4145-2002 block-cipher generator and the GOST 34.310-95
// generator, written from their descriptions. Block encryptions come from
// OpenSSL (AES, triple DES) or from the library's cipher cores; hashes from
// the library's hash objects, whose state after a finish the GOST 34.310-95
// generator continues.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "drbg_models.h"

namespace cryptolib::test {

// A block cipher under the key last installed; a stream cipher's keystream
// runs on from call to call.
struct CipherModel {
  uint32_t keyBytes = 0;
  uint32_t blockBytes = 0;
  std::function<void(const Bytes& key)> setKey;
  std::function<Bytes(const Bytes& block)> encrypt;
};

// A cipher model over a stateless one-block encryption (key, block).
inline CipherModel StatelessCipher(uint32_t keyBytes, uint32_t blockBytes,
                                   std::function<Bytes(const Bytes&, const Bytes&)> encrypt) {
  auto key = std::make_shared<Bytes>();
  return {keyBytes, blockBytes, [key](const Bytes& k) { *key = k; },
          [key, encrypt](const Bytes& block) { return encrypt(*key, block); }};
}

inline Bytes Xor(const Bytes& a, const Bytes& b) {
  Bytes r(a.size());
  for (size_t i = 0; i < a.size(); ++i) r[i] = a[i] ^ b[i];
  return r;
}

class BlockCipherDrbgModel : public FrameModel {
 public:
  BlockCipherDrbgModel(CipherModel c, uint64_t entropySeed)
      : FrameModel(c.blockBytes), c_(std::move(c)), entropy_(entropySeed) {
    a.assign(c_.blockBytes, 0);
    d.assign(c_.blockBytes, 0);
  }

  Bytes a, d;  // the blocks of parameters 3 and 4 (zero-filled)
  bool aSet = false, dSet = false;

  void Instantiate(const Bytes& personalisation) {
    const uint32_t b = c_.blockBytes;
    i_.assign(b, 0);
    x_.assign(b, 0);
    c_.setKey(entropy_.Take(c_.keyBytes));
    if (!personalisation.empty()) {
      v_ = personalisation;
      v_.resize(b, 0);
    } else {
      v_ = entropy_.Take(b);
    }
    if (!dSet) d = entropy_.Take(b);
    v_ = Xor(v_, d);
    i_ = E(v_);
    counter_ = 1;
  }
  int32_t Request(Bytes& out, uint32_t length) { return Generate(out, length, a); }

  // Parameter 1: a key of at most k bytes, zero-filled to k.
  void SetKey(Bytes key) {
    key.resize(c_.keyBytes, 0);
    c_.setKey(key);
  }

 protected:
  int32_t CheckReseed() override {
    if (!ReseedDue()) return 0;
    c_.setKey(entropy_.Take(c_.keyBytes));
    i_ = entropy_.Take(c_.blockBytes);
    Update({});
    counter_ = 1;
    return 0;
  }
  void Update(const Bytes&) override {
    Step(Bytes(c_.blockBytes, 0));
    if (aSet) Step(a);
  }
  // Only the bytes that fit are computed.
  Bytes NextBlock(uint32_t room) override {
    Bytes out(std::min(room, c_.blockBytes));
    for (uint8_t& byte : out) {
      for (int bit = 0; bit < 8; ++bit) {
        Step(Bytes(c_.blockBytes, 0));
        byte = uint8_t((byte << 1) | (x_[0] & 1));
      }
    }
    return out;
  }

 private:
  Bytes E(const Bytes& block) { return c_.encrypt(block); }
  void Step(const Bytes& mask) {
    x_ = E(Xor(Xor(mask, i_), v_));
    v_ = E(Xor(i_, x_));
  }

  CipherModel c_;
  EntropyCacheModel entropy_;
  Bytes i_, v_, x_;
};

// The hash-chain generator on a running library hash core H: the first stage
// continues the core from the state its last finish left.
template <class H>
class Gost34310DrbgModel : public FrameModel {
 public:
  static constexpr uint32_t L = H::kHashSize;

  explicit Gost34310DrbgModel(uint64_t entropySeed) : FrameModel(L), entropy_(entropySeed), v_(L, 0x01) {}

  Bytes addin, nonce;

  // Entropy and nonce stay in the running hash; the first stage at the end
  // carries them into V.
  void Instantiate() {
    h_.Init(nullptr, 0);
    Absorb(entropy_.Take(EntropyBytes(L)));
    Absorb(nonce);
    FirstStage({});
    counter_ = 1;
  }
  int32_t Request(Bytes& out, uint32_t length) { return Generate(out, length, addin); }

 protected:
  int32_t CheckReseed() override {
    if (!ReseedDue()) return 0;
    FirstStage(entropy_.Take(EntropyBytes(L)));
    SecondStage();
    counter_ = 1;
    return 0;
  }
  void Update(const Bytes&) override {
    FirstStage({});
    SecondStage();
  }
  Bytes NextBlock(uint32_t) override {
    h_.Init(nullptr, 0);
    Absorb(v_);
    Finish();
    return v_;
  }

 private:
  void Absorb(const Bytes& b) {
    if (!b.empty()) h_.Update(b.data(), uint32_t(b.size()));
  }
  void Finish() {
    h_.Final(0, 0);
    h_.ReadHashValue(v_.data(), L);
  }
  void FirstStage(const Bytes& extra) {
    Absorb(v_);
    Absorb({0x00});
    Absorb(extra);
    Absorb(addin);
    Finish();
  }
  void SecondStage() {
    if (addin.empty()) return;
    h_.Init(nullptr, 0);
    Absorb(v_);
    Absorb({0x01});
    Absorb(addin);
    Finish();
  }

  H h_;
  EntropyCacheModel entropy_;
  Bytes v_;
};

}  // namespace cryptolib::test
