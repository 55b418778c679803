/*
 * Computes the MAC in plain C++ over two 32-bit halves of state that the caller supplies and gets
 * back. The one-shot functions and the class go through runMac, which turns bytes into words for
 * vyGost28147MacUpdate, and that feeds macBlock one block at a time. With the class the order is
 * initCtx, begin, then update calls closed by get, or heshFunc straight on the state. begin has to
 * follow initCtx, which zeroes the state.
 */
#include "core/velmar_engine/gost_mac.h"

#include <openssl/crypto.h>

#include <cstring>
#include <new>

#include "core/common/result_codes.h"
#include "core/velmar_engine/sbox_forms.h"

namespace {

uint32_t load32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

void store32(unsigned char* p, uint32_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
  p[2] = static_cast<unsigned char>(v >> 16);
  p[3] = static_cast<unsigned char>(v >> 24);
}

// Adds the key word modulo 2^32, sends each 4-bit group through its own S-box row, then rotates
// left by 11. With n + k = 0x10, group 1 reads sbox[17] and every other group g reads sbox[16 *
// g].
uint32_t roundFunction(uint32_t n, uint32_t k, const unsigned char* sbox) {
  uint32_t t = n + k;
  uint32_t s = 0;
  for (int g = 0; g < 8; ++g) s |= static_cast<uint32_t>(sbox[16 * g + ((t >> (4 * g)) & 0xF)] & 0xF) << (4 * g);
  return (s << 11) | (s >> 21);
}

// Sixteen rounds, key words 0 to 7 used twice, with no swap of the halves afterwards; the result
// is the chaining value for the next block.
void macBlock(uint32_t state[2], const uint32_t key[8], const unsigned char* sbox, const unsigned char* block) {
  uint32_t n1 = state[0] ^ load32(block);
  uint32_t n2 = state[1] ^ load32(block + 4);
  for (int r = 0; r < 16; ++r) {
    const uint32_t t = roundFunction(n1, key[r % 8], sbox);
    const uint32_t next = n2 ^ t;
    n2 = n1;
    n1 = next;
  }
  state[0] = n1;
  state[1] = n2;
}

void loadKey(uint32_t key[8], const void* key32) {
  const auto* k = static_cast<const unsigned char*>(key32);
  for (int i = 0; i < 8; ++i) key[i] = load32(k + 4 * i);
}

// mac8 is both the starting state and the result, so calls chain. Data split over calls gives the
// one-pass MAC only when every piece but the last is a multiple of 8 bytes, since each call pads
// its own tail.
void runMac(void* mac8, const void* key32, const unsigned char* sbox, const void* data, size_t len) {
  auto* m = static_cast<unsigned char*>(mac8);
  uint32_t state[2] = {load32(m), load32(m + 4)};
  uint32_t key[8];
  loadKey(key, key32);
  vyGost28147MacUpdate(state, key, sbox, static_cast<const unsigned char*>(data), len);
  store32(m, state[0]);
  store32(m + 4, state[1]);
  OPENSSL_cleanse(key, sizeof key);
}

}  // namespace

void vyGost28147MacUpdate(uint32_t state[2], const uint32_t key[8], const unsigned char* sbox128,
                          const unsigned char* data, size_t len) {
  size_t whole = len / 8;
  for (size_t i = 0; i < whole; ++i) macBlock(state, key, sbox128, data + 8 * i);
  // For len 13 one whole block is taken, then 5 bytes and three zeros; a length divisible by 8
  // adds no padding block.
  const size_t rest = len % 8;
  if (rest != 0) {
    unsigned char last[8] = {};
    std::memcpy(last, data + 8 * whole, rest);
    macBlock(state, key, sbox128, last);
  }
}

unsigned VyX_makeImit(const void* data, int blocks, const void* key32, void* mac8) {
  if (blocks <= 0) return 0;
  runMac(mac8, key32, VyX_GetOldPDS(false), data, static_cast<size_t>(blocks) * 8);
  return 0;
}

void VyX_makeImitDS(const void* data, unsigned len, const void* key32, void* mac8) {
  if (len == 0) return;
  runMac(mac8, key32, getDefSBlockUnpacked(), data, len);
}

TVyXImitMaker::TVyXImitMaker() = default;

TVyXImitMaker::TVyXImitMaker(const void* key32, const void* sbox128) { initCtx(key32, sbox128); }

TVyXImitMaker::~TVyXImitMaker() {
  clear();
  delete[] ownSbox_;
}

unsigned TVyXImitMaker::initCtx(const void* key32, const void* sbox128) {
  clear();
  if (key32 != nullptr) std::memcpy(key_, key32, sizeof key_);
  delete[] ownSbox_;
  // Cleared before the allocation so that a throwing new leaves no dangling pointer for the
  // destructor to delete.
  ownSbox_ = nullptr;
  if (sbox128 != nullptr) {
    ownSbox_ = new unsigned char[128];
    std::memcpy(ownSbox_, sbox128, 128);
  }
  return 0;
}

void TVyXImitMaker::clear() {
  OPENSSL_cleanse(state_, sizeof state_);
  OPENSSL_cleanse(key_, sizeof key_);
  if (!data_.empty()) OPENSSL_cleanse(data_.data(), data_.size());
  data_.clear();
}

unsigned TVyXImitMaker::begin(const void* iv8) {
  if (iv8 != nullptr)
    std::memcpy(state_, iv8, sizeof state_);
  else
    std::memset(state_, 0, sizeof state_);
  data_.clear();
  return 0;
}

unsigned TVyXImitMaker::update(const void* data, unsigned len) {
  if (len == 0) return 0;
  if (data == nullptr) return vyrc::kBufferTooSmall;
  try {
    const auto* p = static_cast<const unsigned char*>(data);
    data_.insert(data_.end(), p, p + len);
  } catch (const std::bad_alloc&) {
    return vyrc::kBufferTooSmall;
  }
  return 0;
}

unsigned TVyXImitMaker::get(void* mac8) {
  if (!data_.empty()) runMac(state_, key_, sbox(), data_.data(), data_.size());
  std::memcpy(mac8, state_, sizeof state_);
  return 0;
}

void TVyXImitMaker::heshFunc(const void* data, unsigned len) {
  if (len == 0) return;
  runMac(state_, key_, sbox(), data, len);
}

const unsigned char* TVyXImitMaker::sbox() const {
  return ownSbox_ != nullptr ? ownSbox_ : getDefSBlockUnpacked();
}
