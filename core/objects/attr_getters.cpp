/*
 * Turns a parameter name into the text of a value read from a certificate, request or other PKI
 * object. getX509Arg splits a joined list and hands each part to getX509Par, which reads a subject
 * or issuer entry or looks the name up in a mutex-guarded map of getters; a name absent from the
 * map is tried as a subject entry. The map starts empty, so initDefXAttrGetters must run before
 * the built-in names work, and before addXAttrGetter, whose entries it would clear.
 */
#include "core/objects/attr_getters.h"

#include <openssl/objects.h>
#include <openssl/x509v3.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <strings.h>

#include "core/asn1/asn1_time.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/names/name_list.h"
#include "core/objects/class_table.h"
#include "core/objects/ext_readers.h"
#include "core/objects/pki_base.h"
#include "core/velmar_engine/gost_mac.h"

namespace {

std::mutex g_lock;
// Built on first use, so a static initializer in another unit can register a getter before this
// unit's own statics exist. Callers hold g_lock while they use the returned map.
std::map<std::string, TVyXAttrGetter>& registry() {
  static std::map<std::string, TVyXAttrGetter> r;
  return r;
}
std::atomic<unsigned> g_adTimeMode{0};
std::atomic<TVyXValidityReader> g_validity{nullptr};

TVyX509Base* mut(const TVyX509Base* o) { return const_cast<TVyX509Base*>(o); }

// Passes on the identifier's raw bytes with their length; nothing here converts them to hex
// digits. An empty identifier gives an empty text, which the callers report as no value.
TCString hexOf(const TCASN1OctetString& s) {
  TCString out;
  if (s.getLength() > 0) out.assignBuffer(s.getData(), s.getLength());
  return out;
}

bool sda(const char* sn, TCString& out, const TVyX509Base* obj) {
  out = vyx_objects::sdaAttributeText(obj, sn);
  return !out.empty();
}

// An absent extension counts as not a CA. The decoded structure belongs to this function, and
// freeing null is harmless in OpenSSL, so one exit serves both cases.
bool isCA(const TVyX509Base* obj) {
  const TX509v3ExtList* list = obj->getExtList();
  auto* bc = list == nullptr ? nullptr : static_cast<BASIC_CONSTRAINTS*>(list->d2iExt(NID_basic_constraints));
  const bool ca = bc != nullptr && bc->ca != 0;
  BASIC_CONSTRAINTS_free(bc);
  return ca;
}

bool der(const char*, TCString& out, const TVyX509Base* obj) {
  unsigned size = 0;
  void* data = mut(obj)->i2d(size, nullptr);
  if (data == nullptr) return false;
  out.assignBuffer(data, static_cast<int>(size));
  CRYPTO_free(data, OPENSSL_FILE, OPENSSL_LINE);
  return true;
}

bool keyAlgorithm(const char*, TCString& out, const TVyX509Base* obj) {
  EVP_PKEY* key = obj->getPubKey();
  const int nid = key == nullptr ? NID_undef : EVP_PKEY_get_base_id(key);
  if (nid == NID_undef) return false;
  char buf[257];
  // The last argument asks for the dotted number even when OpenSSL knows a name, so an RSA key
  // gives 1.2.840.113549.1.1.1.
  if (OBJ_obj2txt(buf, sizeof buf, OBJ_nid2obj(nid), 1) <= 0) return false;
  out = buf;
  return true;
}

bool validity(const TVyX509Base* obj, bool notAfter, TCString& out) {
  if (obj->getClass() != kVyXClassCertificate) return false;
  // One copy of the atomic pointer serves both the null test and the call, so a concurrent
  // setValidityReader cannot change it in between. Until a reader is installed, the dates have no
  // value.
  TVyXValidityReader reader = g_validity;
  return reader != nullptr && reader(obj, notAfter, out);
}

TCString subjectDn(TVyX509Name& name) {
  TCX509NameList list(name);
  list.prepareValues2DN(0);
  return list.bkOneLine(',', 0);
}

struct Row {
  const char* name;
  TVyXAttrGetter getter;
};

// A null getter still reserves its name: direct then returns an empty text instead of searching
// the subject for an entry so called.
const Row kDefaults[] = {
    {"DRFOUCode", [](const char*, TCString& o, const TVyX509Base* b) { return mut(b)->get_INNStr(o, true); }},
    {"EDRPOUCode", [](const char*, TCString& o, const TVyX509Base* b) { return mut(b)->get_EDRPOUStr(o, true); }},
    {"ext_DRFOUCode", [](const char*, TCString& o, const TVyX509Base* b) { return sda("DRFOU_Code", o, b); }},
    {"ext_EDRPOUCode", [](const char*, TCString& o, const TVyX509Base* b) { return sda("EDRPOU_Code", o, b); }},
    {"unzr", [](const char*, TCString& o, const TVyX509Base* b) { return sda("unzr", o, b); }},
    {"velmarExternalUserID",
     [](const char*, TCString& o, const TVyX509Base* b) { return sda("velmarExtUserID", o, b); }},
    {"email",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = b->getEmail(0);
       return !o.empty();
     }},
    {"x509subjectKeyIdentifier",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = hexOf(b->getKeyID());
       return !o.empty();
     }},
    {"x509authorityKeyIdentifier",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = hexOf(b->getIssuerKeyID());
       // A self-signed root may omit the authority identifier, being its own issuer, so a CA
       // certificate without one reports its own key identifier.
       if (o.empty() && b->getClass() == kVyXClassCertificate && isCA(b)) o = hexOf(b->getKeyID());
       return !o.empty();
     }},
    {"x509validityNotBefore", [](const char*, TCString& o, const TVyX509Base* b) { return validity(b, false, o); }},
    {"x509validityNotAfter", [](const char*, TCString& o, const TVyX509Base* b) { return validity(b, true, o); }},
    {"x509subject",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = subjectDn(mut(b)->getSubject());
       return true;
     }},
    {"x509issuer",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = subjectDn(mut(b)->getIssuer());
       return true;
     }},
    {"x509serialNumber",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = b->getSerial().toDec();
       return true;
     }},
    {"x509authorityCertSerialNumber",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = hexOf(b->getIssuerKeyID());
       return !o.empty();
     }},
    {"velmarX509ActiveKeyID",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = hexOf(b->getKeyID());
       return !o.empty();
     }},
    {"userCertificate", der},
    {"caCertificate", der},
    {"userCertificate;binary", der},
    {"caCertificate;binary", der},
    {"x509subjectPublicKeyInfoAlgo", keyAlgorithm},
    {"velmar509EncodeAlgorithm",
     [](const char* n, TCString& o, const TVyX509Base* b) {
       return b->getClass() == kVyXClassCertificate && keyAlgorithm(n, o, b);
     }},
    {"xcrt",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = mut(b)->getKeyIDStr();
       return true;
     }},
    {"x509FullcRLDistributionPointURI", nullptr},
    {"x509policyInformationIdentifier", nullptr},
    {"subjSerial",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = mut(b)->getSubject().getEntryByNid(NID_serialNumber);
       return !o.empty();
     }},
    {"pspNumber", [](const char*, TCString& o, const TVyX509Base* b) { return sda("velmarPSPNumber", o, b); }},
    {"issuerSerial",
     [](const char*, TCString& o, const TVyX509Base* b) {
       o = mut(b)->getIssuer().getEntryByNid(NID_serialNumber);
       return !o.empty();
     }},
};

