#include "ctxviewer/ca/ca_trust_roots.h"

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

void addRootsOfFile(const TCString& name, TVyX509List& roots) {
  if (name.isEmpty()) return;
  const TCString file = makePathName(getCFGMacroValue("XCFG").c_str(), name.c_str());
  TVyX509List read;
  if (!read.read_from_pem(file.c_str())) return;
  for (TVyX509* cert : read)
    if (cert->isRootCA()) roots.addCert(cert, true);
}

TCString rootsFileOfSettings() {
  const TCString file = makePathName(TCSettings::settingsDir().c_str(), (programNameWithoutExt() + ".ini").c_str());
  return TCMemIniFile(file.c_str()).readString("", kCaRootsSetting, "");
}

}  // namespace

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
    chain.setTrustAnchors(nullptr);
    VY_HLogText(vyrc::kIssuerNotFound,
                vlmTranslateString("Не заданы доверенные корневые сертификаты ЦС: цепочка сертификатов не может быть "
                                   "проверена"));
    return false;
  }
  chain.setTrustAnchors(&roots);
  return true;
}
