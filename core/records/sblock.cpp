/*
 * Keeps the packed 64-byte S-box as the record's buffer and converts to and from the 128-byte form
 * on request. The unpacked buffer is refilled from the packed bytes at each get(), so set() and
 * copy() can leave it alone. One lazily created record, looked up under a mutex, serves as the
 * process default.
 */
#include "core/records/sblock.h"

#include <cstring>
#include <mutex>

#include "core/velmar_engine/sbox_forms.h"

TCSBlock::TCSBlock() = default;

TCSBlock::TCSBlock(const TCSBlock& other) : TCSBaseKey() { copy(other); }

TCSBlock::~TCSBlock() { delete[] unpacked_; }

const unsigned char* TCSBlock::get() {
  if (getSize() < 64) return nullptr;
  // Allocated once and reused: a pointer returned earlier shows the new contents after the next
  // get() and is invalid after clear().
  if (unpacked_ == nullptr) unpacked_ = new unsigned char[128]();
  unpackSblockData(buffPtr(), unpacked_);
  return unpacked_;
}

void TCSBlock::set(const void* unpacked128) {
  if (unpacked128 == nullptr || allocate(64) < 64) return;
  packSblockData(buffPtr(), unpacked128);
  setSize(64);
}

const unsigned char* TCSBlock::unpack_to(void* target) {
  if (target == nullptr) return get();
  if (getSize() < 64) return nullptr;
  unpackSblockData(buffPtr(), target);
  return static_cast<const unsigned char*>(target);
}

bool TCSBlock::copy(const TCSBaseBuff& other) {
  const auto* source = dynamic_cast<const TCSBlock*>(&other);
  if (source == nullptr) return false;
  if (source == this) return true;
  id_.copy(source->id_);
  reserved_ = source->reserved_;
  return TCDynBuff::copy(other);
}

void TCSBlock::clear() {
  delete[] unpacked_;
  unpacked_ = nullptr;
  id_.clear();
  TCSBaseKey::clear();
}

bool TCSBlock::empty() const { return getSize() == 0 && id_.empty(); }

namespace {

std::mutex g_defaultLock;

TCSBlock& defaultSblock() {
  // Deliberately not deleted anywhere, so no destructor runs for the default record at process
  // exit.
  static TCSBlock* s = new TCSBlock;
  return *s;
}

}  // namespace

TCSBlock* getDefSblockPtr() {
  std::lock_guard<std::mutex> hold(g_defaultLock);
  TCSBlock& s = defaultSblock();
  return s.empty() ? nullptr : &s;
}

void setDefSblock(const TCSBlock* sblock) {
  std::lock_guard<std::mutex> hold(g_defaultLock);
  if (sblock == nullptr)
    defaultSblock().clear();
  else
    defaultSblock().copy(*sblock);
}
