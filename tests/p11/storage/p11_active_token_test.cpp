// The active token against SoftHSM2: cleaning removes only the pairs this
// system wrote (labels "VLM") that have a public half, with their
// certificates; session brackets nest; keys stored and loaded back carry the
// token mark; the core reaches the active token only through the factory the
// token-storage library installs.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "core/container/keys_list.h"
#include "core/csp_contract/active_token.h"
#include "core/keys/private_evp_key.h"
#include "core/records/record_base.h"
#include "p11/storage/p11_active_token.h"
#include "rtl/files.h"
#include "tests/p11/support/token_fixture.h"
#include "tests/support/hex.h"
#include "tests/support/readelf.h"

namespace {

class ActiveToken : public vytest::SoftHsmToken {
 protected:
  std::string DeviceName() {
    std::string serial = serial_;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return "FWD_" + serial;
  }

  std::unique_ptr<TCP11ActiveToken> Opened() {
    auto active = std::make_unique<TCP11ActiveToken>(DeviceName().c_str(), 0);
    char pin[kDevPinBufferSize] = {};
    strcpy(pin, vytest::kUserPin);
    EXPECT_EQ(active->open(pin), 0u);
    return active;
  }

  // A container key written to the token; its certificate too when asked.
  TCIdentifier StoreKey(TCP11ActiveToken& active, bool withCertificate) {
    TCPrivateEVPKey key(EVP_EC_gen("P-256"), false);
    EXPECT_EQ(active.token()->storePrivateKey(&key), 0u);
    if (withCertificate) {
      const vytest::X509Ptr cert = vytest::MakeCertificate("Owner", true, key.get());
      EXPECT_EQ(active.token()->putCertifcate(cert.get(), nullptr, 0), 0u);
    }
    return key.keyID();
  }

