// Hash_DRBG (SP 800-90A) with this library's fixed deviations: V, C and the
// block counter are little-endian numbers whose hashed form is S bytes (56 or
// 112, the seed length rounded up to whole 64-bit words), the length inside
// Hash_df is written least significant byte first, and output is produced
// ahead into the cache of TRandCache. Additions are taken modulo 2^(8S); the
// bytes a wider number would hold above S never reach a hash.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/rng/drbg_params.h"
#include "cryptolib/rng/rand_cache.h"

namespace cryptolib {

template <uint32_t N, class H, class E>
class THashDRBG final : public TRandCache<N> {
 public:
  static constexpr uint32_t L = H::kHashSize;
  static constexpr uint32_t kSeedBits = L <= 32 ? 440 : 888;
  static constexpr uint32_t S = L <= 32 ? 56 : 112;
  static constexpr uint32_t kDfBlocks = (S + L - 1) / L;
  static constexpr uint32_t kEntropyBytes = DrbgEntropyBytes(L);
  static constexpr uint32_t kBlockSize = L;
  static constexpr uint32_t kStrength = 8 * L;
  static constexpr uint32_t kParamCount = 2;

  THashDRBG() = default;
  ~THashDRBG() override {
    counter_ = 0;
    SecureWipe(v_, S);
    SecureWipe(c_, S);
    SecureWipe(block_, S);
  }

  // The update after each request; the arguments are not read.
  int32_t Update(const uint8_t*, uint32_t) override {
    static const uint8_t kThree = 0x03;
    uint8_t h[L];
    Hash(&kThree, 1, v_, S, nullptr, 0, h);
    AddInto(v_, h, L);
    AddInto(v_, c_, S);
    uint8_t counter[4];
    for (int i = 0; i < 4; ++i) counter[i] = uint8_t(counter_ >> (8 * i));
    AddInto(v_, counter, 4);
    ++counter_;
    vChanged_ = true;
    SecureWipe(h, L);
    return kOk;
  }

  // No additional input reaches this mechanism; the block counter restarts
  // from V only when V has moved, so no block is ever produced twice.
  int32_t BeginRefill() override {
    if (vChanged_) {
      std::memcpy(block_, v_, S);
      vChanged_ = false;
    }
    return kOk;
  }

  int32_t NextBlock() override {
    uint8_t out[L];
    Hash(block_, S, nullptr, 0, nullptr, 0, out);
    static const uint8_t kOne = 1;
    AddInto(block_, &kOne, 1);
    this->AppendBlock(out, L);
    SecureWipe(out, L);
    return kOk;
  }

  // A failed entropy read leaves V, C and the counter unchanged: the next
  // request tries again.
  int32_t CheckReseed() override {
    if (!limits_.ReseedDue(counter_)) {
      ++counter_;
      return kOk;
    }
    uint8_t input[1 + S + kEntropyBytes];
    input[0] = 0x01;
    std::memcpy(input + 1, v_, S);
    const int32_t status = entropy_.GetBytes(input + 1 + S, kEntropyBytes);
    if (status == kOk) Derive(input, sizeof(input));
    SecureWipe(input, sizeof(input));
    return status;
  }

  // Instantiation: seed material = entropy || personalisation (at most E/2
  // bytes). A failure leaves V and C as they were.
  int32_t Seed(const uint8_t* personalisation, uint32_t length) {
    const uint32_t pers = PersonalisationBytes(personalisation, length, kEntropyBytes);
    uint8_t seed[kEntropyBytes + kEntropyBytes / 2];
    const int32_t status = entropy_.GetBytes(seed, kEntropyBytes);
    if (status == kOk) {
      if (pers != 0) std::memcpy(seed + kEntropyBytes, personalisation, pers);
      Derive(seed, kEntropyBytes + pers);
    }
    SecureWipe(seed, sizeof(seed));
    return status;
  }

  // The front takes indexes 0 and 1 and this mechanism stores neither.
  int32_t SetParam(uint32_t, const void*, uint32_t, uint32_t) { return kBadValue; }

  const uint8_t* AdditionalInput() const { return nullptr; }
  uint32_t AdditionalInputLength() const { return 0; }

  void ForgetAfterFork() {
    this->DropOutput();
    entropy_.Drop();
    counter_ = 0;
  }

 private:
  // Hash(a || b || c) on the mechanism's own hash object, from a fresh start.
  void Hash(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength, const uint8_t* c,
            uint32_t cLength, uint8_t* out) {
    hash_.Init(nullptr, 0);
    hash_.Update(a, aLength);
    if (bLength != 0) hash_.Update(b, bLength);
    if (cLength != 0) hash_.Update(c, cLength);
    hash_.Final(0, 0);
    hash_.ReadHashValue(out, L);
  }

  // The first S bytes of Hash_df(a || b).
  void HashDf(const uint8_t* a, uint32_t aLength, const uint8_t* b, uint32_t bLength, uint8_t* out) {
    static const uint8_t kBits[4] = {uint8_t(kSeedBits), uint8_t(kSeedBits >> 8), 0, 0};
    uint8_t all[kDfBlocks * L];
    for (uint32_t i = 1; i <= kDfBlocks; ++i) {
      hash_.Init(nullptr, 0);
      const uint8_t counter = uint8_t(i);
      hash_.Update(&counter, 1);
      hash_.Update(kBits, 4);
      hash_.Update(a, aLength);
      if (bLength != 0) hash_.Update(b, bLength);
      hash_.Final(0, 0);
      hash_.ReadHashValue(all + (i - 1) * L, L);
    }
    std::memcpy(out, all, S);
    SecureWipe(all, sizeof(all));
  }

  // V = Hash_df(seed material), C = Hash_df(0x00 || V), counter 1.
  void Derive(const uint8_t* material, uint32_t length) {
    static const uint8_t kZero = 0x00;
    HashDf(material, length, nullptr, 0, v_);
    HashDf(&kZero, 1, v_, S, c_);
    counter_ = 1;
    vChanged_ = true;
  }

  // x := x + y modulo 2^(8S); y has `length` bytes, least significant first.
  static void AddInto(uint8_t* x, const uint8_t* y, uint32_t length) {
    uint32_t carry = 0;
    for (uint32_t i = 0; i < S; ++i) {
      const uint32_t sum = uint32_t(x[i]) + (i < length ? y[i] : 0) + carry;
      x[i] = uint8_t(sum);
      carry = sum >> 8;
    }
  }

  H hash_;
  E entropy_;
  uint8_t c_[S] = {};
  uint8_t v_[S] = {};
  uint8_t block_[S] = {};
  TDrbgLimits limits_;
  uint32_t counter_ = 0;
  bool vChanged_ = true;
};

}  // namespace cryptolib
