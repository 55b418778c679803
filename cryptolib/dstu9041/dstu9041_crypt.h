// DSTU 9041 encryption of an L-byte message (L = N/8, a symmetric key of the
// field's size) to a public point Q = z G:
//   k random; R = k G; S = k Q; the DSTU 7624 key wrap, keyed with the low K
//   bytes of x(S), wraps the framed message;
//   ciphertext = x(R) (L bytes, most significant first) || wrapped blocks.
// The decryptor recovers R from x(R), checks that it has order n, computes
// S = z R and unwraps. The framing: N = 256 and 512, the message (one block)
// and a zero block; N = 384 and 768, the first message block, then the tail,
// its bit length 8L as a B/2-byte little-endian number, the byte 0x80, zeros
// to the block end, and a zero block (the padded key wrap's layout): four
// blocks.
//
// k G, k Q and z R take the same steps for every scalar; k, z, S and the wrap
// key are wiped, and the key wrap (with its schedule) lives only in the call
// that keys it, whose end wipes it. Outside public keys and base points are
// always validated (coordinates below p, on the curve, not neutral, n P
// neutral).
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/irng.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/omp_nesting.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/dstu9041/dstu9041_system_params.h"
#include "cryptolib/ec/secret_scalar.h"
#include "cryptolib/front/asym_keys.h"
#include "cryptolib/rings/constant_time_inverse.h"

namespace cryptolib {

// What the encryptor and decryptor of one size share: the sizes, the
// framing, the key-wrap key and the validation of outside points.
template <int N, class KW>
struct TDSTU9041Layout {
  using T = TBigNum<N>;
  using Params = IFpDSTU9041EdCSystemParams<N, T>;
  using Affine = TDSTU9041AffineEdCFpPoint<N, T>;
  static constexpr uint32_t L = N / 8;
  static constexpr uint32_t B = KW::N;  // the cipher's block
  static constexpr uint32_t K = B;      // the wrap key
  static constexpr bool kPadded = L > B;
  static constexpr uint32_t kBlocks = kPadded ? 4 : 2;
  static constexpr uint32_t kWrapped = kBlocks * B;
  static constexpr uint32_t C = L + kWrapped;  // ciphertext length

  // The blocks that the wrap takes for message m (L bytes).
  static void Frame(const uint8_t* m, uint8_t* blocks) {
    std::memset(blocks, 0, kWrapped);
    std::memcpy(blocks, m, L);
    if (kPadded) {
      const uint32_t bits = 8 * L;
      for (uint32_t i = 0; i < 4; ++i) blocks[L + i] = static_cast<uint8_t>(bits >> (8 * i));
      blocks[L + B / 2] = 0x80;
    }
  }

  // The wrap key from S: the low K bytes of x(S), most significant first.
  static void WrapKey(const Affine& s, uint8_t* key) {
    for (uint32_t i = 0; i < K; ++i) key[K - 1 - i] = static_cast<uint8_t>(s.x.w[i / 4] >> (8 * (i % 4)));
  }

  // 0 when p is a point of the group of order n: coordinates below p, on the
  // curve, not the neutral point, n p neutral. kPointRejected for a point
  // off the curve, kPublicKeyRejected for one of another order.
  static int32_t Validate(const Params& params, const Affine& p) {
    const T& prime = *params.GetPrime();
    if (T::Compare(p.x.w, prime.w) >= 0 || T::Compare(p.y.w, prime.w) >= 0) return kPointRejected;
    if (params.GetCurveEquation()->IsOnCurveAffine(p) != kOk) return kPointRejected;
    if (p.IsInfinity() || !params.GetGroup()->HasOrder(p)) return kPublicKeyRejected;
    return kOk;
  }

  // Reads an encoding (form 0, 2 or 3: x alone, decompressed) and validates
  // it; p is written only on success.
  static int32_t Decode(const Params& params, const uint8_t* data, uint32_t length, uint8_t prefix, Affine& p) {
    Affine q;
    int32_t status = q.SetEncoded(data, length, prefix);
    if (status != kOk) return status;
    if (q.form != 4) {
      const T x = q.x;
      status = params.GetCurveEquation()->Decompress(x, q, q.form);
      if (status != kOk) return status;
    }
    status = Validate(params, q);
    if (status == kOk) p = q;
    return status;
  }
};

template <int N, class KW>
class TDSTU9041Encryptor : public IEPublicKey, public TMemAligner<16> {
  using Layout = TDSTU9041Layout<N, KW>;
  using T = TBigNum<N>;
  using Affine = typename Layout::Affine;

