// A key container through CSPs onto a SoftHSM2 token and back, for RSA, EC
// and DSTU 4145 keys: saved under "#:" it is one private data object, saved
// under "@:" its key pair and certificate are token objects beside the
// image object "ascm"; pkcs11-tool lists exactly what was written; loaded
// back, the container's key signs on the token (it holds no private value)
// a request that `openssl req -verify` accepts (our engine loaded) and, for
// DSTU 4145, Bouncy Castle too.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "api/csp/x509_csp.h"
#include "api/devices/dev_storage.h"
#include "api/devices/storage_kinds.h"
#include "core/container/keys_context.h"
#include "core/container/p11_keys_context.h"
#include "core/engine_contract/velmar_engine_contract.h"
#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/names/x509_name.h"
#include "core/oid/national_objects.h"
#include "core/records/record_base.h"
#include "core/requests/x509_req.h"
#include "core/x509/x509_cert.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "tests/p11/support/request_oracles.h"
#include "tests/p11/support/token_fixture.h"
#include "tests/support/file_contents.h"

namespace {
namespace roundtrip {

struct KeyKind {
  const char* name;
  void (*params)(TVyX509GenParams&);
};

const KeyKind kKinds[] = {
    {"RSA 2048", [](TVyX509GenParams& p) { p.setRSA_bits(2048); }},
    {"EC P-256", [](TVyX509GenParams& p) { p.setECDSANamedCurve(NID_X9_62_prime256v1); }},
    {"DSTU 4145",
     [](TVyX509GenParams& p) {
       p.setDSTUNamedCurve(vyNid(VyObj::AgreementCurve), vyNid(VyObj::Dstu4145le));
       p.setType(vyNid(VyObj::Dstu4145le));
     }},
};

void PrintTo(const KeyKind& kind, std::ostream* out) { *out << kind.name; }

bool HoldsPrivateValue(EVP_PKEY* key) {
  const int type = EVP_PKEY_base_id(key);
  if (type == EVP_PKEY_RSA) {
    const BIGNUM* d = nullptr;
    RSA_get0_key(EVP_PKEY_get0_RSA(key), nullptr, nullptr, &d);
    return d != nullptr;
  }
  if (type == EVP_PKEY_EC) return EC_KEY_get0_private_key(EVP_PKEY_get0_EC_KEY(key)) != nullptr;
  const auto* dstu = static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(key));
  return dstu != nullptr && EC_KEY_get0_private_key(dstu->ec) != nullptr;
}

// Objects as (kind, label) pairs with their counts.
std::map<std::string, int> Census(const std::vector<vytest::ToolObject>& objects) {
  std::map<std::string, int> census;
  for (const auto& o : objects) {
    std::string label = o.label;
    // Key pairs carry time-stamped labels; a certificate's label is the token's own business.
    if (o.kind != "Data" && label.rfind("VLM", 0) == 0) label = "VLM…";
    if (o.kind == "Certificate") label.clear();
    ++census[o.kind + " " + label];
  }
  return census;
}


using InjectFn = void (*)(const char*, CK_RV, int);
using ClearFn = void (*)();

// The forwarding module's failure injection (the module is loaded by a save through it).
bool ForwardInjection(InjectFn& inject, ClearFn& clear) {
  void* module = dlopen(VY_P11_FORWARD, RTLD_NOW | RTLD_NOLOAD);
  inject = module != nullptr ? reinterpret_cast<InjectFn>(dlsym(module, "fwd_inject")) : nullptr;
  clear = module != nullptr ? reinterpret_cast<ClearFn>(dlsym(module, "fwd_clear")) : nullptr;
  return inject != nullptr && clear != nullptr;
}

class TokenRoundTrip : public vytest::SoftHsmToken {
 protected:
  void SetUp() override {
    vytest::SoftHsmToken::SetUp();
    // Loads the token-storage library, which gives the CSPs their token contexts.
    VyX_InitSupportedDevices();
  }

  std::string Serial() {
    std::string serial = serial_;
    for (char& c : serial) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return serial;
  }

  // A container file with a key of the kind and its working certificate; the key in *original.
  std::string ContainerFile(const KeyKind& kind, EVP_PKEY** original, bool startCertificate = false) {
    TCBaseUserKeysContext plain;
    TVyX509GenParams params;
    kind.params(params);
    EXPECT_EQ(plain.generateNewSignKeys(&params, nullptr), 0u);
    TCPrivateEVPKey* key = plain.newSignKey();
    if (key == nullptr) return "";
    *original = key->get();
    EVP_PKEY_up_ref(*original);
    const std::vector<uint8_t> cert = vytest::SelfSignedCertificate(key->get(), "Token owner", startCertificate);
    EXPECT_FALSE(cert.empty());
    plain.addCertificate(cert.data(), static_cast<unsigned>(cert.size()));
    const std::string file = vytest::ProcessTempDir() + label_ + "-" + std::to_string(++files_) + ".p12";
    EXPECT_EQ(plain.save(file.c_str(), "container password"), 0u);
    return file;
  }

