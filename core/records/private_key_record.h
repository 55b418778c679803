// The stored GOST 28147 key of the storage-key list, and the plain
// key-and-identifier structure.
#pragma once

#include <cstdint>

#include "core/records/base_key.h"
#include "core/records/identifier.h"
#include "core/records/sblock.h"

class TCPrivateKey : public TCSBaseKey {
 public:
  TCPrivateKey();
  TCPrivateKey(const TCPrivateKey& other);
  TCPrivateKey& operator=(const TCPrivateKey& other) {
    copy(other);
    return *this;
  }
  ~TCPrivateKey() override;

  void clear() override;
  // The key bytes; from another TCPrivateKey also its identifier, type and word.
  bool copy(const TCSBaseBuff& other) override;
  // Compares the identifiers.
  int compare(const TCSBaseBuff& other) const override;
  TCIdentifier* getID() override { return &id_; }
  uint16_t getType() const { return type_; }
  void setType(uint16_t type) { type_ = type; }
  uint32_t word() const { return word_; }
  void setWord(uint32_t w) { word_ = w; }
  TCSBlock& sblock() { return sbox_; }
  // A new random key when empty; an identifier from the key bytes when none.
  unsigned gostGenerate(bool force);

 private:
  uint16_t type_ = 0;
  uint32_t word_ = 0;
  TCIdentifier id_;
  TCSBlock sbox_;
};

struct TVyXGostKey {
  unsigned char key[32];
  uint64_t id;

  TVyXGostKey() { clear(); }
  void clear();
  // A new key when the id is 0 or forced; otherwise nothing changes.
  unsigned generate(bool force);
  // A 32-byte key as it is, any other length through its GOST 34.311 digest;
  // the id is the MAC of the key bytes.
  void fromBaseKey(const TCSBaseKey& source);
  void toBaseKey(TCSBaseKey& target) const;
};

static_assert(sizeof(TVyXGostKey) == 40, "key and identifier, nothing else");
