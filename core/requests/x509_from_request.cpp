// A certificate template made from a certificate request. This member of
// the certificate is defined beside the request it reads: the requests sit
// above the certificates.
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"

bool TVyX509::fromRequest(TVyX509Req* req) {
  if (req == nullptr) return false;
  clean();
  return x_ != nullptr && req->toX509(*this);
}
