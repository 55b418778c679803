// Records with storage: TCDynBuff owns a heap block (or adopts one from
// another allocator), TCStKey carries a fixed 256-byte buffer.
#pragma once

#include "core/records/record_base.h"

class TCDynBuff : public TCSBaseBuff {
 public:
  using ReleaseFn = void (*)(void* block, const char* file, int line);

  explicit TCDynBuff(int n = 0);
  TCDynBuff(const TCDynBuff& other);
  TCDynBuff& operator=(const TCDynBuff& other) {
    copy(other);
    return *this;
  }
  ~TCDynBuff() override;

  unsigned char* buffPtr() const override { return data_; }
  int getAllocSize() const override { return static_cast<int>(capacity_); }
  void setSize(int n) override;
  // Keeps a block of at least n bytes; a new block does not carry the old bytes.
  int allocate(int n) override;
  // The block goes back to its allocator, wiped first.
  void free() override;
  // Zeroes the block; size and flags 0; the handle is kept.
  void clear() override;
  bool copy(const TCSBaseBuff& other) override;
  // Adopts a block of n bytes released later through `release` (null: the library heap).
  void setAllocated(void* block, int n, ReleaseFn release);

 protected:
  bool reserveKeep(int n) override;

 private:
  unsigned char* data_ = nullptr;
  uint32_t capacity_ = 0;
  ReleaseFn release_ = nullptr;
};

class TCStKey : public TCSBaseBuff {
 public:
  static constexpr int kCapacity = 256;

  TCStKey();
  TCStKey(const void* p, int n);
  TCStKey(const unsigned char* p, int n);
  TCStKey(const TCStKey& other);
  TCStKey& operator=(const TCStKey& other) {
    copy(other);
    return *this;
  }
  ~TCStKey() override;

  unsigned char* buffPtr() const override { return const_cast<unsigned char*>(data_); }
  int getAllocSize() const override { return kCapacity; }
  void setSize(int n) override;
  int allocate(int n) override { return kCapacity; }
  void clear() override;
  // One-byte length field (0-255). A record of 256 bytes has no stream form.
  unsigned readSize(TVyStreamReadFn fn, void* user) override;
  unsigned writeSize(TVyStreamWriteFn fn, void* user) override;

 private:
  unsigned char data_[kCapacity]{};
};
