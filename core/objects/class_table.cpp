/*
 * Maps a class type number to its row of names, captions and file extension, and creates objects
 * by that number. A row's position is its type, so rows must stay in the order of the kVyXClass
 * constants, and unused numbers keep empty rows. Makers live in a parallel array that classes fill
 * by registering while their units load, and buildVyXBase picks from it. The table is constant and
 * needs no lock, while the makers are looked up under a mutex.
 */
#include "core/objects/class_table.h"

#include <strings.h>

#include <array>
#include <mutex>

#include "core/asn1/asn1_base.h"
#include "core/common/core_translate.h"
#include "core/objects/pki_base.h"

namespace {

constexpr const char* kUnknown = "unknown";

// Row 6 has no plural caption.
constexpr TVyXClassDescrpitor kClassTable[kVyXClassCount] = {
    {"TCASN1Base", "", "", "", ""},
    {"TVyXBase", "", "", "", ""},
    {"TVyX509", "Cертификат", "сертификата", "crt", "сертификатов"},
    {"TVyX509Req", "Запрос на сертификат", "запроса на сертификат", "p10", "запросов на сертификат"},
    {"TVyXPkcs12", "Контекст секретных ключей (PKCS#12)", "контекста секретных ключей", "p12", "контекстов"},
    {"TVyXPkcs7", "Конверт PKCS#7", "конверта PKCS#7", "p7s", "цепочек"},
    {"TVyXCrl", "Список отозванных сертификатов", "списка отозванных сертификатов", "crl", ""},
    {"TVyXNSPkcsS7", "НСКЗ PKCS7", "НСКЗ PKCS7", "p7n", "НСКЗ PKCS7"},
    {"TVyXSignReq", "Запрос на сертификат", "запроса на сертификат", "rq7", "запросов на сертификат"},
    {"TVyXRevReq", "Запрос на отзыв сертификата", "запроса на отзыв сертификата", "rv7",
     "запросов на отзыв сертификата"},
    {"TVyX509Rev", "элемент СОС", "элемента СОС", "", ""},
    {"TVyX509ReqCtx", "конверт запроса на сертификат", "конверта запроса на сертификат", "",
     "конвертов запроса на сертификат"},
    {"TVyXPKCS12SafeBag", "контейнер PKCS#12", "контейнера PKCS#12", "", "контейнеров PKCS#12"},
    {"", "", "", "", ""},
    {"TVyX509Message", "сообщение Vyrex-X.509", "сообщения Vyrex-X.509", "p7m", "сообщений Vyrex-X.509"},
    {"", "", "", "", ""},
    {"TVyXACrl", "Архивный СОС", "архивного СОС", "crl", "СОС"},
    {"", "", "", "", ""},
    {"TVyXP7Req", "P7-запрос на сертификат", "P7-запроса на сертификат", "p7r", "P7-запросов на сертификат"},
    {"TVyXP7Rev", "P7-запрос на отзыв сертификата", "P7-запроса на отзыв сертификата", "p7v",
     "P7-запросов на отзыв сертификата"},
    {"TVyXP7Chain", "Цепочка сертификатов", "цепочки сертификатов", "p7b", "цепочек"},
    {"TVyXOCSPRequest", "OCSP-запрос", "OCSP-запроса", "", "OCSP-запросов"},
    {"TVyXOCSPResponce", "OCSP-отклик", "OCSP-отклика", "", "OCSP-откликов"},
    {"TVyXTSPRequest", "TSP-запрос", "TSP-запроса", "", "TSP-запросов"},
    {"TVyXTSPResponce", "TSP-отклик", "TSP-отклика", "", "TSP-откликов"},
};

std::mutex g_makersLock;
// The mutex and this array are both constant-initialized, so they are ready before the static
// registration objects of other units run. An entry stays null until its class registers a maker.
std::array<TVyXObjectMaker, kVyXClassCount> g_makers{};

TVyX509Base* makeBase(int) { return new TVyX509Base(); }

// Names for the ASN.1 root, so that every object can name its class.
const char* classInfo(int type, int what) {
  const TVyXClassDescrpitor* d = getVyXDescriptor(type);
  if (d == nullptr) return "";
  switch (what) {
    case 0: return d->className();
    case 1: return d->caption();
    case 2: return d->gi_caption();
    default: return d->def_ext();
  }
}

struct BaseClassRegistration {
  BaseClassRegistration() {
    setVyXClassInfoProvider(classInfo);
    g_makers[kVyXClassBase] = makeBase;
  }
} g_baseClassRegistration;

}  // namespace

// The table holds the source text, and translation happens at each call.
const char* TVyXClassDescrpitor::caption() const { return vyxTr(caption_); }
const char* TVyXClassDescrpitor::gi_caption() const { return vyxTr(giCaption_); }
const char* TVyXClassDescrpitor::m_caption() const { return vyxTr(mCaption_); }

const TVyXClassDescrpitor* getVyXDescriptor(int type) {
  return type < 0 || type >= kVyXClassCount ? nullptr : &kClassTable[type];
}

int getVyXClassType(const char* className) {
  if (className == nullptr) return -1;
  for (int i = 0; i < kVyXClassCount; ++i)
    if (strcasecmp(kClassTable[i].className_, className) == 0) return i;
  return -1;
}

// The first matching row wins: .crl loses its dot and matches row 6, so row 16, which shares the
// extension, is not reached this way. The extension cer stands in no row and is mapped to a
// certificate separately.
int getVyXClassTypeByExt(const char* ext) {
  if (ext == nullptr) return -1;
  if (*ext == '.') ++ext;
  for (int i = 0; i < kVyXClassCount; ++i)
    if (strcasecmp(kClassTable[i].defExt_, ext) == 0) return i;
  return strcasecmp(ext, "cer") == 0 ? kVyXClassCertificate : -1;
}

const char* getVyXClassName(int type) {
  const TVyXClassDescrpitor* d = getVyXDescriptor(type);
  return d == nullptr ? kUnknown : d->className();
}

// Null means the type is out of range, while a valid type without an extension gives an empty
// text, so callers have to handle both.
const char* getVyXDef_ext(int type) {
  const TVyXClassDescrpitor* d = getVyXDescriptor(type);
  return d == nullptr ? nullptr : d->def_ext();
}

const char* getVyXCaption(int type, bool plural) {
  const TVyXClassDescrpitor* d = getVyXDescriptor(type);
  if (d == nullptr) return kUnknown;
  return plural ? d->m_caption() : d->caption();
}

const char* getVyXGI_caption(int type) {
  const TVyXClassDescrpitor* d = getVyXDescriptor(type);
  return d == nullptr ? kUnknown : d->gi_caption();
}

void registerVyXObjectMaker(int type, TVyXObjectMaker maker) {
  if (type < 0 || type >= kVyXClassCount) return;
  std::lock_guard<std::mutex> lock(g_makersLock);
  g_makers[type] = maker;
}

TVyX509Base* buildVyXBase(int type) {
  if (type < 0 || type >= kVyXClassCount) return nullptr;
  TVyXObjectMaker maker;
  {
    // The maker is copied under the lock and called after its release, so a constructor that
    // itself registers a maker or builds an object does not deadlock on the mutex.
    std::lock_guard<std::mutex> lock(g_makersLock);
    maker = g_makers[type];
  }
  return maker == nullptr ? nullptr : maker(type);
}
