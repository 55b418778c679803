/*
 * Turns a key container into one PKCS#12 PFX and back. The writer packs the private keys into a
 * first safe and the certificates, storage keys and requests into a second, then sets the MAC last
 * because it covers both. The reader first settles which byte form of the password fits, by the
 * MAC or, without one, by a trial walk that stores nothing; a second walk then hands the bags to a
 * callback that builds records and inserts them into the target's lists. Both directions carry a
 * record's identifier in the localKeyID attribute.
 */
#include "core/container/p12_store.h"

#include <openssl/crypto.h>
#include <openssl/err.h>

#include <string>
#include <vector>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "core/container/p12_bags.h"
#include "core/keys/dstu_asn1.h"
#include "core/keys/private_evp_key.h"
#include "core/objects/pki_base.h"
#include "core/oid/national_objects.h"
#include "core/records/private_key_record.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/textutil.h"

namespace {

// New RSA and EC containers: PBES2 (PBKDF2-HMAC-SHA-256, AES-256-CBC) and a
// SHA-256 MAC, as `openssl pkcs12 -export` writes them.
constexpr int kDefaultIterations = 2048;
// National containers keep the national PBE and MAC that their other readers expect.
constexpr int kNationalIterations = 10000;

// The record's own flags win; the attached key is asked only when neither flag is set. A result of
// 0 makes PKCS12_add_key write no key usage attribute.
unsigned char keyUsageOf(TCPrivateEVPKey* key) {
  unsigned char usage = 0;
  if (key->checkFlags(kRecordSigningKey)) usage |= KEY_SIG;
  if (key->checkFlags(kRecordAgreementKey)) usage |= KEY_EX;
  if (usage == 0 && key->attached() != nullptr) {
    if (key->attached()->isForSign()) usage |= KEY_SIG;
    if (key->attached()->isForKeyAgreement()) usage |= KEY_EX;
  }
  return usage;
}

// Appends to the stack in *bags, which PKCS12_add_key creates on first use. After false the stack
// may hold the bags added so far, and the caller still has to free it.
bool addKeyBags(STACK_OF(PKCS12_SAFEBAG)** bags, TCSBaseKeysList& list, const TP12Protection& p,
                const char* password) {
  for (int i = 0; i < list.getCount(); ++i) {
    TCPrivateEVPKey* key = list.asPrivateKey(i);
    // Volatile keys and entries that are not private keys are passed over without failing the
    // save, while a key that yields no EVP_PKEY below fails it.
    if (key == nullptr || key->isVolatile()) continue;
    EVP_PKEY* pkey = key->get(false);
    PKCS12_SAFEBAG* bag =
        pkey == nullptr ? nullptr : PKCS12_add_key(bags, pkey, keyUsageOf(key), p.keyIter, p.keyPbe, password);
    if (bag == nullptr) return false;
    // The bag already belongs to the stack here, so a failed attribute needs no free of its own.
    const TCIdentifier& id = key->keyID();
    if (!id.empty() && PKCS12_add_localkeyid(bag, id.buffPtr(), id.getSize()) != 1) return false;
  }
  return true;
}

// When the list has nothing to store, *bags can stay null, which the caller reads as no safe to
// write.
bool addRecordBags(STACK_OF(PKCS12_SAFEBAG)** bags, TCSBaseKeysList& list, int typeNid) {
  for (int i = 0; i < list.getCount(); ++i) {
    TCSBaseBuff* record = list.at(i);
    if (record->isVolatile()) continue;
    PKCS12_SAFEBAG* bag = baseBuff2bag(record, typeNid);
    if (bag == nullptr) return false;
    if (*bags == nullptr) *bags = sk_PKCS12_SAFEBAG_new_null();
    if (*bags == nullptr || sk_PKCS12_SAFEBAG_push(*bags, bag) == 0) {
      // Until the push succeeds the bag belongs to this function, not to the stack.
      PKCS12_SAFEBAG_free(bag);
      return false;
    }
  }
  return true;
}

// The null left behind lets ctxToPkcs12 start the second safe with the same variable and free it
// again without harm.
void freeBags(STACK_OF(PKCS12_SAFEBAG)*& bags) {
  sk_PKCS12_SAFEBAG_pop_free(bags, PKCS12_SAFEBAG_free);
  bags = nullptr;
}

// --- reader

struct Password {
  const char* text;
  // -1 means the text is NUL-terminated and OpenSSL measures it.
  int length;
};

// Receives each bag from walkP12Content. A content type with no list here returns 0, so the walk
// goes on past it.
unsigned bagToRecord(PKCS12_SAFEBAG* bag, int, int typeNid, void* value, void* user) {
  const auto& target = *static_cast<const TCP12Target*>(user);
  TCBaseUserKeysContext& ctx = *target.ctx;
  const ASN1_TYPE* keyIdAttr = PKCS12_SAFEBAG_get0_attr(bag, NID_localKeyID);
  const ASN1_OCTET_STRING* keyId =
      keyIdAttr != nullptr && keyIdAttr->type == V_ASN1_OCTET_STRING ? keyIdAttr->value.octet_string : nullptr;

  TCSBaseKeysList* list = nullptr;
  // The choice goes by content type, not bag kind: the walk reports plain and shrouded keys alike
  // as NID_keyBag. They all land in keyList, whichever list they were saved from.
  if (typeNid == NID_keyBag) list = target.keyList;
  else if (typeNid == NID_x509Certificate) list = &ctx.certificates();
  else if (vyIs(typeNid, VyObj::BagRequestContainer)) list = &ctx.requests();
  else if (vyIs(typeNid, VyObj::BagGostKey)) list = &ctx.storageKeys();
  else return 0;

  TCSBaseBuff* record = list->buildBaseBuff();
  if (record == nullptr) return vyrc::kWrongObjectType;
  unsigned rc = 0;
  if (typeNid == NID_keyBag) {
    auto* key = dynamic_cast<TCPrivateEVPKey*>(record);
    if (key == nullptr || !key->fromPKCS8(static_cast<const PKCS8_PRIV_KEY_INFO*>(value)))
      rc = vyrc::kAsn1DecodeFailed;
    else if (keyId != nullptr)
      key->keyID().set_oct_str(keyId);
  } else if (typeNid == NID_x509Certificate || vyIs(typeNid, VyObj::BagRequestContainer)) {
    const auto* bytes = static_cast<const ASN1_STRING*>(value);
    auto* object = dynamic_cast<TCX509ObjBuffer*>(record);
    record->set_oct_str(bytes);
    if (keyId != nullptr && record->getID() != nullptr) record->getID()->set_oct_str(keyId);
    rc = object == nullptr ? vyrc::kWrongObjectType : object->loaded();
  } else {
    const auto* bytes = static_cast<const ASN1_STRING*>(value);
    const unsigned char* p = ASN1_STRING_get0_data(bytes);
    GOST28147_KEY* gost = d2i_GOST28147_KEY(nullptr, &p, ASN1_STRING_length(bytes));
    auto* key = dynamic_cast<TCPrivateKey*>(record);
    unsigned char type[4] = {};
    // The key type must be exactly two bytes, low byte first: 0x34 0x12 gives 0x1234. The buffer
    // has room for four, so a longer value is not taken for a two-byte one.
    if (gost == nullptr || key == nullptr || gostKey2privateKey(gost, key) == nullptr ||
        attrsGetBuffer(gost->attributes, vyNid(VyObj::AttrGostKeyType), type, sizeof type) != 2) {
      rc = vyrc::kAsn1DecodeFailed;
    } else {
      if (keyId != nullptr) key->getID()->set_oct_str(keyId);
      key->setType(static_cast<uint16_t>(type[0] | (type[1] << 8)));
    }
    GOST28147_KEY_free(gost);
  }
  if (rc != 0) {
    // The record has not reached a list yet, so it is still ours to delete.
    delete record;
    return rc;
  }
  list->insert(record);
  return 0;
}

// The forms a password's bytes may take: its UTF-8 text, then its
// Windows-1251 bytes (older containers). An empty password is tried as no
// password, then as the empty text.
class PasswordForms {
 public:
  explicit PasswordForms(const char* password) {
    if (password == nullptr || *password == '\0') {
      // PKCS#12 key derivation treats a null password and an empty one differently, hence two
      // forms for what the user sees as one.
      forms_ = {{nullptr, 0}, {"", 0}};
      return;
    }
    forms_.push_back({password, -1});
    cp1251_ = toCP1251(password);
    // Pure ASCII text converts to itself and is not tried twice. The first form points into the
    // caller's string, which must outlive this object.
    if (cp1251_ != password) forms_.push_back({cp1251_.c_str(), -1});
  }
  ~PasswordForms() { OPENSSL_cleanse(cp1251_.data(), cp1251_.size()); }
  // A copied forms_ would still point into the other object's cp1251_.
  PasswordForms(const PasswordForms&) = delete;
  PasswordForms& operator=(const PasswordForms&) = delete;
  const std::vector<Password>& forms() const { return forms_; }

