// The RSA public key: holds (n, e) and computes c = m^e mod n on a
// representative its caller has already padded.
#pragma once

#include <cstdint>
#include <memory>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_keys.h"
#include "cryptolib/rings/int_mont_ring.h"
#include "cryptolib/rsa/if_system_params.h"
#include "cryptolib/rsa/rsa_numbers.h"

namespace cryptolib {

template <int N, template <int> class T>
class TRSAEncryptor final : public IEPublicKey, public TMemAligner<16> {
 public:
  static constexpr uint32_t kBytes = N / 8;
  using TN = T<N>;
  using Ring = TIntMontRing<N, TBigReg<N>, TN, TBarrettReducer<N, TN>>;

  TRSAEncryptor(uint32_t code, std::shared_ptr<TIFSystemParams<N>> params)
      : algorithmCode_(code), systemParams_(std::move(params)) {
    ClearReg(publicModulus_);
    ClearReg(publicExponentReg_);
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }

  // n and e as two halves of equal length. n must be odd, above 1; e odd,
  // at least 3 and one 32-bit word. A refused key changes nothing.
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint32_t, uint32_t) override {
    if (data == nullptr) return kNullPointer;
    if (length > 2 * kBytes) return kBadLength;
    const uint32_t half = length / 2;
    TBigReg<N> n;
    TBigReg<N> e;
    LoadBytes(n, data, half);
    LoadBytes(e, data + half, half);
    if (!IsOddModulus(n, N)) return kBadLength;
    if ((e.w[0] & 1u) == 0 || TopBitOfReg(e) >= 32 || e.w[0] < 3) return kBadLength;
    return Install(n, e);
  }

  int32_t GetPublicKey(uint8_t* out, uint32_t* outLength, uint32_t) override {
    if (outLength == nullptr) return kNullPointer;
    if (out == nullptr) {
      *outLength = 2 * kBytes;
      return kNullPointer;
    }
    if (!keySet_) return kMissingKey;
    if (*outLength < 2 * kBytes) {
      *outLength = 2 * kBytes;
      return kBadLength;
    }
    StoreBytes(publicModulus_, out, kBytes);
    StoreBytes(publicExponentReg_, out + kBytes, kBytes);
    *outLength = 2 * kBytes;
    return kOk;
  }

  uint32_t GetFlags() override { return algorithmCode_; }
  int32_t GetKeyBits() override { return N; }

  // m must lie below n.
  int32_t Encrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength) override {
    alignas(16) TN m;
    const int32_t loaded =
        LoadRepresentative<N>(input, inputLength, output, outputLength, keySet_, publicModulus_, m);
    if (loaded != kOk) return loaded;
    alignas(16) TN c;
    ClearReg(c);
    PowPublic(m, c);
    return StoreResult<N>(c, output, outputLength);
  }

  int32_t Clone(IEPublicKey** out) override {
    if (out == nullptr) return kNullPointer;
    *out = nullptr;
    auto* copy = new TRSAEncryptor(algorithmCode_, systemParams_);
    if (copy == nullptr) return kNotCreated;
    if (keySet_) {
      const int32_t status = copy->Install(publicModulus_, publicExponentReg_);
      if (status != kOk) {
        copy->Release();
        return status;
      }
    }
    *out = copy;
    return kOk;
  }

  // What the verifiers over this key body read: whether a key is held, its
  // modulus, and x^e mod n for an x below n.
  bool HasKey() const { return keySet_; }
  const TBigReg<N>& Modulus() const { return publicModulus_; }
  void PowPublic(const TN& x, TN& result) const { modulusRing_->PowWord(x, publicExponentReg_.w[0], result); }

 private:
  ~TRSAEncryptor() override { delete modulusRing_; }

  // Builds the ring over n, then takes the key; nothing changes on failure.
  int32_t Install(const TBigReg<N>& n, const TBigReg<N>& e) {
    Ring* ring = new Ring(WordsAs<TN>(n));
    if (ring == nullptr) return kNotCreated;
    if (!ring->IsUsable()) {
      delete ring;
      return kBadLength;
    }
    publicModulus_ = n;
    publicExponentReg_ = e;
    delete modulusRing_;
    modulusRing_ = ring;
    keySet_ = true;
    return kOk;
  }

  uint32_t algorithmCode_;
  TBigReg<N> publicModulus_;
  TBigReg<N> publicExponentReg_;
  bool keySet_ = false;
  std::shared_ptr<TIFSystemParams<N>> systemParams_;
  Ring* modulusRing_ = nullptr;
};

}  // namespace cryptolib
