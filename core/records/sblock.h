// The GOST 28147 S-box record: 64 packed bytes with an identifier and an
// unpacked copy made on demand.
#pragma once

#include <cstdint>

#include "core/records/base_key.h"
#include "core/records/identifier.h"

class TCSBlock : public TCSBaseKey {
 public:
  TCSBlock();
  TCSBlock(const TCSBlock& other);
  TCSBlock& operator=(const TCSBlock& other) {
    copy(other);
    return *this;
  }
  ~TCSBlock() override;

  // The 128-byte unpacked S-box, owned by the record; null while empty.
  const unsigned char* get();
  // Packs 128 entries into the record (64 bytes).
  void set(const void* unpacked128);
  // Unpacks into target; a null target gives get().
  const unsigned char* unpack_to(void* target);
  // Only from another TCSBlock (false otherwise, nothing copied).
  bool copy(const TCSBaseBuff& other) override;
  void clear() override;
  // No bytes and no identifier.
  bool empty() const override;
  bool haseID() const { return !id_.empty(); }
  bool haseData() const { return getSize() > 0 && buffPtr()[0] != 0; }
  TCIdentifier& id() { return id_; }
  const TCIdentifier& id() const { return id_; }

 private:
  uint8_t reserved_ = 0;
  TCIdentifier id_;
  unsigned char* unpacked_ = nullptr;
};

// The process-wide default S-block: null while empty.
TCSBlock* getDefSblockPtr();
// Copies the record into the default; null clears it.
void setDefSblock(const TCSBlock* sblock);
