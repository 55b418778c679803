/*
 * Generates keystream from a 16-word state and XORs it over data, block by block or through the
 * vector lanes. StoreKey has to come before LoadState, which copies the key into the state; the
 * crypt calls then run from there. Both paths share word 12 as the position in the stream, so they
 * can be mixed within one message. The two parameters are only kept here: LoadState takes its
 * counter from the caller, not from initialCounter_.
 */
#include "cryptolib/sym/chacha20/chacha20_core.h"

#include <cstring>
#include <new>

#include "cryptolib/common/secure_wipe.h"
#include "cryptolib/common/status.h"
#include "cryptolib/sym/chacha20/chacha20_lanes.h"

namespace cryptolib {
namespace {

constexpr uint32_t kSigma[4] = {0x61707865, 0x3320646e, 0x79622d32, 0x6b206574};

// n must lie in 1 to 31: at 0 the right shift would be by 32, which is undefined.
inline uint32_t Rotl(uint32_t v, int n) { return (v << n) | (v >> (32 - n)); }
inline uint32_t Le32(const uint8_t* p) {
  return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void QuarterRound(uint32_t* x, int a, int b, int c, int d) {
  x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 16);
  x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 12);
  x[a] += x[b]; x[d] = Rotl(x[d] ^ x[a], 8);
  x[c] += x[d]; x[b] = Rotl(x[b] ^ x[c], 7);
}

}  // namespace

template <uint32_t KeyBits>
TChaCha20<KeyBits>::~TChaCha20() {
  SecureWipe(key_, sizeof key_);
  // Words 4 to 11 are a second copy of the key.
  SecureWipe(state_, sizeof state_);
  SecureWipe(keystream_, sizeof keystream_);
  FreeAdditionalData();
}

template <uint32_t KeyBits>
void TChaCha20<KeyBits>::FreeAdditionalData() {
  if (aad_ != nullptr) {
    SecureWipe(aad_, static_cast<std::size_t>(aadLength_));
    delete[] aad_;
  }
  aad_ = nullptr;
  aadLength_ = 0;
}

template <uint32_t KeyBits>
void TChaCha20<KeyBits>::StoreKey(const uint8_t* key) {
  std::memcpy(key_, key, sizeof key_);
}

template <uint32_t KeyBits>
int32_t TChaCha20<KeyBits>::SetParamValue(uint32_t index, const void* data, uint32_t size, uint32_t) {
  if (index >= kParamCount) return kParamOutOfRange;
  // Applies at size 0 too, so empty additional data still needs a non-null pointer.
  if (data == nullptr) return kNullPointer;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (index == 1) {
    if (size > 4) return kBadLength;
    uint32_t counter = 0;
    // Bytes 01 02 give 0x0201; size 0 gives counter 0.
    for (uint32_t i = 0; i < size; ++i) counter |= uint32_t(bytes[i]) << (8 * i);
    initialCounter_ = counter;
    return kOk;
  }
  uint8_t* copy = nullptr;
  if (size > 0) {
    // Copied before the old buffer is released, so a failed allocation leaves the previous
    // additional data in place.
    copy = new (std::nothrow) uint8_t[size];
    if (copy == nullptr) return kNotCreated;
    std::memcpy(copy, bytes, size);
  }
  FreeAdditionalData();
  aad_ = copy;
  aadLength_ = size;
  return kOk;
}

template <uint32_t KeyBits>
int32_t TChaCha20<KeyBits>::GetParamValue(uint32_t index, void*, uint32_t*, uint32_t*) {
  return index < kParamCount ? kParamWriteOnly : kParamOutOfRange;
}

template <uint32_t KeyBits>
void TChaCha20<KeyBits>::LoadState(const uint8_t* nonce, uint32_t counter) {
  std::memcpy(state_, kSigma, sizeof kSigma);
  for (int i = 0; i < 8; ++i) state_[4 + i] = Le32(key_ + 4 * i);
  state_[12] = counter;
  if (nonce != nullptr)
    for (int i = 0; i < 3; ++i) state_[13 + i] = Le32(nonce + 4 * i);
}

template <uint32_t KeyBits>
const uint8_t* TChaCha20<KeyBits>::NextKeystream() {
  uint32_t x[16];
  std::memcpy(x, state_, sizeof x);
  // Each pass is a column round and a diagonal round, hence ten for twenty.
  for (int i = 0; i < 10; ++i) {
    QuarterRound(x, 0, 4, 8, 12);
    QuarterRound(x, 1, 5, 9, 13);
    QuarterRound(x, 2, 6, 10, 14);
    QuarterRound(x, 3, 7, 11, 15);
    QuarterRound(x, 0, 5, 10, 15);
    QuarterRound(x, 1, 6, 11, 12);
    QuarterRound(x, 2, 7, 8, 13);
    QuarterRound(x, 3, 4, 9, 14);
  }
  for (int i = 0; i < 16; ++i) {
    const uint32_t v = x[i] + state_[i];
    for (int b = 0; b < 4; ++b) keystream_[4 * i + b] = static_cast<uint8_t>(v >> (8 * b));
  }
  ++state_[12];
  // Subtracting these words from the block's output would give back the state, key included.
  SecureWipe(x, sizeof x);
  // Points into the object: the next block overwrites it.
  return keystream_;
}

template <uint32_t KeyBits>
void TChaCha20<KeyBits>::CryptBlock(uint8_t* destination, const uint8_t* source) {
  const uint8_t* k = NextKeystream();
  for (int i = 0; i < 64; ++i) destination[i] = static_cast<uint8_t>(source[i] ^ k[i]);
}

template <uint32_t KeyBits>
void TChaCha20<KeyBits>::CryptBlocks(uint8_t* destination, const uint8_t* source, uint32_t count) {
  // The lanes leave state_ alone, so the counter must move before the single blocks follow. With
  // AVX2, 15 blocks split into 8 + 4 in lanes and 3 here.
  const uint32_t done = ChaCha20XorLanes(state_, source, destination, count);
  state_[12] += done;
  for (uint32_t i = done; i < count; ++i) CryptBlock(destination + 64 * i, source + 64 * i);
}

template <uint32_t KeyBits>
uint32_t TChaCha20<KeyBits>::CryptBlocksHashing(uint8_t* destination, const uint8_t* source, uint32_t count,
                                                Poly1305Accumulator& mac, const uint8_t* macData) {
  // Leftover blocks are not finished here: of 20, at most 16 are done, and the caller encrypts and
  // hashes the other 4.
  const uint32_t done = ChaCha20XorLanesHashing(state_, source, destination, count, mac, macData);
  state_[12] += done;
  return done;
}

// Emits the code that the header's extern template declaration leaves other units to link to.
template class TChaCha20<256>;

}  // namespace cryptolib
