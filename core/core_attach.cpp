// Attach and detach work of the core library: runs when the library is
// loaded, before the program's main(), and when it is unloaded. It relies on
// no other library's static objects; everything it touches here is plain
// data or function-local state.
#include <openssl/crypto.h>

#include <atomic>

#include "core/common/ossl_providers.h"
#include "core/container/keys_context.h"
#include "core/ext/own_ext_methods.h"
#include "core/objects/attr_getters.h"
#include "core/objects/object_routines.h"
#include "core/objects/pki_base.h"
#include "core/oid/oid_table.h"
#include "core/profiles/profile_list.h"
#include "core/startup/ossl_startup.h"
#include "core/velmar_engine/ossl_binding.h"
#include "core/x509/signer_container.h"

namespace {

std::atomic<bool> g_cryptoStopped{false};

// A self-issued certificate joins the container of the key that signed it.
unsigned addToSignerContainer(TCBaseUserKeysContext* container, TVyX509* certificate) {
  return container->addCertificate(certificate);
}

// Profiles go before the crypto library's tables they were registered in.
void releaseCrypto() {
  getDefPFList()->clear();
  VyX_OSSLCleanup();
  vyReleaseContainerLibContext();
}

// At process exit the crypto library shuts itself down from its own exit
// handler, which runs before this library's destructor: release what we hold
// then, and touch nothing of it afterwards.
void onCryptoShutdown() {
  releaseCrypto();
  g_cryptoStopped.store(true);
}

// The process's default library context is left as the process set it up:
// the container reader decrypts in a context of its own.
__attribute__((constructor)) void coreAttach() {
  // The profile extension's printed form names registered profiles.
  setProfileCaptionLookup(getProfileCaptionInt);
  // A missing or failing engine is not fatal: stock algorithms still work.
  VyX_OSSLInit();
  VyXRegisterObjects();
  initDefXAttrGetters();
  setUserSerialMaker(makeUserSerial);
  setVyXContainerCertAdder(addToSignerContainer);
  OPENSSL_atexit(onCryptoShutdown);
}

__attribute__((destructor)) void coreDetach() {
  if (!g_cryptoStopped.load()) releaseCrypto();
}

}  // namespace
