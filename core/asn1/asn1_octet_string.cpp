/*
 * Stores raw octets and derives 64-bit identifiers and certificate-style serial numbers from them.
 * Short strings map to a number directly, while longer ones are condensed by a keyed MAC in asI64.
 * asSerialNumber picks between that number and a SHA-1 based one according to a process-wide flag.
 * Hex text and integers convert in and out through set and getData.
 */
#include "core/asn1/asn1_octet_string.h"

#include <openssl/sha.h>

#include <atomic>
#include <cstring>
#include <vector>

#include "core/common/core_settings.h"
#include "core/common/result_codes.h"
#include "core/velmar_engine/gost_mac.h"
#include "rtl/textutil.h"

namespace {

// Marks "no number" in asI64 and is checked by asSerialNumber; it is 32 bits of ones, unlike the
// 64 bits that TCASN1Integer::asI64 uses.
constexpr uint64_t kNoValue = 0xFFFFFFFFu;

// Shared by the whole process: switching it changes what later asSerialNumber calls return for the
// same octets.
std::atomic<bool> g_longSerials{false};

}  // namespace

void setLongSerialsMode(bool on) { g_longSerials.store(on); }
bool getLongSerialsMode() { return g_longSerials.load(); }

TCASN1OctetString::TCASN1OctetString(ASN1_STRING* p, bool copy) : TCASN1String(p, copy) {}

TCASN1OctetString::TCASN1OctetString(const void* data, int length) {
  value_ = ASN1_OCTET_STRING_new();
  if (value_ != nullptr && length > 0 && data != nullptr)
    ASN1_OCTET_STRING_set(value_, static_cast<const unsigned char*>(data), length);
}

TCASN1OctetString::TCASN1OctetString(const TCASN1OctetString& other) : TCASN1String(other) {}

// getOctStr(nullptr) allocates a new string, which this object takes over; the octets are the
// big-endian magnitude.
TCASN1OctetString::TCASN1OctetString(const TCASN1Integer& i) { value_ = i.getOctStr(nullptr); }

TCASN1OctetString::~TCASN1OctetString() = default;

int TCASN1OctetString::_do_i2d(unsigned char* out) {
  unsigned char* p = out;
  return i2d_ASN1_OCTET_STRING(value(), out != nullptr ? &p : nullptr);
}

const unsigned char* TCASN1OctetString::_do_d2i(const unsigned char* p, int size) {
  free();
  const unsigned char* q = p;
  value_ = d2i_ASN1_OCTET_STRING(nullptr, &q, size);
  return value_ != nullptr ? q : p;
}

int TCASN1OctetString::derSize() const { return value_ != nullptr ? i2d_ASN1_OCTET_STRING(value_, nullptr) : 0; }

TCString TCASN1OctetString::getString() const {
  TCString out;
  if (getLength() > 0) out.assignBuffer(getData(), getLength());
  return out;
}

bool TCASN1OctetString::setString(const char* hex) {
  const size_t len = hex != nullptr ? std::strlen(hex) : 0;
  std::vector<unsigned char> bytes(len / 2 + 1);
  // Works on whole pairs of digits, so the last digit of an odd-length text is ignored; null or
  // one-character text stores an empty string.
  const int n = len >= 2 ? hex2bin(hex, bytes.data(), static_cast<int>(len / 2)) : 0;
  set(bytes.data(), n > 0 ? n : 0);
  return true;
}

int TCASN1OctetString::compare(const TCASN1String& other) const { return compare(other.peek()); }

int TCASN1OctetString::compare(const ASN1_STRING* other) const {
  if (value_ == nullptr || other == nullptr) return (value_ != nullptr) - (other != nullptr);
  return ASN1_OCTET_STRING_cmp(value_, other);
}

// A negative length must not reach OpenSSL, which would take it as a request to measure the data
// with strlen.
void TCASN1OctetString::set(const void* data, int length) {
  ASN1_OCTET_STRING_set(value(), static_cast<const unsigned char*>(data), length < 0 ? 0 : length);
}

const unsigned char* TCASN1OctetString::getData() const {
  return value_ != nullptr ? ASN1_STRING_get0_data(value_) : nullptr;
}

int TCASN1OctetString::getLength() const { return value_ != nullptr ? ASN1_STRING_length(value_) : 0; }

// Copies at most capacity octets and returns the number copied, so a longer value is cut without
// an error.
int TCASN1OctetString::getData(void* out, int capacity) const {
  const int n = std::min(capacity, getLength());
  if (n <= 0 || out == nullptr) return 0;
  std::memcpy(out, getData(), static_cast<size_t>(n));
  return n;
}

TCString TCASN1OctetString::toHex(bool alternative) const {
  TCString out;
  if (getLength() == 0) return out;
  if (alternative)
    out.assignBufferEx(getData(), getLength(), 4, 0, false);
  else
    out.assignBuffer(getData(), getLength());
  return out;
}

// A negative result from asBuffer leaves the value alone, but a short one stores the bytes that
// were read and still returns false.
bool TCASN1OctetString::fromHex(const TCString& hex) {
  const int expected = hex.length() / 2;
  std::vector<unsigned char> bytes(static_cast<size_t>(expected) + 1);
  const int n = hex.asBuffer(bytes.data(), expected);
  if (n < 0) return false;
  set(bytes.data(), n);
  return n == expected;
}

// Writes all 8 octets, lowest first: 0x0102 is stored as 02 01 followed by six zeros, which asI64
// reads back as 0x0102.
void TCASN1OctetString::assignI64(uint64_t v) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(v >> (8 * i));
  set(bytes, 8);
}

uint64_t TCASN1OctetString::asI64() const {
  if (value_ == nullptr) return kNoValue;
  const int n = getLength();
  const unsigned char* p = getData();
  uint64_t v = 0;
  // An empty but present string takes this path and yields 0, which differs from an absent one.
  if (n <= 8) {
    for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
  }
  // The number depends on this key, so the same long octets give another identifier under another
  // key. GOST 28147 needs 256 bits, hence the minimum of 32 bytes.
  const TCSecret key = dmmKey();
  if (key.size() < 32) return kNoValue;
  TVyXImitMaker maker(key.bytes(), nullptr);
  maker.begin(nullptr);
  if (maker.update(p, static_cast<unsigned>(n)) >= vyrc::kErrorBase) return kNoValue;
  unsigned char mac[8];
  if (maker.get(mac) >= vyrc::kErrorBase) return kNoValue;
  for (int i = 0; i < 8; ++i) v |= static_cast<uint64_t>(mac[i]) << (8 * i);
  return v;
}

TCASN1Integer TCASN1OctetString::asSerialNumber() const {
  if (getLongSerialsMode()) return asLongSerialNumber();
  const uint64_t v = asI64();
  // No number becomes an absent integer here, whereas asLongSerialNumber falls back to 0.
  if (v == kNoValue) return TCASN1Integer();
  return TCASN1Integer(v);
}

TCASN1Integer TCASN1OctetString::asLongSerialNumber() const {
  if (value_ == nullptr) return TCASN1Integer(0L);
  unsigned char digest[SHA_DIGEST_LENGTH];
  if (SHA1(getData(), static_cast<size_t>(getLength()), digest) == nullptr) return TCASN1Integer(0L);
  // Clearing the top bit keeps DER from adding a leading zero octet, so the content stays within
  // 20 octets: a first byte of 9C becomes 1C.
  digest[0] &= 0x7F;
  return TCASN1Integer(digest, sizeof digest);
}
