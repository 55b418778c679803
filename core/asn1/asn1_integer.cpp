/*
 * Converts an ASN.1 INTEGER to and from native numbers, big-endian byte buffers, octet strings,
 * and hex or decimal text. Work of arbitrary size goes through a temporary BIGNUM made by toBn,
 * while long and 64-bit access calls the ASN.1 routines directly. Byte input funnels into
 * setBnBuff: fromHex parses into an octet string, setOctStr takes its bytes, and setBnBuff reads
 * them as an unsigned magnitude. Output to an octet string runs the other way through getBnBuff.
 */
#include "core/asn1/asn1_integer.h"

#include <openssl/bn.h>

#include <memory>
#include <vector>

#include "core/asn1/asn1_octet_string.h"
#include "core/asn1/asn1_uint64.h"

namespace {

using BnPtr = std::unique_ptr<BIGNUM, decltype(&BN_free)>;

// The result is empty for a null input or a failed conversion, so callers test it before use.
BnPtr toBn(const ASN1_INTEGER* a) { return BnPtr(a != nullptr ? ASN1_INTEGER_to_BN(a, nullptr) : nullptr, BN_free); }

}  // namespace

TCASN1Integer::TCASN1Integer(ASN1_STRING* p, bool copy) : TCASN1String(p, copy) {}

TCASN1Integer::TCASN1Integer(const TCASN1Integer& other) : TCASN1String() {
  if (other.value_ != nullptr) value_ = ASN1_INTEGER_dup(other.value_);
}

TCASN1Integer::TCASN1Integer(const void* buffer, unsigned length) {
  value_ = ASN1_INTEGER_new();
  setBnBuff(buffer, length);
}

TCASN1Integer::TCASN1Integer(long v) {
  value_ = ASN1_INTEGER_new();
  ASN1_INTEGER_set(value_, v);
}

TCASN1Integer::TCASN1Integer(uint64_t v) { assignI64(v); }

TCASN1Integer::TCASN1Integer(const TCASN1OctetString& o) {
  value_ = ASN1_INTEGER_new();
  setOctStr(o.peek());
}

TCASN1Integer::~TCASN1Integer() = default;

int TCASN1Integer::_do_i2d(unsigned char* out) {
  unsigned char* p = out;
  return i2d_ASN1_INTEGER(value(), out != nullptr ? &p : nullptr);
}

const unsigned char* TCASN1Integer::_do_d2i(const unsigned char* p, int size) {
  free();
  const unsigned char* q = p;
  value_ = d2i_ASN1_INTEGER(nullptr, &q, size);
  // An unchanged pointer tells the caller that decoding failed.
  return value_ != nullptr ? q : p;
}

int TCASN1Integer::derSize() const { return value_ != nullptr ? i2d_ASN1_INTEGER(value_, nullptr) : 0; }

bool TCASN1Integer::setString(const char* text) { return setFromContentOctets(text, V_ASN1_INTEGER, d2i_ASN1_INTEGER); }

int TCASN1Integer::compare(const TCASN1String& other) const {
  const ASN1_STRING* o = other.peek();
  // An absent value sorts before a present one, and two absent values are equal.
  if (value_ == nullptr || o == nullptr) return (value_ != nullptr) - (o != nullptr);
  return ASN1_INTEGER_cmp(value_, o);
}

void TCASN1Integer::setLong(long v) { ASN1_INTEGER_set(value(), v); }

// ASN1_INTEGER_get answers -1 for a value that does not fit in a long, so -1 is ambiguous here.
long TCASN1Integer::getLong() const { return value_ != nullptr ? ASN1_INTEGER_get(value_) : 0; }

int TCASN1Integer::assignI64(uint64_t v) { return ASN1_UINT64_set(value(), v); }

uint64_t TCASN1Integer::asI64() const { return value_ == nullptr ? ~uint64_t{0} : ASN1_UINT64_get(value_); }

// Bytes are a big-endian magnitude without sign: 01 00 becomes 256, and FF becomes 255 rather than
// -1.
void TCASN1Integer::setBnBuff(const void* buffer, unsigned length) {
  BnPtr bn(BN_bin2bn(static_cast<const unsigned char*>(buffer), static_cast<int>(length), nullptr), BN_free);
  if (bn) BN_to_ASN1_INTEGER(bn.get(), value());
}