 private:
  std::string cp1251_;
  std::vector<Password> forms_;
};

// A MAC whose digest the crypto library lacks while the engine, which brings
// the national digests, is missing: it fails for every password, the right
// one too, and the user is told what is missing instead.
bool macNeedsMissingEngine(const PKCS12* pfx) {
  // With the engine present, a failed MAC is put down to the password.
  if (getVelmarEngine() != nullptr) return false;
  const X509_ALGOR* alg = nullptr;
  PKCS12_get0_mac(nullptr, &alg, nullptr, nullptr, pfx);
  const ASN1_OBJECT* oid = nullptr;
  if (alg != nullptr) X509_ALGOR_get0(&oid, nullptr, nullptr, alg);
  const bool lacking = oid != nullptr && EVP_get_digestbyobj(oid) == nullptr;
  ERR_clear_error();
  return lacking;
}

}  // namespace

TP12Protection p12Protection(bool national, int mode) {
  TP12Protection p = national ? TP12Protection{vyNid(VyObj::GostPbe), kNationalIterations, vyNid(VyObj::GostPbe),
                                               kNationalIterations, kNationalIterations, dstu34311_md()}
                              : TP12Protection{NID_aes_256_cbc, kDefaultIterations, NID_aes_256_cbc,
                                               kDefaultIterations, kDefaultIterations, EVP_sha256()};
  // Mode 1 gives plain key bags, an encrypted second safe and a MAC; mode 2 gives shrouded keys, a
  // plain second safe and a MAC.
  if ((mode & kP12ProtectKeys) == 0) p.keyPbe = -1;
  if ((mode & kP12ProtectSafe) == 0) p.safePbe = -1;
  if (mode == 0) p.macMd = nullptr;
  return p;
}