  // The active container loaded through the forwarding module, and the
  // module's failure injection, which that load makes reachable.
  void LoadWithInjection(TVyXP11KeysContext& context, InjectFn& inject, ClearFn& clear) {
    const std::string active = ActiveContainer();
    ASSERT_FALSE(active.empty());
    ASSERT_TRUE(ForwardInjection(inject, clear));
    ASSERT_EQ(context.load(active.c_str(), vytest::kUserPin), 0u);
  }

  // The test container (an EC key and its working certificate) saved onto the token under "@"; its name.
  std::string ActiveContainer() {
    EVP_PKEY* original = nullptr;
    const std::string file = ContainerFile(kKinds[1], &original);
    EVP_PKEY_free(original);
    TVyX509Csp source;
    const std::string active = "@:FWD_" + Serial();
    const bool saved = source.load(file.c_str(), "container password") == 0 &&
                       source.saveAs(active.c_str(), vytest::kUserPin) == 0;
    return saved && original != nullptr ? active : std::string();
  }

  int files_ = 0;
};

// One key kind a process, so that the kinds run side by side.
class TokenRoundTripByKind : public TokenRoundTrip, public ::testing::WithParamInterface<KeyKind> {};

TEST_P(TokenRoundTripByKind, PassiveAndActiveContainers) {
  VY_NEED_ORACLE(vytest::Oracle::kOpensslCli);
  VY_NEED_ORACLE(vytest::Oracle::kBouncyCastle);
  const std::string passive = "#:SHM_" + Serial(), active = "@:FWD_" + Serial();
  const KeyKind& kind = GetParam();
  {
    SCOPED_TRACE(kind.name);
    EVP_PKEY* original = nullptr;
    const std::string file = ContainerFile(kind, &original);
    ASSERT_NE(original, nullptr);
    TVyX509Csp source;
    ASSERT_EQ(source.load(file.c_str(), "container password"), 0u);
    const TCIdentifier keyId = source.signPrivateKey()->keyID();

    // '#': the whole container in one private data object, read back whole.
    ASSERT_EQ(source.saveAs(passive.c_str(), vytest::kUserPin), 0u);
    std::map<std::string, int> expected = {{"Data 'key_container'", 1}};
    EXPECT_EQ(Census(ToolObjects(VY_P11_FORWARD)), expected);
    for (const auto& o : ToolObjects(VY_P11_FORWARD)) EXPECT_TRUE(o.privateFlag);
    {
      TVyX509Csp reader;
      ASSERT_EQ(reader.load(passive.c_str(), vytest::kUserPin), 0u);
      ASSERT_NE(reader.signPrivateKey(), nullptr);
      EXPECT_TRUE(reader.signPrivateKey()->keyID() == keyId);
      EXPECT_EQ(EVP_PKEY_eq(reader.signPrivateKey()->get(), original), 1);
    }

    // '@': the pair and its certificate on the token, the rest in "ascm".
    ASSERT_EQ(source.saveAs(active.c_str(), vytest::kUserPin), 0u);
    expected = {{"Data 'key_container'", 1},
                 {"Data 'ascm'", 1},
                 {"Private Key VLM…", 1},
                 {"Public Key VLM…", 1},
                 {"Certificate ", 1}};
    const auto objects = ToolObjects(VY_P11_FORWARD);
    EXPECT_EQ(Census(objects), expected);
    std::string pairId;
    for (const auto& o : objects) {
      if (o.kind == "Private Key") {
        pairId = o.id;
        EXPECT_EQ(o.access.rfind("sensitive", 0), 0u) << o.access;
        EXPECT_EQ(o.access.find(", extractable"), std::string::npos) << o.access;
      }
    }
    for (const auto& o : objects) {
      if (o.kind != "Data") {
        EXPECT_EQ(o.id, pairId) << o.kind;
      }
    }

    TVyX509Csp user;
    ASSERT_EQ(user.load(active.c_str(), vytest::kUserPin), 0u);
    TCPrivateEVPKey* onToken = user.signPrivateKey();
    ASSERT_NE(onToken, nullptr);
    EXPECT_TRUE(onToken->checkFlags(kRecordVolatile));
    EXPECT_TRUE(onToken->keyID() == keyId);
    EXPECT_FALSE(HoldsPrivateValue(onToken->get()));
    EXPECT_EQ(EVP_PKEY_eq(onToken->get(), original), 1);
    TCP11PriveKey reference;
    EXPECT_TRUE(EVP_getP11Key(onToken->get(), reference));

    // A request signed through the CSP's key: the key stays on the token.
    X509_NAME* subject = X509_NAME_new();
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Token owner"),
                               -1, -1, 0);
    TVyX509Req request;
    EXPECT_EQ(request.create(onToken, TVyX509Name(subject), nullptr), 0u);
    X509_NAME_free(subject);
    const std::string path = vytest::ProcessTempDir() + label_ + "-" + std::to_string(files_) + ".p10";
    ASSERT_TRUE(request.write(path.c_str(), false));
    const std::string verdict = vytest::OpensslRequestFileVerify(path, true);
    EXPECT_NE(verdict.find("verify OK"), std::string::npos) << verdict;
    if (EVP_PKEY_base_id(original) == vyNid(VyObj::Dstu4145le)) {
      const std::vector<uint8_t> der = vytest::FileBytes(path);
      ASSERT_FALSE(der.empty()) << path;
      const auto answers = vytest::BouncyCastleVerifiesRequests({der});
      ASSERT_EQ(answers.size(), 1u);
      EXPECT_EQ(answers[0], "01");
    }
    EVP_PKEY_free(original);

    // Cleaning the token as a new container leaves only the passive container object.
    TVyX509Csp cleaner;
    cleaner.setContainerName(active.c_str());
    ASSERT_EQ(cleaner.container()->initializeNewCtx(vytest::kUserPin, false), 0u);
    cleaner.container()->endSession();
    expected = {{"Data 'key_container'", 1}};
    EXPECT_EQ(Census(ToolObjects(VY_P11_FORWARD)), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, TokenRoundTripByKind, ::testing::ValuesIn(kKinds),
                         [](const ::testing::TestParamInfo<KeyKind>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// A key whose certificate is a start certificate goes onto the token alone:
// the certificate stays in the image only, without the token mark.
TEST_F(TokenRoundTrip, StartCertificateStaysInTheImage) {
  EVP_PKEY* original = nullptr;
  const std::string file = ContainerFile(kKinds[1], &original, true);
  ASSERT_NE(original, nullptr);
  EVP_PKEY_free(original);
  TVyX509Csp source;
  ASSERT_EQ(source.load(file.c_str(), "container password"), 0u);
  ASSERT_NE(source.getSelfCrt(), nullptr);
  EXPECT_TRUE(source.getSelfCrt()->isStart());
  const std::string active = "@:FWD_" + Serial();
  ASSERT_EQ(source.saveAs(active.c_str(), vytest::kUserPin), 0u);
  const std::map<std::string, int> expected = {
      {"Data 'ascm'", 1}, {"Private Key VLM…", 1}, {"Public Key VLM…", 1}};
  EXPECT_EQ(Census(ToolObjects(VY_P11_FORWARD)), expected);

  TVyXP11KeysContext context(false, vytest::kForwardKind);
  ASSERT_EQ(context.load(active.c_str(), vytest::kUserPin), 0u);
  ASSERT_EQ(context.certificates().getCount(), 1);
  EXPECT_FALSE(context.certificates().at(0)->checkFlags(kRecordVolatile));
  ASSERT_NE(context.activeSignKey(), nullptr);
  EXPECT_TRUE(context.activeSignKey()->checkFlags(kRecordVolatile));
}

// A token key whose deletion fails stays in its list; the next deletion takes it.
TEST_F(TokenRoundTrip, FailedKeyDeletionKeepsTheRecord) {
  InjectFn inject = nullptr;
  ClearFn clear = nullptr;
  TVyXP11KeysContext context(false, vytest::kForwardKind);
  ASSERT_NO_FATAL_FAILURE(LoadWithInjection(context, inject, clear));
  TCSBaseKeysList& keys = context.activeKeys();
  ASSERT_EQ(keys.getCount(), 1);
  TCSBaseBuff* record = keys.at(0);
  ASSERT_TRUE(record->checkFlags(kRecordVolatile));
  context.startSession();
  inject("C_DestroyObject", CKR_DEVICE_ERROR, 4);
  keys.deleteBuff(record);
  clear();
  EXPECT_EQ(keys.getCount(), 1);
  EXPECT_TRUE(context.token()->hasePrivateKey(*record->getID()));
  int pairs = 0;
  for (const auto& o : ToolObjects()) pairs += o.kind == "Private Key" ? 1 : 0;
  EXPECT_EQ(pairs, 1);

  keys.deleteBuff(record);
  EXPECT_EQ(keys.getCount(), 0);
  pairs = 0;
  for (const auto& o : ToolObjects()) pairs += o.kind == "Private Key" || o.kind == "Certificate" ? 1 : 0;
  EXPECT_EQ(pairs, 0);
  context.endSession();
}

// A signing key another program imported beside the container's own, its
// certificate begun later and ending later than the container's: the load
// takes neither key for a next one, and the activation that follows a load
// puts nothing into force and leaves every object.
TEST_F(TokenRoundTrip, KeyAddedBesideTheContainerIsNoNextKey) {
  const std::string active = ActiveContainer();
  ASSERT_FALSE(active.empty());
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> added(EVP_EC_gen("P-256"), EVP_PKEY_free);
  ASSERT_TRUE(ImportPrivateKey(added.get(), "0e"));
  ASSERT_TRUE(PutCertificate(added.get(), "0e", "Token owner", 0));
  const std::string objects = Tool("--list-objects");

  TVyX509Csp user;
  ASSERT_EQ(user.load(active.c_str(), vytest::kUserPin), 0u);
  EXPECT_EQ(user.container()->newKeys().getCount(), 0);
  EXPECT_EQ(user.container()->activeKeys().getCount(), 2);
  EXPECT_EQ(user.VyX_ActivateDefaultNewKeys(true), 0u) << "nothing is due";
  EXPECT_EQ(Tool("--list-objects"), objects);
}

// A key change on a token container: the retired key and its certificate
// leave the token only once the image that no longer lists them is written;
// a failed write leaves every object of the token as it was.
TEST_F(TokenRoundTrip, RetiredKeyLeavesTheTokenAfterTheImageIsWritten) {
  InjectFn inject = nullptr;
  ClearFn clear = nullptr;
  TVyXP11KeysContext context(false, vytest::kForwardKind);
  ASSERT_NO_FATAL_FAILURE(LoadWithInjection(context, inject, clear));
  ASSERT_NE(context.activeSignKey(), nullptr);
  const std::string oldId = context.activeSignKey()->keyID().asHex().c_str();
  context.startSession();
  char pin[kDevPinBufferSize] = {};
  strcpy(pin, vytest::kUserPin);
  ASSERT_EQ(context.token()->storage()->open(pin), 0u);
  TVyX509GenParams params;
  kKinds[1].params(params);
  ASSERT_EQ(context.generateNewSignKeys(&params, nullptr), 0u);
  const std::string objects = Tool("--list-objects");

  ASSERT_EQ(context.actualizeDefNewKeys(kKindSigningKeys), 0u);
  EXPECT_EQ(Tool("--list-objects"), objects) << "nothing leaves the token before the image is written";
  inject("C_SetAttributeValue", CKR_DEVICE_ERROR, 4);
  inject("C_CreateObject", CKR_DEVICE_ERROR, 4);
  EXPECT_GE(context.update(), 0xC0000000u);
  clear();
  EXPECT_EQ(Tool("--list-objects"), objects) << "a failed write leaves every object";

  ASSERT_EQ(context.update(), 0u);
  context.endSession();
  std::map<std::string, int> left;
  for (const auto& o : ToolObjects())
    if (o.kind != "Data") ++left[o.kind + (strcasecmp(o.id.c_str(), oldId.c_str()) == 0 ? " retired" : " next")];
  const std::map<std::string, int> expected = {{"Private Key next", 1}, {"Public Key next", 1}};
  EXPECT_EQ(left, expected);
}

// A request stored for a new key of the token container: the key is attached
// to the request inside the stored record, which becomes the own request.
TEST_F(TokenRoundTrip, StoredRequestOfTheNewKeyIsTheOwnRequest) {
  const std::string active = "@:FWD_" + Serial();
  TVyXP11KeysContext context(false, vytest::kForwardKind);
  context.setFileName(active.c_str());
  ASSERT_EQ(context.initializeNewCtx(vytest::kUserPin, false), 0u);
  TVyX509GenParams params;
  params.setECDSANamedCurve(NID_X9_62_prime256v1);
  ASSERT_EQ(context.generateNewSignKeys(&params, nullptr), 0u);
  TCPrivateEVPKey* key = context.newSignKey();
  ASSERT_NE(key, nullptr);
  EXPECT_TRUE(key->checkFlags(kRecordVolatile));

  X509_NAME* subject = X509_NAME_new();
  X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>("Next key"), -1, -1,
                             0);
  TVyX509Req request;
  ASSERT_EQ(request.create(key, TVyX509Name(subject), nullptr), 0u);
  X509_NAME_free(subject);
  ASSERT_LT(context.addRequest(&request, false), 0xC0000000u);
  TCX509ObjBuffer* own = context.getSelfReqBuff();
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own->asReq(), nullptr);
  EXPECT_EQ(key->attached(), own->asReq());
  EXPECT_NE(key->attached(), own->object());
  context.endSession();
}

}  // namespace roundtrip
}  // namespace
