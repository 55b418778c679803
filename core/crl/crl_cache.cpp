/*
 * Keeps a CRL's DER ready for reuse. cacheCRL() encodes a CRL into the buffer and links the two
 * through setBlobRef(); assign_crl() then copies the bytes out of a linked buffer instead of
 * encoding again. Writer and readers meet at the buffer's mutex, which is taken before the CRL's
 * own lock, while a snapshot holds its own copy of the bytes.
 */
#include "core/crl/crl_cache.h"

#include <openssl/crypto.h>

#include <cstring>

#include "core/common/ca_result_codes.h"
#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/result_codes.h"
#include "core/crl/crl_object.h"
#include "rtl/files.h"
#include "rtl/rtl_base.h"

TVyXCRLCacheBLOB::TVyXCRLCacheBLOB() : TCDynBuff(256) {}

TVyXCRLCacheBLOB::~TVyXCRLCacheBLOB() = default;

unsigned TVyXCRLCacheBLOB::lock() {
  if (mutex_.capture(kLockTimeoutMs)) return 0;
  vyxLog(carc::kLockTimeout, "Тайм-аут получения досутпа к кеш-буферу СОС!");
  return carc::kLockTimeout;
}

void TVyXCRLCacheBLOB::unlock() { mutex_.release(); }

unsigned TVyXCRLCacheBLOB::cacheCRL(TVyXCrl* crl) {
  const uint32_t number = static_cast<uint32_t>(crl->crlNumber());
  if (number == crlNumber_) return 0;
  if (const unsigned r = lock(); r != 0) return r;
  // The mutex is held before the CRL's own lock is taken by its encoder.
  const int size = crl->derSize();
  // Asking for kGrowth more than needed spares an allocation for each slightly longer issue: a DER
  // of 100000 bytes asks for 116384.
  if (size > 0 && getAllocSize() < size) allocate(size + kGrowth);
  crlNumber_ = number;
  unsigned produced = static_cast<unsigned>(getAllocSize());
  void* out = size > 0 && getAllocSize() >= size ? crl->i2d(produced, buffPtr()) : nullptr;
  // A pointer other than the buffer's own means the bytes lie in a separate OpenSSL allocation; it
  // is freed and counted as a failure, as the buffer was not filled.
  if (out != nullptr && out != buffPtr()) {
    CRYPTO_free(out, OPENSSL_FILE, OPENSSL_LINE);
    out = nullptr;
  }
  const bool ok = out != nullptr && produced == static_cast<unsigned>(size);
  // On failure the size drops to 0, which makes isActual() and isTheSame() answer false, and the
  // CRL loses its link to this buffer.
  if (!ok) {
    setSize(0);
    crl->setBlobRef(nullptr);
    unlock();
    vyxLog(vyrc::kAsn1EncodeFailed, "Ошибка DER-кодирования СОС!");
    return vyrc::kAsn1EncodeFailed;
  }
  id_ = crl->getKeyIDStr();
  setSize(size);
  crl->setBlobRef(this);
  unlock();
  return 0;
}

bool TVyXCRLCacheBLOB::isActual(const TVyXCrl* crl) const {
  return getSize() > 0 && crl != nullptr && static_cast<uint32_t>(crl->crlNumber()) == crlNumber_;
}

bool TVyXCRLCacheBLOB::isTheSame(const TCString& id) const { return getSize() > 0 && id_.compare(id) == 0; }

unsigned TVyXCRLCacheBLOB::saveToStream(TCBaseIOStream& s) {
  if (const unsigned r = lock(); r != 0) return r;
  // The low byte goes first: kStreamTag 6 is written as 06 00.
  unsigned char tag[2] = {static_cast<unsigned char>(kStreamTag), static_cast<unsigned char>(kStreamTag >> 8)};
  const bool ok = s.writeExact(tag, sizeof tag) && s.writeUInt32(static_cast<uint32_t>(getSize())) &&
                  s.writeExact(buffPtr(), getSize()) && s.writeUInt32(crlNumber_);
  unlock();
  return ok ? 0 : vyrc::kObjectNotSaved;
}

unsigned TVyXCRLCacheBLOB::save(const char* file) {
  if (getSize() <= 0) return vyrc::kParameterMissing;
  const int r = writeBuff(file, buffPtr(), getSize());
  return r == 0 ? 0 : rtlErrorCode(r);
}

TVyXCRLAsn1DER::TVyXCRLAsn1DER(TVyXCrl* crl) { assign_crl(crl); }

bool TVyXCRLAsn1DER::assign_crl(TVyXCrl* crl) {
  // A filled object is refused, since overwriting data would lose the pointer to the earlier
  // bytes.
  if (crl == nullptr || data != nullptr) return false;
  deltaMark_ = crl->isDelta() ? 1 : 0;
  TVyXCRLCacheBLOB* blob = crl->blobRef();
  if (blob != nullptr) {
    if (blob->lock() != 0) return false;
    crlNumber_ = static_cast<int32_t>(blob->crlNumber());
    const int n = blob->getSize();
    data = static_cast<unsigned char*>(OPENSSL_malloc(n > 0 ? n : 1));
    if (data != nullptr && n > 0) memcpy(data, blob->buffPtr(), static_cast<size_t>(n));
    size = data != nullptr && n > 0 ? static_cast<unsigned>(n) : 0;
    blob->unlock();
  } else {
    TVyXCrlLocker hold(*crl, false);
    crlNumber_ = static_cast<int32_t>(crl->crlNumber());
    // With data still null, i2d_X509_CRL() allocates the output itself, so both branches leave
    // data in memory from OpenSSL's allocator.
    const int n = crl->get(false) == nullptr ? 0 : i2d_X509_CRL(crl->get(false), &data);
    size = n > 0 ? static_cast<unsigned>(n) : 0;
  }
  thisUpdate_ = TCASN1Time(crl->lastUpdate(false));
  description_.printf(vyxTr("%s № %d, издатель-\"%s\""), crl->crlCapt(true).c_str(), static_cast<int>(crl->crlNumber()),
                      crl->getCaption().c_str());
  return data != nullptr;
}

TCString TVyXCRLAsn1DER::description(bool capital) const {
  TCString out = description_;
  if (!capital) return out;
  static const char* const kPairs[][2] = {{"а", "А"}, {"б", "Б"}, {"д", "Д"}};
  for (const auto& pair : kPairs) {
    if (out.startsWith(pair[0])) {
      // Removal goes by the letter's byte length, as a Cyrillic letter takes two bytes in UTF-8.
      out.remove(0, static_cast<int>(strlen(pair[0])));
      out.insert(0, pair[1]);
      break;
    }
  }
  return out;
}
