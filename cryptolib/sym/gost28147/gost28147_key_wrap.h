// The GOST 28147-89 key wrap (the structure of the RFC 3217 Triple-DES key
// wrap, over GOST 28147-89 in CFB mode): the data D gets its 4-byte GOST MAC
// M appended, D || M is CFB-encrypted under the caller's 8-byte IV, the IV
// is put in front, the order of all bytes is reversed, and the whole is
// CFB-encrypted again under the fixed IV 4A DD A2 2C 79 E8 21 05. n bytes
// become n + 12; any length is wrapped (CFB needs no padding).
//
// Unwrapping undoes the passes, takes the sender's IV from the data and
// compares the MAC in constant time; on a mismatch (-15) the output is
// zeroed. Each message needs its own SetIV (a wrong-size or missing IV is
// refused, never replaced by zeros), and an unwrap needs at least the 12
// bytes of IV and MAC (-6).
//
// Final writes n + 12 bytes when wrapping; when unwrapping it writes the
// n - 12 key bytes and reports n, and RemovePadding then gives n - 12.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/mem_aligner.h"
#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/common/wiped_bytes.h"
#include "cryptolib/sym/gost28147/gost28147_block_cipher.h"
#include "cryptolib/sym/gost28147/gost28147_mac.h"
#include "cryptolib/sym/isym_cipher.h"

namespace cryptolib {

template <class Cfb, class Mac>
class TGost28147Wrap final : public ISymCipher, public TMemAligner<16> {
 public:
  static constexpr uint32_t kBlockSize = 8;
  static constexpr uint32_t kKeySize = 32;
  static constexpr uint32_t kOverhead = 12;  // the IV and the MAC
  static constexpr uint8_t kSecondIV[8] = {0x4A, 0xDD, 0xA2, 0x2C, 0x79, 0xE8, 0x21, 0x05};

  explicit TGost28147Wrap(uint32_t code) : code_(code) {
    uint8_t zeros[kKeySize] = {};
    mac_.SetKey(zeros);
    cfb_.SetKey(zeros, 256, true);
  }
  ~TGost28147Wrap() {
    SecureWipe(key_, sizeof key_);
    SecureWipe(iv_, sizeof iv_);
    WipeBytes(data_);
  }

  int32_t Release() override {
    delete this;
    return kOk;
  }
  uint32_t GetAlgorithmCode() override { return code_; }
  uint32_t GetParamCount() override { return 1; }

  // Parameter 0 is the S-box of both inner ciphers; both take the same check,
  // so a refused S-box leaves both as they were.
  int32_t SetParam(uint32_t index, const void* data, uint32_t size, uint32_t format) override {
    const int32_t status = mac_.SetSBox(index, data, size, format);
    if (status != kOk) return status;
    return cfb_.SetParamValue(index, data, size, format);
  }
  int32_t GetParam(uint32_t, void*, uint32_t*, uint32_t*) override { return kWrongCategory; }

  uint32_t GetAlgorithmFamily() override { return CodeFamily(code_); }
  uint32_t GetBlockSize() override { return kBlockSize; }
  uint32_t GetIVSize() override { return kBlockSize; }
  uint32_t GetKeySize() override { return kKeySize; }
  void GetKeySizeRange(uint32_t* minBits, uint32_t* maxBits, uint32_t* stepBits) override {
    if (minBits != nullptr) *minBits = 256;
    if (maxBits != nullptr) *maxBits = 256;
    if (stepBits != nullptr) *stepBits = 0;
  }

  // Direction 1 wraps, 0 unwraps. A refused key changes nothing.
  int32_t SetKey(const void* key, uint32_t bits, uint32_t direction) override {
    if (key == nullptr) return kNullPointer;
    if (bits != 256) return kKeySizeNotOffered;
    if (direction > 1) return kBadValue;
    const auto* bytes = static_cast<const uint8_t*>(key);
    std::memcpy(key_, bytes, kKeySize);
    mac_.SetKey(bytes);
    cfb_.SetKey(bytes, 256, direction == 1);
    wrapping_ = direction == 1;
    keyed_ = true;
    return kOk;
  }
  int32_t GetKey(void* buffer, uint32_t* bits) override {
    if (buffer == nullptr || bits == nullptr) return kNullPointer;
    std::memcpy(buffer, key_, kKeySize);
    *bits = 256;
    return kOk;
  }
  uint32_t IsEncrypting() override { return wrapping_ ? 1 : 0; }

  // Starts a message: the held data is dropped and the MAC starts again.
  int32_t SetIV(const void* iv, uint32_t length) override {
    if (iv == nullptr) return kNullPointer;
    if (length != kBlockSize) return kBadLength;
    std::memcpy(iv_, iv, kBlockSize);
    WipeBytes(data_);
    mac_.Restart();
    ivSet_ = true;
    fresh_ = true;
    return kOk;
  }
  int32_t GetIV(void* buffer, uint32_t* length) override {
    if (buffer == nullptr || length == nullptr) return kNullPointer;
    std::memcpy(buffer, iv_, kBlockSize);
    *length = kBlockSize;
    return kOk;
  }
  uint32_t IsIVSet() override { return ivSet_ ? 1 : 0; }

