#include "core/asn1/asn1_base.h"

#include <openssl/crypto.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <vector>

#include "core/common/core_log.h"
#include "core/common/result_codes.h"

namespace {

std::atomic<TVyXClassInfoFn> g_classInfo{nullptr};

const char* classInfo(int type, int what) {
  TVyXClassInfoFn provider = g_classInfo.load();
  const char* text = provider != nullptr ? provider(type, what) : nullptr;
  return text != nullptr ? text : "";
}

}  // namespace

void setVyXClassInfoProvider(TVyXClassInfoFn provider) { g_classInfo.store(provider); }

TCASN1Base::~TCASN1Base() = default;

const char* TCASN1Base::getClassName() const { return classInfo(classType_, 0); }
const char* TCASN1Base::caption() const { return classInfo(classType_, 1); }
const char* TCASN1Base::gi_caption() const { return classInfo(classType_, 2); }
const char* TCASN1Base::def_ext() const { return classInfo(classType_, 3); }

void* TCASN1Base::i2d(unsigned& size, void* buffer) {
  void* allocated = nullptr;
  try {
    const int n = derSize();
    if (n == 0 || n == -1 || n < 0) return nullptr;
    if (buffer == nullptr || size < static_cast<unsigned>(n)) {
      size = static_cast<unsigned>(n);
      allocated = CRYPTO_malloc(static_cast<size_t>(n), __FILE__, __LINE__);
      if (allocated == nullptr) return nullptr;
      buffer = allocated;
    }
    const int written = _do_i2d(static_cast<unsigned char*>(buffer));
    size = written > 0 ? static_cast<unsigned>(written) : 0;
    if (written > 0) return buffer;
  } catch (...) {
  }
  CRYPTO_free(allocated, __FILE__, __LINE__);
  return nullptr;
}

const unsigned char* TCASN1Base::d2i(const unsigned char* p, int size) {
  try {
    return _do_d2i(p, size);
  } catch (...) {
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(p));
    vyxLog(vyrc::kAsn1DecodeFailed, "Ошибка DER-раскодирования %s, ptr:%s, size:%d", gi_caption(), address, size);
    return nullptr;
  }
}

bool TCASN1Base::i2b(TCString& text) {
  unsigned size = 0;
  void* der = i2d(size, nullptr);
  if (der == nullptr) return false;
  text.toBase64(der, static_cast<int>(size));
  CRYPTO_free(der, __FILE__, __LINE__);
  return true;
}

bool TCASN1Base::b2i(TCString& text) {
  bool ok = false;
  const std::vector<uint8_t> bytes = text.fromBase64(&ok);
  if (!ok || bytes.empty()) return false;
  return d2i(bytes.data(), static_cast<int>(bytes.size())) != nullptr;
}

// -------------------------------------------------------------- TCASN1String

TCASN1String::TCASN1String(ASN1_STRING* p, bool copy) { set(p, copy); }

TCASN1String::TCASN1String(const TCASN1String& other) : TCASN1Base(other) {
  if (other.value_ != nullptr) value_ = ASN1_STRING_dup(other.value_);
}

TCASN1String& TCASN1String::operator=(const TCASN1String& other) {
  if (&other != this) set(other.value_, true);
  return *this;
}

TCASN1String::~TCASN1String() { TCASN1String::free(); }

void TCASN1String::free() {
  if (value_ != nullptr && !referenced_) ASN1_STRING_free(value_);
  value_ = nullptr;
  referenced_ = false;
}

ASN1_STRING* TCASN1String::get(bool create) {
  if (value_ == nullptr && create) {
    value_ = this->create();
    referenced_ = false;
  }
  return value_;
}

ASN1_STRING* TCASN1String::dup() { return ASN1_STRING_dup(value()); }

bool TCASN1String::setFromContentOctets(const char* text, int tag, TDecodeFn decode) {
  if (text == nullptr) return false;
  const size_t n = std::char_traits<char>::length(text);
  if (n == 0 || n > 0x7FFF) return false;
  // The crypto library decodes the value, so its checks apply to the content.
  std::vector<unsigned char> der{static_cast<unsigned char>(tag)};
  if (n < 0x80) {
    der.push_back(static_cast<unsigned char>(n));
  } else {
    der.push_back(0x82);
    der.push_back(static_cast<unsigned char>(n >> 8));
    der.push_back(static_cast<unsigned char>(n));
  }
  der.insert(der.end(), text, text + n);
  const unsigned char* p = der.data();
  ASN1_STRING* a = decode(nullptr, &p, static_cast<long>(der.size()));
  if (a == nullptr) return false;
  set(a, false);
  return true;
}

void TCASN1String::set(ASN1_STRING* p, bool copy) {
  if (p != nullptr && p == value_) {
    if (referenced_ && copy) {
      value_ = ASN1_STRING_dup(p);
      referenced_ = false;
    }
    return;
  }
  free();
  if (p != nullptr) value_ = copy ? ASN1_STRING_dup(p) : p;
}

int TCASN1String::compare(const TCASN1String& other) const {
  if (value_ == nullptr || other.value_ == nullptr) return (value_ != nullptr) - (other.value_ != nullptr);
  return ASN1_STRING_cmp(value_, other.value_);
}

void TCASN1String::setRefTo(ASN1_STRING* p) {
  free();
  value_ = p;
  referenced_ = p != nullptr;
}

bool TCASN1String::operator==(const ASN1_STRING* s) const {
  if (value_ == nullptr || s == nullptr) return value_ == s;
  return ASN1_STRING_cmp(value_, s) == 0;
}

const char* getLastOpenSLLErrorText() { return nullptr; }
