// Certificate requests in every form the core reads (first byte mod 5):
// PKCS#10 from DER, PKCS#10 from PEM, the request container (or a bare
// request it takes in), a signed request and a revocation request in their
// NSKZ envelopes. A request taken is written and read back to the same
// bytes; its names, attributes, extensions and views are read out and its
// signatures checked (a request's own, and the envelope's against the
// embedded certificates).
#include <openssl/err.h>

#include <cstdint>

#include "core/requests/req_ctx.h"
#include "core/requests/rev_req.h"
#include "core/requests/signed_req.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"
#include "fuzz/der_round_trip.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/nskz_envelope.h"
#include "fuzz/pem_round_trip.h"
#include "rtl/TCStringList.h"

namespace {

void readRequest(TVyX509Req& req) {
  (void)req.getSubjectName();
  (void)req.getKeyID();
  (void)req.getUserID();
  (void)req.getEmails();
  (void)req.getChallengePassword();
  (void)req.algID_nid();
  (void)req.signID_nid();
  TCString profile;
  (void)req.getProfileIDStr(profile);
  (void)req.extensions();
  TCString extText, page;
  req.printV3ext(extText);
  vyfuzz::checkNoScript(extText.c_str());
  vyfuzz::checkNoScript(req.getView(page, false, "").c_str());
  (void)req.verify(nullptr);
  TVyX509 cert;
  cert.clean();
  (void)req.toX509(cert);
}

// Each question to a container decodes its request again, and the request
// forms have cases of their own: one question stands for all.
void readContainer(TVyX509ReqCtx& ctx) {
  (void)ctx.getType();
  (void)ctx.getGenTime();
  (void)ctx.getKeySize();
  unsigned length = 0;
  (void)ctx.getReqData(nullptr, &length);
  (void)ctx.getKeyID();
}

void readSignedRequest(TVyXSignedReq& req) {
  vyfuzz::readEnvelope(req);
  if (!req.getReq().empty()) readRequest(req.getReq());
  (void)req.isSelfIssued();
  (void)req.getConfirmedMode();
  int index = -1;
  (void)req.isExpiredSelfCertOnlyOrNone(index);
  (void)req.getPrevCertNATime(false);
  TVyX509 issuer;
  (void)req.findIssuer(issuer);
}

void readRevocationRequest(TVyXRevReq& req) {
  vyfuzz::readEnvelope(req);
  (void)req.getSerial();
  (void)req.getSubjectKeyID();
  (void)req.getRevokeIDStr();
  (void)req.getRevokeReason();
  (void)req.getRevokeTime(false);
  if (TVyX509* first = req.getCert(0); first != nullptr) {
    (void)req.isSameRequest(first);
    (void)req.x509verifyRightsInt(first);
    delete first;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t* body = data + 1;
  const int length = static_cast<int>(size - 1);
  switch (data[0] % 5) {
    case 0: {
      TVyX509Req req, fresh;
      if (req.d2i(body, length) != nullptr && req.get(false) != nullptr) {
        vyfuzz::checkDerRoundTrip(req, fresh);
        readRequest(req);
      }
      break;
    }
    case 1: {
      TVyX509Req req, fresh;
      if (vyfuzz::readPem(req, body, length) && req.get(false) != nullptr) {
        vyfuzz::checkPemRoundTrip(req, fresh);
        readRequest(req);
      }
      break;
    }
    case 2: {
      TVyX509ReqCtx ctx, fresh;
      if (ctx.d2i(body, length) != nullptr && ctx.get(false) != nullptr) {
        vyfuzz::checkDerRoundTrip(ctx, fresh);
        readContainer(ctx);
      }
      break;
    }
    case 3: {
      TVyXSignedReq req, fresh;
      if (req.d2i(body, length) != nullptr && req.TVyXNPkcs7::get(false) != nullptr) {
        vyfuzz::checkDerRoundTrip(req, fresh);
        readSignedRequest(req);
      }
      break;
    }
    default: {
      TVyXRevReq req, fresh;
      if (req.d2i(body, length) != nullptr && req.TVyXNPkcs7::get(false) != nullptr) {
        vyfuzz::checkDerRoundTrip(req, fresh);
        readRevocationRequest(req);
      }
      break;
    }
  }
  ERR_clear_error();
  return 0;
}
