/*
 * Gives records their storage: a growing heap block or a fixed array inside the object. The base
 * class fills both through allocate and setSize, so those decide what survives: a larger heap
 * block starts zeroed with size 0, and only reserveKeep carries the old bytes over. The release
 * function is stored beside an adopted block, so that free can hand it back to the right
 * allocator.
 */
#include "core/records/dyn_buff.h"
#include "core/common/result_codes.h"

#include <openssl/crypto.h>

#include <cstdlib>
#include <cstring>

// ------------------------------------------------------------------ TCDynBuff

TCDynBuff::TCDynBuff(int n) {
  if (n > 0) allocate(n);
}

TCDynBuff::TCDynBuff(const TCDynBuff& other) {
  setData(other.getSize() > 0 ? other.buffPtr() : nullptr, other.getSize());
}

TCDynBuff::~TCDynBuff() { free(); }

// Growing past the capacity loses the old bytes: with 256 allocated, setSize(300) gives 300 zero
// bytes. If that allocation fails, the size ends as 0.
void TCDynBuff::setSize(int n) {
  if (n < 0) n = 0;
  if (getAllocSize() < n) allocate(n);
  size_ = getAllocSize() >= n ? n : getAllocSize();
}

int TCDynBuff::allocate(int n) {
  // A request that already fits changes nothing, neither the bytes nor the size.
  if (n <= 0 || static_cast<uint32_t>(n) <= capacity_) return getAllocSize();
  free();
  data_ = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
  capacity_ = data_ != nullptr ? static_cast<uint32_t>(n) : 0;
  return getAllocSize();
}

bool TCDynBuff::reserveKeep(int n) {
  if (n <= getAllocSize()) return true;
  auto* grown = static_cast<unsigned char*>(std::calloc(static_cast<size_t>(n), 1));
  // The old block is still in place here, so a failed growth leaves the record untouched.
  if (grown == nullptr) return false;
  const int keep = size_;
  if (keep > 0) std::memcpy(grown, data_, static_cast<size_t>(keep));
  const uint32_t flags = flags_;
  const uintptr_t handle = handle_;
  free();
  data_ = grown;
  capacity_ = static_cast<uint32_t>(n);
  size_ = keep;
  flags_ = flags;
  handle_ = handle;
  return true;
}

void TCDynBuff::free() {
  if (data_ != nullptr) {
    // Adopted blocks are wiped too before they go back to their allocator.
    OPENSSL_cleanse(data_, capacity_);
    if (release_ != nullptr) {
      release_(data_, "", 0);
      release_ = nullptr;
    } else {
      std::free(data_);
    }
  }
  data_ = nullptr;
  capacity_ = 0;
  size_ = 0;
}

void TCDynBuff::clear() {
  if (data_ != nullptr) OPENSSL_cleanse(data_, capacity_);
  size_ = 0;
  flags_ = 0;
}

bool TCDynBuff::copy(const TCSBaseBuff& other) {
  // Copying onto itself must stop here, since clear() would wipe the source.
  if (&other == this) return true;
  // The copy keeps its own block and releases it through its own allocator.
  clear();
  setData(other.getSize() > 0 ? other.buffPtr() : nullptr, other.getSize());
  // Set last, because clear() zeroes the flags, and setData calls it again for an empty source.
  flags_ = other.getFlags();
  handle_ = other.getHandle();
  return true;
}

void TCDynBuff::setAllocated(void* block, int n, ReleaseFn release) {
  // Releases the present block, so the adopted one must not be the same block.
  free();
  data_ = static_cast<unsigned char*>(block);
  capacity_ = block != nullptr && n > 0 ? static_cast<uint32_t>(n) : 0;
  size_ = static_cast<int32_t>(capacity_);
  release_ = block != nullptr ? release : nullptr;
}

// -------------------------------------------------------------------- TCStKey

TCStKey::TCStKey() = default;

TCStKey::TCStKey(const void* p, int n) {
  if (p != nullptr) setData(p, n);
}

TCStKey::TCStKey(const unsigned char* p, int n) { setData(p, n); }

TCStKey::TCStKey(const TCStKey& other) { copy(other); }

TCStKey::~TCStKey() { clear(); }

// Clamps to the array: -1 becomes 0 and 300 becomes 256.
void TCStKey::setSize(int n) { size_ = n < 0 ? 0 : (n > kCapacity ? kCapacity : n); }

void TCStKey::clear() {
  OPENSSL_cleanse(data_, sizeof data_);
  size_ = 0;
  flags_ = 0;
}

unsigned TCStKey::readSize(TVyStreamReadFn fn, void* user) {
  unsigned char n = 0;
  if (!vyStreamRead(fn, user, &n, 1)) return vyrc::kReadError;
  size_ = n;
  return 0;
}

unsigned TCStKey::writeSize(TVyStreamWriteFn fn, void* user) {
  // A size of 256 would be cut to 0 by the one-byte cast below.
  if (getSize() > 255) return vyrc::kWrongStructure;
  const unsigned char n = static_cast<unsigned char>(getSize());
  return vyStreamWrite(fn, user, &n, 1) ? 0 : vyrc::kWriteError;
}