// The registered getter of `name` (found), or the subject entry of that name.
TCString direct(const TCString& name, const TVyX509Base* obj) {
  bool registered = false;
  TVyXAttrGetter getter = nullptr;
  {
    // The lock covers just the lookup. The getter runs after its release, because the mutex is not
    // recursive and a getter that itself calls getX509Par would deadlock.
    std::lock_guard<std::mutex> lock(g_lock);
    auto it = registry().find(name.str());
    if (it != registry().end()) {
      registered = true;
      getter = it->second;
    }
  }
  TCString out;
  if (registered) {
    // The getter's result is ignored, so a getter that fails has to leave out empty to report no
    // value.
    if (getter != nullptr && obj != nullptr) getter(name.c_str(), out, obj);
    return out;
  }
  if (obj == nullptr) return out;
  return mut(obj)->getSubject().entryBySn(name.str());
}

}  // namespace

void addXAttrGetter(const char* name, TVyXAttrGetter getter) {
  if (name == nullptr) return;
  std::lock_guard<std::mutex> lock(g_lock);
  registry()[name] = getter;
}

TVyXAttrGetter findXGetter(const char* name) {
  if (name == nullptr) return nullptr;
  std::lock_guard<std::mutex> lock(g_lock);
  auto it = registry().find(name);
  return it == registry().end() ? nullptr : it->second;
}

