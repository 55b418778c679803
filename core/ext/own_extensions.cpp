#include "core/ext/own_extensions.h"

#include <openssl/asn1t.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include "core/ext/own_ext_methods.h"
#include "core/oid/national_objects.h"

namespace {

// Key-agreement parameters: an AlgorithmIdentifier as the extension value.
int printAlgorithm(const X509V3_EXT_METHOD*, void* value, BIO* out, int indent) {
  const auto* alg = static_cast<const X509_ALGOR*>(value);
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  BIO_printf(out, "%*s", indent, "");
  return i2a_ASN1_OBJECT(out, obj) > 0 ? 1 : 0;
}

X509V3_EXT_METHOD g_keyAgreementParams = {
    0, 0, ASN1_ITEM_ref(X509_ALGOR), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    nullptr, nullptr, printAlgorithm, nullptr, nullptr};

void addMethod(X509V3_EXT_METHOD& method, int nid) {
  if (nid == 0) return;
  method.ext_nid = nid;
  if (X509V3_EXT_get_nid(nid) == nullptr) X509V3_EXT_add(&method);
}

}  // namespace

// Runs when the library loads: only the errors raised here are dropped, the
// host's stay in its queue.
void registerOwnExtensionMethods() {
  ERR_set_mark();
  addMethod(g_keyAgreementParams, vyNid(VyObj::ExtKeyAgreementParams));
  registerCoreExtensionMethods();
  ERR_pop_to_mark();
}