  int Count(const char* kind) {
    int n = 0;
    for (const auto& o : ToolObjects()) n += o.kind == kind ? 1 : 0;
    return n;
  }
};

TEST_F(ActiveToken, CleaningRemovesOnlyOwnPairsWithAPublicHalf) {
  auto active = Opened();
  EXPECT_EQ(active->devChar(), '@');
  StoreKey(*active, true);   // goes, with its certificate
  StoreKey(*active, false);  // goes: no certificate deletion is tried
  const TCIdentifier lone = StoreKey(*active, false);
  const std::string loneId = vytest::ToHexLower(lone.buffPtr(), static_cast<size_t>(lone.getSize()));
  int status = -1;
  Tool("--delete-object --type pubkey --id " + loneId, &status);  // stays: no public half
  ASSERT_EQ(status, 0);
  Tool("--keypairgen --key-type EC:prime256v1 --id 77 --label other", &status);  // stays: not ours
  ASSERT_EQ(status, 0);
  const uint8_t image[] = {1, 2, 3};
  ASSERT_EQ(active->writeObject(image, sizeof image), 0u);
  EXPECT_EQ(Count("Data"), 1);

  EXPECT_EQ(active->cleanStorage(), 0u);
  const auto objects = ToolObjects();
  int ownPrivate = 0, other = 0;
  for (const auto& o : objects) {
    EXPECT_NE(o.kind, "Certificate");
    EXPECT_NE(o.kind, "Data");
    if (o.label == "other") ++other;
    if (o.kind == "Private Key" && o.label.rfind("VLM", 0) == 0) ++ownPrivate;
  }
  EXPECT_EQ(other, 2);
  EXPECT_EQ(ownPrivate, 1);
  EXPECT_EQ(objects.size(), 3u);
}

TEST_F(ActiveToken, SessionBracketsNest) {
  auto active = Opened();
  active->beginSession();
  active->beginSession();
  char pin[kDevPinBufferSize] = {};
  EXPECT_EQ(active->open(pin), 0u);  // already open: no second login
  active->endSession(false);
  EXPECT_TRUE(active->isOpened());
  active->endSession(false);
  EXPECT_FALSE(active->isOpened());
  active = Opened();
  active->beginSession();
  active->beginSession();
  active->endSession(true);
  EXPECT_FALSE(active->isOpened());
  EXPECT_EQ(active->sessionCount(), 0);
}

TEST_F(ActiveToken, KeysStoredLoadedAndDeleted) {
  auto active = Opened();
  TCSBaseKeysList keys(1);
  keys.insert(new TCPrivateEVPKey(EVP_RSA_gen(2048), false));
  keys.insert(new TCPrivateEVPKey(EVP_EC_gen("P-256"), false));
  ASSERT_EQ(active->storeKeys(&keys, nullptr), 0u);
  EXPECT_EQ(Count("Private Key"), 2);

  TCSBaseKeysList loaded(1);
  ASSERT_EQ(active->loadPrivateKeyList(&loaded), 0u);
  ASSERT_EQ(loaded.getCount(), 2);
  for (int i = 0; i < 2; ++i) {
    TCPrivateEVPKey* key = loaded.asPrivateKey(i);
    ASSERT_NE(key, nullptr);
    EXPECT_TRUE(key->checkFlags(kRecordVolatile));
    EXPECT_TRUE(active->hasePrivateKey(key->keyID()));
    EXPECT_NE(keys.findById(&key->keyID()), nullptr);
  }
  const TCIdentifier first = keys.asPrivateKey(0)->keyID();
  EXPECT_EQ(active->deleteKeys(first), 0u);
  EXPECT_EQ(active->deleteKeys(first), 0xC0C00306u);  // nothing left under that ID: no log line
  EXPECT_FALSE(active->hasePrivateKey(first));
  EXPECT_EQ(active->deleteCertificate(first), 0xC0C00306u);
}

TEST_F(ActiveToken, CertificatesFromTheTokenJoinTheList) {
  auto active = Opened();
  const TCIdentifier withCert = StoreKey(*active, true);
  TCSBaseKeysList certificates(4);
  ASSERT_EQ(active->loadCertList(&certificates), 0u);
  ASSERT_EQ(certificates.getCount(), 1);
  EXPECT_TRUE(certificates.at(0)->checkFlags(kRecordVolatile));
  EXPECT_NE(certificates.findById(&withCert), nullptr);
  // A second load marks the present record instead of adding another.
  certificates.at(0)->setFlags(kRecordVolatile, false);
  ASSERT_EQ(active->loadCertList(&certificates), 0u);
  EXPECT_EQ(certificates.getCount(), 1);
  EXPECT_TRUE(certificates.at(0)->checkFlags(kRecordVolatile));
}

// The core library makes active tokens through the installed factory and imports nothing of this library.
TEST(ActiveTokenFactory, CoreReachesTheTokenOnlyThroughTheFactory) {
  std::unique_ptr<IVyXActiveToken> token(VyX_CreateActiveToken(0));
  ASSERT_NE(token, nullptr);
  // The storage the core sees through its device interface is the token library's device.
  const auto* storage = dynamic_cast<TVyXBaseDevStorage*>(token->storage());
  ASSERT_NE(storage, nullptr);
  EXPECT_EQ(storage->devChar(), '@');
  std::unique_ptr<IVyXActiveToken> hsm(VyX_CreateActiveToken(kHsmMediaType));
  const auto* hsmStorage = dynamic_cast<TVyXBaseDevStorage*>(hsm->storage());
  ASSERT_NE(hsmStorage, nullptr);
  EXPECT_EQ(hsmStorage->devChar(), '$');

  VY_NEED_ORACLE(vytest::Oracle::kReadelf);
  const std::string core = getModuleFileName(reinterpret_cast<const void*>(&VyX_CreateActiveToken)).str();
  const std::string symbols = vytest::ReadelfOutput("--dyn-syms -W", core);
  ASSERT_NE(symbols.find("VyX_CreateActiveToken"), std::string::npos);
  for (const char* name : {"TCP11", "P11Initialize", "P11GetLibs", "initPrivateKey"})
    EXPECT_EQ(symbols.find(name), std::string::npos) << name;
}

}  // namespace
