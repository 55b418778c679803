// The CA client bound to the key container the program has open: it sends
// the container's certification requests to the CA (JSON service or, in CMP
// mode, the binary envelope), asks for immediate issue where the service's
// restrictions allow it, loads issued certificates back into the container
// and builds, signs and sends revocation requests. Certificates reach the
// container only when their chain verifies to a configured CA root
// and their key is the request's own.
#pragma once

#include <cstdint>
#include <ctime>

#include "ctxviewer/ca/VyX509jCMPClient.h"

class TVyX509;
class TVyX509Base;
class TVyX509Csp;
class TVyXRevReq;
class TVyX509List;
class TCASN1OctetString;

class TVyXCspJCMPClient : public TCjCMPClient {
 public:
  // Modes.
  enum : uint32_t { kJsonMode = 0, kCmpMode = 1 };
  // Request-kind bits.
  enum : uint32_t {
    kSignRequest = 1,
    kAgreementRequest = 2,
    kSignOnlyPkcs10 = 4,
    kAgreementOnlyPkcs10 = 8,
    kLogMissing = 0x10,
    kImmediateIssue = 0x100,
  };
  // Options of importCertificates.
  enum : uint32_t { kCheckStatusFirst = 1 };
  static constexpr uint32_t kTypeTag = 0x48545450;  // 'HTTP'

  // Requests considered and certificates stored by importCertificates.
  struct TImportCounters {
    uint32_t considered = 0;
    uint32_t stored = 0;
  };

  // Takes the connect and stall limits of the program's settings.
  explicit TVyXCspJCMPClient(TVyX509Csp* csp);
  ~TVyXCspJCMPClient() override;

  uint32_t getIssuingRestrictions(uint32_t& flags) override;

  void setMode(uint32_t mode) { mode_ = mode; }
  uint32_t mode() const { return mode_; }
  uint32_t typeTag() const { return typeTag_; }
  TVyX509Csp* csp() const { return csp_; }

  uint32_t availableRequests();
  uint32_t loadRequest(uint32_t kinds, void* buffer, unsigned& size, TCString& kindWord);
  uint32_t sendRequest(uint32_t kinds);
  uint32_t sendRequests(uint32_t kinds);
  uint32_t sendRequestByKeyID(const TCASN1OctetString& keyID, bool immediateIssueAllowed);
  bool mayIssueDirectly(const void* der, size_t size);
  uint32_t issueDirectly(const void* der, size_t size, const char* description);
  uint32_t restrictions();
  uint32_t importCertificates(TImportCounters* counters, uint32_t options);
  uint32_t revokeCertificate(TVyX509& certificate, int reason, time_t revocationTime) {
    return revokeCertificate(nullptr, certificate, reason, revocationTime, 0);
  }
  uint32_t revokeCertificate(TVyXRevReq* out, TVyX509& certificate, int reason, time_t revocationTime,
                             time_t invalidityTime);

 protected:
  TVyX509Csp* trustContainer() const override { return csp_; }

 private:
  bool containerReady() const;
  TCString ownerName() const;
  uint32_t importByJson(TImportCounters& counters, uint32_t options);
  uint32_t importByCmp(TImportCounters& counters);
  // One certificate search of at most three identifiers; the checked
  // certificates are stored, the others reported.
  uint32_t importCmpBatch(const TCStringList& ids, TImportCounters& counters);
  // Stores the received certificate of the request when it passes the checks; else reports why (nothing stored).
  uint32_t storeChecked(const TVyX509List& received, const TCString& id, TVyX509Base* request,
                        TImportCounters& counters);

  TVyX509Csp* csp_;
  uint32_t mode_ = kJsonMode;
  uint32_t restrictions_ = 0;
  uint32_t typeTag_ = kTypeTag;
};