  // Collects whole 8-byte blocks; nothing is written before Final.
  int32_t ProcessBlocks(void*, const void* in, uint32_t count) override {
    if (count == 0) return kOk;
    if (in == nullptr) return kNullPointer;
    AppendWiped(data_, static_cast<const uint8_t*>(in), size_t(count) * kBlockSize);
    return kOk;
  }

  // A null out asks for the size: outLength is set and nothing is taken.
  int32_t Final(void* out, uint32_t* outLength, const void* in, uint32_t length, uint32_t, uint32_t) override {
    if (outLength == nullptr || (in == nullptr && length > 0)) return kNullPointer;
    const size_t n = data_.size() + length;
    *outLength = static_cast<uint32_t>(wrapping_ ? n + kOverhead : n);
    if (out == nullptr) return kNullPointer;
    if (!keyed_ || !fresh_) return kMissingKey;
    if (!wrapping_ && n < kOverhead) return kBadLength;
    AppendWiped(data_, static_cast<const uint8_t*>(in), length);
    const int32_t status =
        wrapping_ ? Wrap(static_cast<uint8_t*>(out)) : Unwrap(static_cast<uint8_t*>(out));
    lastLength_ = static_cast<uint32_t>(data_.size());
    WipeBytes(data_);
    mac_.Restart();
    fresh_ = false;
    return status;
  }

  // The key length after an unwrap: the given length, or the last message's,
  // less the 12 bytes of IV and MAC.
  int32_t RemovePadding(uint32_t* outLength, uint32_t* lastBits, void* data, uint32_t length, uint32_t) override {
    if (outLength == nullptr || lastBits == nullptr) return kNullPointer;
    const uint32_t n = data != nullptr && length > kOverhead ? length : lastLength_;
    if (n < kOverhead) return kBadLength;
    *outLength = n - kOverhead;
    *lastBits = 8;
    return kOk;
  }

  bool QueryModeTraitA() override { return false; }
  bool QueryModeTraitB() override { return true; }
  int32_t Reserved(uint32_t) override { return kNotAvailable; }

 private:
  // One CFB pass over any number of bytes: whole blocks, then the tail
  // XORed with the leading bytes of the next keystream block.
  void CfbPass(const uint8_t iv[8], uint8_t* out, const uint8_t* in, size_t length) {
    cfb_.LoadIV(iv, kBlockSize);
    const size_t whole = length - length % kBlockSize;
    cfb_.ProcessBlocks(out, in, static_cast<uint32_t>(whole / kBlockSize));
    if (whole == length) return;
    uint8_t block[kBlockSize] = {};
    std::memcpy(block, in + whole, length - whole);
    cfb_.TransformTail(block);
    std::memcpy(out + whole, block, length - whole);
    SecureWipe(block, sizeof block);
  }

  void CheckValue(const uint8_t* data, size_t length, uint8_t mac[4]) {
    mac_.Update(data, static_cast<uint32_t>(length));
    mac_.Finish(mac);
  }

  int32_t Wrap(uint8_t* out) {
    const size_t n = data_.size();
    std::vector<uint8_t> first(n + kOverhead);
    uint8_t mac[4];
    CheckValue(data_.data(), n, mac);
    AppendWiped(data_, mac, sizeof mac);
    std::memcpy(first.data(), iv_, kBlockSize);
    CfbPass(iv_, first.data() + kBlockSize, data_.data(), n + 4);
    std::reverse(first.begin(), first.end());
    CfbPass(kSecondIV, out, first.data(), first.size());
    WipeBytes(first);
    SecureWipe(mac, sizeof mac);
    return kOk;
  }

  int32_t Unwrap(uint8_t* out) {
    const size_t n = data_.size(), k = n - kOverhead;
    std::vector<uint8_t> first(n), second(n - kBlockSize);
    CfbPass(kSecondIV, first.data(), data_.data(), n);
    std::reverse(first.begin(), first.end());
    CfbPass(first.data(), second.data(), first.data() + kBlockSize, n - kBlockSize);
    uint8_t mac[4];
    CheckValue(second.data(), k, mac);
    const bool match = ConstantTimeEqual(mac, second.data() + k, sizeof mac);
    if (match) std::memcpy(out, second.data(), k);
    else std::memset(out, 0, k);
    WipeBytes(first);
    WipeBytes(second);
    SecureWipe(mac, sizeof mac);
    return match ? kOk : kCheckFailed;
  }

  uint8_t key_[kKeySize] = {};
  uint8_t iv_[kBlockSize] = {};
  Mac mac_;
  Cfb cfb_;
  std::vector<uint8_t> data_;
  uint32_t lastLength_ = 0;
  uint32_t code_;
  bool wrapping_ = true;
  bool keyed_ = false;
  bool ivSet_ = false;
  bool fresh_ = false;  // SetIV since the last Final
};

using Gost28147KeyWrap = TGost28147Wrap<T_CFB<Gost28147BlockCipher>, TMAC_CBC<CGOST2814789>>;

}  // namespace cryptolib
