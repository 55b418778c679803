/*
 * Gathers the root certificates that a CA chain may end in, hands them to the chain as trust
 * anchors, and explains a chain that ends elsewhere. The roots come from the open container and
 * from two PEM files, one named by the system descriptor and one by the program's settings file.
 * anchorAtConfiguredRoots has to run before the chain is verified; endsOutsideTrustedRoots then
 * sorts the result code, and untrustedIssuedText builds the message for the user.
 */
#include "ctxviewer/ca/ca_trust_roots.h"

#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>

#include "api/csp/x509_csp.h"
#include "core/common/cfg_macros.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/x509/certs_chain.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_list.h"
#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/config/system_descriptor.h"
#include "rtl/files.h"
#include "rtl/ini.h"
#include "rtl/log.h"
#include "rtl/settings.h"
#include "rtl/translate.h"

namespace {

// An empty name means that no file is configured. A file that cannot be read adds nothing and
// reports nothing, so the other sources still count.
void addRootsOfFile(const TCString& name, TVyX509List& roots) {
  if (name.isEmpty()) return;
  const TCString file = makePathName(getCFGMacroValue("XCFG").c_str(), name.c_str());
  TVyX509List read;
  if (!read.read_from_pem(file.c_str())) return;
  // Only root CA certificates are taken; intermediates in the same file never become anchors.
  for (TVyX509* cert : read)
    if (cert->isRootCA()) roots.addCert(cert, true);
}

TCString programSettingsFile() {
  return makePathName(TCSettings::settingsDir().c_str(), (programNameWithoutExt() + ".ini").c_str());
}

TCString rootsFileOfSettings() { return TCMemIniFile(programSettingsFile().c_str()).readString("", kCaRootsSetting, ""); }

TCString commonNameOf(X509_NAME* name) {
  if (name == nullptr) return TCString();
  // Searching from -1 starts at the first entry, so the first common name is used if there are
  // several.
  const int at = X509_NAME_get_index_by_NID(name, NID_commonName, -1);
  ASN1_STRING* value = at >= 0 ? X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, at)) : nullptr;
  unsigned char* utf8 = nullptr;
  const int length = value != nullptr ? ASN1_STRING_to_UTF8(&utf8, value) : -1;
  // A negative length covers both a missing common name and a failed conversion; no buffer has to
  // be freed then.
  if (length < 0) return TCString();
  TCString out(reinterpret_cast<const char*>(utf8), length);
  // ASN1_STRING_to_UTF8 allocates the buffer, so it is released once the text has been copied.
  OPENSSL_free(utf8);
  return out;
}

}  // namespace

// Returns how many roots were added, not the list's size: a list growing from 2 to 5 gives 3. A
// null csp or one without a container leaves just the two files.
int configuredCaRoots(TVyX509Csp* csp, TVyX509List& roots) {
  const int before = roots.getCount();
  if (csp != nullptr && csp->hasContainer()) {
    TCSBaseKeysList& certs = csp->container()->certificates();
    for (int i = 0; i < certs.getCount(); ++i) {
      TVyX509* candidate = certs.asX509(i);
      if (candidate != nullptr && candidate->isRootCA()) roots.addCert(candidate, true);
    }
  }
  addRootsOfFile(getDescriptorValue(kCaRootsDescriptorPath, ""), roots);
  addRootsOfFile(rootsFileOfSettings(), roots);
  return roots.getCount() - before;
}

bool anchorAtConfiguredRoots(TVyX509Csp* csp, TCXCertsChain& chain) {
  TVyX509List roots;
  if (configuredCaRoots(csp, roots) == 0) {
    // Drops anchors set earlier, so a reused chain cannot be verified against old roots.
    chain.setTrustAnchors(nullptr);
    VY_HLogText(vyrc::kIssuerNotFound,
                vlmTranslateString("Не заданы доверенные корневые сертификаты ЦС: цепочка сертификатов не может быть "
                                   "проверена"));
    return false;
  }
  chain.setTrustAnchors(&roots);
  return true;
}

bool endsOutsideTrustedRoots(uint32_t code, const TCXCertsChain& chain) {
  // No root configured at all: nothing could verify.
  if (code == vyrc::kIssuerNotFound && chain.trustAnchorCount() == 0) return true;
  // Any other code is a different failure and must not be explained as a missing root.
  if (code != vyrc::kChainBroken) return false;
  switch (chain.lastVerifyError()) {
    // These errors mean that the path reached no trusted root. Others, such as an expired
    // certificate, give false, since adding a root would not cure them.
    case X509_V_ERR_SELF_SIGNED_CERT_IN_CHAIN:
    case X509_V_ERR_DEPTH_ZERO_SELF_SIGNED_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT:
    case X509_V_ERR_UNABLE_TO_GET_ISSUER_CERT_LOCALLY:
    case X509_V_ERR_CERT_UNTRUSTED:
      return true;
    default:
      return false;
  }
}

TCString chainTopName(const TCXCertsChain& chain) {
  if (TVyX509* root = chain.getRoot()) return commonNameOf(X509_get_subject_name(root->getCert()));
  // Without a self-signed top the chain's last certificate names the issuer it lacks.
  const int count = chain.getCount();
  TVyX509* top = count > 0 ? chain.at(count - 1) : nullptr;
  // An empty chain gives an empty name, which untrustedIssuedText replaces with a "not received"
  // wording.
  return top != nullptr && top->getCert() != nullptr ? commonNameOf(X509_get_issuer_name(top->getCert())) : TCString();
}

TCString untrustedIssuedText(const TCString& owner, const TCXCertsChain& chain) {
  const TCString root = chainTopName(chain);
  TCString text = TCString::format(
      vlmTranslateString("Служба сертификатов выдала сертификат владельцу \"%s\", но он не сохранён в контейнере: "
                         "его цепочка не заканчивается доверенным корневым сертификатом ЦС (корневой сертификат "
                         "цепочки: \"%s\")."),
      owner.c_str(), root.isEmpty() ? vlmTranslateString("не получен") : root.c_str());
  // The second sentence names the exact descriptor path, parameter and settings file, so the user
  // can see where a root may be added.
  text.cat_printf(" %s", TCString::format(vlmTranslateString("Доверенные корневые сертификаты ЦС берутся из контейнера, "
                                                             "из файла PEM, названного в дескрипторе системы (%s), и из "
                                                             "файла PEM, названного параметром %s в файле %s. Добавьте "
                                                             "корневой сертификат ЦС в одно из этих мест и загрузите "
                                                             "сертификат снова (\"Получить сертификат\")."),
                                          kCaRootsDescriptorPath, kCaRootsSetting, programSettingsFile().c_str())
                             .c_str());
  return text;
}