void initDefXAttrGetters() {
  std::lock_guard<std::mutex> lock(g_lock);
  registry().clear();
  for (const Row& row : kDefaults) registry()[row.name] = row.getter;
}

TCString getX509Par(const TCString& name, const TVyX509Base* obj) {
  const int dot = name.charPos('.');
  // For subj.CN the dot is at 4, giving prefix subj and rest CN. A name with no dot, a leading dot
  // or another prefix is looked up whole, so registered names may contain dots.
  if (dot <= 0) return direct(name, obj);
  const TCString prefix = name.left(dot);
  const TCString rest = name.subString(dot + 1);
  if (rest.empty()) return {};
  if (obj != nullptr && prefix.equalsIC("subj")) return mut(obj)->getSubject().entryBySn(rest.str());
  if (obj != nullptr && prefix.equalsIC("iss")) return mut(obj)->getIssuer().entryBySn(rest.str());
  return direct(name, obj);
}

TCString getX509Arg(const TCString& names, const TVyX509Base* obj) {
  if (!names.contains("+")) return getX509Par(names, obj);
  TCString out;
  const std::string& s = names.str();
  size_t start = 0;
  // With subj.CN+email the parts span 0 to 7 and 8 to 13; start then becomes 14, past the size of
  // 13, and the loop ends. The texts are joined without a separator.
  while (start <= s.size()) {
    size_t end = s.find('+', start);
    if (end == std::string::npos) end = s.size();
    TCString item(s.substr(start, end - start));
    item.trim();
    start = end + 1;
    out += getX509Par(item, obj);
  }
  return out;
}

// Copies the time as encoded, so a UTCTime such as 250101000000Z keeps its two-digit year. The
// length is passed because ASN.1 string data need not end in a zero.
TCString timeToADFormat(const TCASN1Time& t) {
  const ASN1_STRING* s = t.peek();
  if (s == nullptr || ASN1_STRING_length(s) == 0) return {};
  return TCString(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s));
}

void setADTimeMode(unsigned mode) { g_adTimeMode = mode; }
unsigned getADTimeMode() { return g_adTimeMode; }
void setValidityReader(TVyXValidityReader reader) { g_validity = reader; }

uint64_t makeRecordID64(const void* data, unsigned len) {
  unsigned char key[32] = {};
  memcpy(key, data, std::min<unsigned>(len, 32));
  unsigned char mac[8] = {};
  VyX_makeImitDS(data, len, key, mac);
  OPENSSL_cleanse(key, sizeof key);
  uint64_t id = 0;
  // Runs from the last byte down so that mac[0] ends up lowest: a MAC of 01 02 followed by zeros
  // gives 0x0201, whatever the machine's byte order.
  for (int i = 7; i >= 0; --i) id = (id << 8) | mac[i];
  return id;
}