PKCS12* ctxToPkcs12(TCBaseUserKeysContext* ctx, const char* password, int mode) {
  if (ctx == nullptr) return nullptr;
  // Only null drops protection; an empty password keeps the requested mode.
  if (password == nullptr) mode = 0;
  const TP12Protection p = p12Protection(ctx->isNational(), mode);
  // A null digest would otherwise make the MAC step below be skipped and the file come out without
  // one.
  if (mode != 0 && p.macMd == nullptr) return nullptr;  // the national MAC needs the engine

  STACK_OF(PKCS12_SAFEBAG)* bags = nullptr;
  STACK_OF(PKCS7)* safes = nullptr;
  PKCS12* pfx = nullptr;
  // The three calls share one stack, so all keys end up in a single safe, in the order active,
  // new, previous.
  bool ok = addKeyBags(&bags, ctx->activeKeys(), p, password) && addKeyBags(&bags, ctx->newKeys(), p, password) &&
            addKeyBags(&bags, ctx->prevKeys(), p, password);
  if (ok && bags != nullptr && sk_PKCS12_SAFEBAG_num(bags) > 0)
    ok = PKCS12_add_safe(&safes, bags, -1, 0, nullptr) == 1;
  // Packing has encoded the bags into the safe, so the originals can go.
  freeBags(bags);
  ok = ok && addRecordBags(&bags, ctx->certificates(), NID_x509Certificate) &&
       addRecordBags(&bags, ctx->storageKeys(), vyNid(VyObj::BagGostKey)) &&
       addRecordBags(&bags, ctx->requests(), vyNid(VyObj::BagRequestContainer));
  if (ok && bags != nullptr && sk_PKCS12_SAFEBAG_num(bags) > 0)
    ok = PKCS12_add_safe(&safes, bags, p.safePbe, p.safeIter, password) == 1;
  freeBags(bags);
  if (ok) {
    // An empty container still has an (empty) authenticated safe.
    if (safes == nullptr) safes = sk_PKCS7_new_null();
    pfx = safes == nullptr ? nullptr : PKCS12_add_safes(safes, 0);
  }
  sk_PKCS7_pop_free(safes, PKCS7_free);
  if (pfx != nullptr && p.macMd != nullptr &&
      PKCS12_set_mac(pfx, password, -1, nullptr, 0, p.macIter, p.macMd) != 1) {
    PKCS12_free(pfx);
    pfx = nullptr;
  }
  return pfx;
}