unsigned TCASN1Integer::bnBufSize() const {
  BnPtr bn = toBn(value_);
  // Counts the bytes of the magnitude, so both zero and an absent value give 0.
  return bn ? static_cast<unsigned>(BN_num_bytes(bn.get())) : 0;
}

// On entry *length is the capacity, on return the size needed, even when the answer is false. The
// magnitude goes at the front and the rest of the capacity is zeroed: 256 in a 4-byte buffer gives
// 01 00 00 00 with *length 2. The sign is lost. With a null length the buffer must hold
// bnBufSize() bytes.
bool TCASN1Integer::getBnBuff(void* buffer, unsigned* length) const {
  const unsigned a = bnBufSize();
  unsigned capacity = a;
  if (length != nullptr) {
    capacity = *length;
    *length = a;
    if (capacity < a) return false;
  }
  if (buffer == nullptr) return false;
  auto* out = static_cast<unsigned char*>(buffer);
  std::fill(out, out + capacity, 0);
  BnPtr bn = toBn(value_);
  if (bn && a > 0) BN_bn2bin(bn.get(), out);
  return true;
}

ASN1_OCTET_STRING* TCASN1Integer::getOctStr(ASN1_OCTET_STRING* target) const {
  if (target == nullptr) target = ASN1_OCTET_STRING_new();
  if (target == nullptr) return nullptr;
  unsigned n = bnBufSize();
  // At least one byte is allocated so that data() is not null for the value zero; getBnBuff
  // refuses a null buffer.
  std::vector<unsigned char> buf(n > 0 ? n : 1);
  if (getBnBuff(buf.data(), &n)) ASN1_OCTET_STRING_set(target, buf.data(), static_cast<int>(n));
  return target;
}

void TCASN1Integer::setOctStr(const ASN1_STRING* o) {
  if (o == nullptr) {
    set(nullptr, true);
    return;
  }
  setBnBuff(ASN1_STRING_get0_data(o), static_cast<unsigned>(ASN1_STRING_length(o)));
}

TCString TCASN1Integer::toHex() const {
  if (value_ == nullptr || ASN1_STRING_length(value_) == 0) return {};
  BnPtr bn = toBn(value_);
  if (!bn) return {};
  TCString out;
  if (BN_is_negative(bn.get())) out += "-";
  // Zero has no magnitude bytes, so it needs its own branch to print a digit.
  if (BN_is_zero(bn.get())) {
    out += "0";
    return out;
  }
  std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(bn.get())));
  BN_bn2bin(bn.get(), bytes.data());
  TCString hex;
  hex.assignBuffer(bytes.data(), static_cast<int>(bytes.size()));
  out += hex;
  return out;
}

TCString TCASN1Integer::toDec() const {
  if (value_ == nullptr || ASN1_STRING_length(value_) == 0) return TCString("--");
  BnPtr bn = toBn(value_);
  char* text = bn ? BN_bn2dec(bn.get()) : nullptr;
  TCString out(text != nullptr ? text : "--");
  // BN_bn2dec allocates the text with OpenSSL's allocator, so it is released here after the copy
  // into out.
  OPENSSL_free(text);
  return out;
}

bool TCASN1Integer::fromHex(const char* hex) {
  TCASN1OctetString bytes;
  // Parsing into a temporary keeps this integer unchanged when the text is bad.
  if (!bytes.fromHex(TCString(hex))) return false;
  setOctStr(bytes.peek());
  return true;
}

TCASN1Integer& TCASN1Integer::operator++() {
  BnPtr bn = toBn(value());
  // Adding on the BIGNUM lets the carry run past 64 bits; if the addition fails, the old value
  // stays.
  if (bn && BN_add_word(bn.get(), 1) == 1) BN_to_ASN1_INTEGER(bn.get(), value());
  return *this;
}

TCASN1Integer TCASN1Integer::operator++(int) {
  TCASN1Integer before(*this);
  ++*this;
  return before;
}

bool TCASN1Integer::empty() const {
  return value_ == nullptr || ASN1_STRING_get0_data(value_) == nullptr || ASN1_STRING_length(value_) == 0;
}

// A value too large for a long makes getLong return -1, so it correctly counts as non-zero; an
// empty one counts as zero.
bool TCASN1Integer::isZero() const { return empty() || getLong() == 0; }
