// A certificate list into and out of a PKCS#7 message object. These members
// of the list are defined here, beside the message class they work on: the
// message sits above the certificates.
#include "core/pkcs7/pkcs7_message.h"
#include "core/x509/x509_list.h"

bool TVyX509List::toPKCS7(TVyXPkcs7& p7) const {
  if (getCount() == 0) return false;
  if (p7.empty()) {
    PKCS7* made = toP7();
    if (made == nullptr) return false;
    p7.set(made);
    return true;
  }
  for (TVyX509* cert : *this) p7.addCert(cert, false);
  return true;
}

bool TVyX509List::fromPKCS7(const TVyXPkcs7& p7) { return fromP7(p7.get(false)); }