 public:
  using Params = typename Layout::Params;
  static constexpr uint32_t L = Layout::L;

  TDSTU9041Encryptor(uint32_t code, IRNG* rng, std::shared_ptr<Params> params)
      : code_(code), rng_(rng), params_(std::move(params)) {}
  ~TDSTU9041Encryptor() override = default;

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // Any encoding of Q (prefix flag 1: a form byte first; x alone is
  // decompressed); Q is always validated, whatever the check argument.
  int32_t SetPublicKey(const uint8_t* data, uint32_t length, uint32_t, uint32_t prefix) override {
    if (data == nullptr) return kNullPointer;
    keySet_ = false;
    const int32_t status = Layout::Decode(*params_, data, length, prefix == 1 ? 1 : 0, publicKey_);
    keySet_ = status == kOk;
    return status;
  }
  // Formats 0 and 1: x, y (L bytes each, least significant first), format 1
  // after 0x04; 2: the low L + 1 bytes of 2x + (y mod 2); 3: the form byte 2
  // or 3, then x.
  int32_t GetPublicKey(uint8_t* out, uint32_t* outLength, uint32_t format) override;
  uint32_t GetFlags() override { return code_; }
  int32_t GetKeyBits() override { return 2 * N; }
  int32_t Encrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength) override;
  int32_t Clone(IEPublicKey** out) override;

  // Sets Q from the decryptor's own product z G (no outside data).
  void SetTrustedKey(const Affine& q) {
    publicKey_ = q;
    keySet_ = true;
  }

 private:
  uint32_t code_;
  bool keySet_ = false;
  IRNG* rng_;
  Affine publicKey_;
  std::shared_ptr<Params> params_;
};

template <int N, class KW>
class TDSTU9041Decryptor : public IEPrivateKey, public TMemAligner<16> {
  using Layout = TDSTU9041Layout<N, KW>;
  using T = TBigNum<N>;
  using Affine = typename Layout::Affine;

 public:
  using Params = typename Layout::Params;
  using Encryptor = TDSTU9041Encryptor<N, KW>;
  static constexpr uint32_t L = Layout::L;

  TDSTU9041Decryptor(uint32_t code, IRNG* rng, std::shared_ptr<Params> params)
      : code_(code), rng_(rng), params_(std::move(params)) {
    std::memset(privateKey_.w, 0, sizeof privateKey_.w);
  }
  ~TDSTU9041Decryptor() override { SecureWipe(privateKey_.w, sizeof privateKey_.w); }

  int32_t Release() override {
    delete this;
    return kOk;
  }
  // z as 1 ... L little-endian bytes; zero and multiples of n are refused
  // (-26), and with check 1 so is z of n's bit length or more.
  int32_t SetPrivateKey(const uint8_t* data, uint32_t length, uint32_t check, uint32_t) override;
  int32_t GetPrivateKey(uint8_t* out, uint32_t* outLength, uint32_t) override;
  uint32_t GetFlags() override { return code_; }
  int32_t GenerateKeyPair() override;
  int32_t CreatePublicKey(IEPublicKey** out) override;
  int32_t GetPublicKey(IEPublicKey** out) override;
  int32_t GetKeyBits() override { return N; }
  int32_t Decrypt(const uint8_t* input, uint32_t inputLength, uint8_t* output, uint32_t* outputLength) override;
  int32_t GetParam(uint32_t index, void* out, uint32_t* outLength, uint32_t prefix) override;
  uint32_t GetParamCount() override { return 1; }
  int32_t GenerateParam(uint32_t index) override;
  int32_t SetParam(uint32_t index, const void* value, uint32_t length, uint32_t prefix) override;
  int32_t Clone(IEPrivateKey** out) override;

 private:
  uint32_t code_;
  T privateKey_;
  IRNG* rng_;
  bool keySet_ = false;
  std::shared_ptr<Params> params_;
};

// The decryptor of a parameter object, or null (no memory, or the object
// could not build its group).
template <int N, class KW>
IEPrivateKey* CreateDSTU9041Decryptor(uint32_t code, IRNG* rng,
                                      std::shared_ptr<IFpDSTU9041EdCSystemParams<N, TBigNum<N>>> params) {
  if (params == nullptr || !params->IsUsable()) return nullptr;
  return new TDSTU9041Decryptor<N, KW>(code, rng, std::move(params));
}

}  // namespace cryptolib