// On an error the lists may already hold records from bags read before the failing one.
unsigned pkcs12ToCtx(const void* data, int length, const char* password, const TCP12Target& target) {
  if (data == nullptr || length <= 0 || target.ctx == nullptr || target.keyList == nullptr)
    return vyrc::kAsn1DecodeFailed;
  const auto* p = static_cast<const unsigned char*>(data);
  PKCS12* pfx = d2i_PKCS12(nullptr, &p, length);
  if (pfx == nullptr) return vyrc::kAsn1DecodeFailed;

  const PasswordForms candidates(password);
  const Password* chosen = nullptr;
  TP12WalkInfo info;
  const bool hasMac = PKCS12_mac_present(pfx) == 1;
  // Must come before the first PKCS12_verify_mac, which runs the whole derivation for each
  // password form.
  if (hasMac && !p12MacIterationsAllowed(pfx)) {
    PKCS12_free(pfx);
    return vyrc::kUnsupportedAlgorithm;
  }
  // Without a MAC, a form fits when every encrypted part decrypts with it; an unencrypted file
  // therefore accepts the first form at once. The null callback keeps this trial from inserting
  // records.
  for (const Password& form : candidates.forms()) {
    const bool fits = hasMac ? PKCS12_verify_mac(pfx, form.text, form.length) == 1
                             : walkP12Content(pfx, form.text, form.length, nullptr, nullptr, &info) == 0;
    if (fits) {
      chosen = &form;
      break;
    }
  }
  unsigned rc = 0;
  if (chosen == nullptr && hasMac) {
    rc = macNeedsMissingEngine(pfx) ? vyrc::kEngineNotLoaded : vyrc::kWrongPassword;
  } else {
    // No form decrypted the content, so the walk below is repeated with the first one to return
    // its error code.
    if (chosen == nullptr) chosen = &candidates.forms().front();
    if (!hasMac && info.encryptedParts > 0)
      vyxLog(vyrc::kContainerWithoutMac,
             "Контейнер ключей защищен паролем, но не содержит кода целостности (MAC): его изменение не обнаруживается");
    rc = walkP12Content(pfx, chosen->text, chosen->length, &bagToRecord, const_cast<TCP12Target*>(&target),
                        nullptr);
  }
  PKCS12_free(pfx);
  // Rejected password forms leave entries in OpenSSL's error queue that later callers could take
  // for their own.
  ERR_clear_error();
  return rc;
}
