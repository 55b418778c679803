// Ready DER forms of a CRL for callers of the library: a growable buffer
// holding one CRL's DER with its number and key identifier, guarded by a
// timed mutex, from which the CRL is written without encoding it again; and
// a one-time snapshot of a CRL (DER, number, thisUpdate, delta mark, text).
#pragma once

#include <cstdint>

#include "core/asn1/asn1_time.h"
#include "core/common/ca_result_codes.h"
#include "core/objects/pki_base.h"
#include "core/records/dyn_buff.h"
#include "rtl/locks.h"
#include "rtl/streams.h"

class TVyXCrl;

class TVyXCRLCacheBLOB : public TCDynBuff {
 public:
  // How long a caller waits for the buffer.
  static constexpr long kLockTimeoutMs = 10000;
  // Head room given when the buffer grows.
  static constexpr int kGrowth = 16384;
  // Tag of the stream form.
  static constexpr uint16_t kStreamTag = 6;

  TVyXCRLCacheBLOB();
  ~TVyXCRLCacheBLOB() override;

  const TCString& id() const { return id_; }
  uint32_t crlNumber() const { return crlNumber_; }
  // 0, or carc::kLockTimeout (logged) when the mutex is not obtained in time.
  unsigned lock();
  void unlock();
  // Encodes the CRL into the buffer unless its number is cached already.
  unsigned cacheCRL(TVyXCrl* crl);
  bool isActual(const TVyXCrl* crl) const;
  bool isTheSame(const TCString& id) const;
  // Tag 6 (16-bit), DER length (32-bit), the DER, CRL number (32-bit), little-endian.
  unsigned saveToStream(TCBaseIOStream& s);
  // The caller holds the lock.
  unsigned save(const char* file);

 private:
  TCString id_;
  uint32_t crlNumber_ = 0;
  TCAMutex mutex_;
};

class TVyXCRLAsn1DER : public TVyAsn1DER {
 public:
  TVyXCRLAsn1DER() = default;
  explicit TVyXCRLAsn1DER(TVyXCrl* crl);
  // Takes the snapshot into an empty object; false when it already holds
  // one or the CRL's cache buffer is not obtained in time.
  bool assign_crl(TVyXCrl* crl);
  bool isDelta() const { return (deltaMark_ & 1) != 0; }
  int32_t crlNumber() const { return crlNumber_; }
  const TCASN1Time& thisUpdate() const { return thisUpdate_; }
  // capital: a leading "а", "б" or "д" becomes upper case.
  TCString description(bool capital) const;

 private:
  int32_t deltaMark_ = 0;
  int32_t crlNumber_ = 0;
  TCASN1Time thisUpdate_;
  TCString description_;
};
