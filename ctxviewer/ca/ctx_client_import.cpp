// Loading the certificates the CA issued for the container's requests:
// chain by chain from the JSON service, or by certificate searches of the
// CMP service, three request identifiers per search. A certificate is
// stored only after its chain verifies to a root of the container and its
// key is found to be the request's.
#include "api/csp/x509_csp.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_list.h"
#include "ctxviewer/ca/VyX509jCMP_CtxClient.h"
#include "ctxviewer/ca/ca_trust_roots.h"
#include "ctxviewer/ca/issued_cert_check.h"
#include "rtl/TCStringList.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {

// The only request status for which importByJson goes on to load a certificate.
constexpr int kPublishedStatus = 4104;
// Matches cmp_make_search, whose record has three key identifier slots.
constexpr size_t kIdsPerSearch = 3;

}  // namespace

// `counters` may be null; a local set then takes the counts. They are zeroed before the container
// is checked, so the caller reads zeros even when the call fails at once. `options` matter in JSON
// mode only.
uint32_t TVyXCspJCMPClient::importCertificates(TImportCounters* counters, uint32_t options) {
  TImportCounters local;
  TImportCounters& count = counters != nullptr ? *counters : local;
  count = TImportCounters();
  if (!containerReady()) return vyrc::kContainerEmpty;
  return mode_ == kCmpMode ? importByCmp(count) : importByJson(count, options);
}

// Last step of both ways of loading. checkIssued fills `checked` from the received certificates,
// and that chain is what gets saved, not the received list. A null request is turned away first
// because its public key is needed for the check.
uint32_t TVyXCspJCMPClient::storeChecked(const TVyX509List& received, const TCString& id, TVyX509Base* request,
                                         TImportCounters& counters) {
  if (request == nullptr) return vyrc::kContainerEmpty;
  TCXCertsChain checked;
  const uint32_t verdict = cacheck::checkIssued(*csp_, received, id, request->getPubKey(), checked);
  // Asked before the general error test, so that this refusal gets the text about the untrusted
  // root instead of the plain message.
  if (endsOutsideTrustedRoots(verdict, checked))
    return tell(verdict, untrustedIssuedText(request->getCName(), checked));
  if (vyIsError(verdict))
    return report(verdict, "Проверка сертификата ключей владельца %s,id:%s. %s!", request->getCName().c_str(),
                  id.c_str(), vyMessageByCode(verdict));
  csp_->saveCrtChain(&checked, false);
  ++counters.stored;
  return 0;
}

uint32_t TVyXCspJCMPClient::importByJson(TImportCounters& counters, uint32_t options) {
  TCStringList ids;
  csp_->getReqsIDList(ids);
  uint32_t result = 0;
  uint32_t refused = 0;
  for (int i = 0; i < ids.getCount(); ++i) {
    const TCString& id = *ids.at(i);
    TVyX509Base* request = csp_->container()->getReq(id);
    if (request == nullptr) continue;
    ++counters.considered;
    if (options & kCheckStatusFirst) {
      int status = 0;
      TCString description;
      result = getStatus(kSignedRequest, id.c_str(), status, &description);
      // A failed status query or chain load ends the whole import, while a skipped or refused
      // certificate lets the loop go on to the next request.
      if (vyIsError(result)) return result;
      if (status != kPublishedStatus) {
        report(result,
               "Запрос на сертификат ключей %s, владелец \"%s\", имеет статус \"%s\". Загрузка сертификата будет "
               "пропущена.",
               TCString(request->getKindDescirption(false)).trim().c_str(), request->getCName().c_str(),
               description.c_str());
        continue;
      }
    }
    TCXCertsChain loaded;
    result = loadChain(loaded, id.c_str());
    if (vyIsError(result)) return result;
    if (loaded.byKeyIDStr(id) == nullptr) {
      report(vyrc::kCertificateNotFound, "В полученной цепочке отсутсвует требуемый сертификат с ID:%s.", id.c_str());
      continue;
    }
    const uint32_t verdict = storeChecked(loaded, id, request, counters);
    // Remembered rather than returned, so one refused certificate does not keep the others from
    // being stored; the last refusal becomes the answer.
    if (vyIsError(verdict)) refused = verdict;
  }
  return vyIsError(refused) ? refused : result;
}

uint32_t TVyXCspJCMPClient::importByCmp(TImportCounters& counters) {
  TCStringList ids;
  csp_->getReqsIDList(ids);
  uint32_t refused = 0;
  // Seven identifiers give batches starting at 0, 3 and 6, with 3, 3 and 1 entries.
  for (int first = 0; first < ids.getCount(); first += static_cast<int>(kIdsPerSearch)) {
    TCStringList batch;
    for (int i = first; i < ids.getCount() && i < first + static_cast<int>(kIdsPerSearch); ++i) batch.add(*ids.at(i));
    const uint32_t result = importCmpBatch(batch, counters);
    // Later batches still run after a failure; the first failure is what the caller gets.
    if (vyIsError(result) && !vyIsError(refused)) refused = result;
  }
  return refused;
}

uint32_t TVyXCspJCMPClient::importCmpBatch(const TCStringList& ids, TImportCounters& counters) {
  TVyX509List received;
  const uint32_t found = findCertificatesByIDs(ids, received);
  if (vyIsError(found)) return found;
  // A signed answer counts only when a CMP-service certificate of a trusted chain signed it.
  const uint32_t signature = cacheck::checkSignedAnswer(*csp_, answerBody_, received);
  // The signature is checked for the answer as a whole, so a failure drops the entire batch before
  // anything is stored.
  if (vyIsError(signature))
    return report(signature, "Проверка подписи отклика CMP-сервера '%s'. %s!", baseURL().c_str(),
                  vyMessageByCode(signature));
  uint32_t refused = 0;
  for (int i = 0; i < ids.getCount(); ++i) {
    const TCString& id = *ids.at(i);
    if (received.byKeyIDStr(id) == nullptr) {
      report(vyrc::kCertificateNotFound, "В полученной цепочке отсутсвует требуемый сертификат с ID:%s.", id.c_str());
      continue;
    }
    // Counts identifiers the search found, while importByJson counts a request before asking the
    // CA about it.
    ++counters.considered;
    const uint32_t verdict = storeChecked(received, id, csp_->container()->getReq(id), counters);
    if (vyIsError(verdict)) refused = verdict;
  }
  return vyIsError(refused) ? refused : setResult(0, "");
}
