/*
 * Converts between ASN.1 INTEGER objects and unsigned 64-bit values, shifting the big-endian
 * content in or out one byte at a time.
 */
#include "core/asn1/asn1_uint64.h"

#include <openssl/crypto.h>

uint64_t ASN1_UINT64_get(const ASN1_INTEGER* a) {
  if (a == nullptr) return 0;
  const int type = ASN1_STRING_type(a);
  if (type != V_ASN1_INTEGER && type != V_ASN1_NEG_INTEGER) return 0;
  const int n = ASN1_STRING_length(a);
  if (n > 8) return 0;
  const unsigned char* p = ASN1_STRING_get0_data(a);
  uint64_t v = 0;
  for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
  // Two's complement negation: content byte 05 with the negative type gives 0xFFFFFFFFFFFFFFFB,
  // which reads as -5 in a signed 64-bit integer.
  return type == V_ASN1_NEG_INTEGER ? (~v + 1) : v;
}

int ASN1_UINT64_set(ASN1_INTEGER* a, uint64_t value) {
  if (a == nullptr) return 0;
  unsigned char bytes[8];
  int n = 0;
  for (int shift = 56; shift >= 0; shift -= 8) {
    const unsigned char b = static_cast<unsigned char>(value >> shift);
    if (n == 0 && b == 0) continue;
    bytes[n++] = b;
  }
  if (ASN1_STRING_set(a, n > 0 ? bytes : nullptr, n) != 1) return 0;
  a->type = V_ASN1_INTEGER;
  return 1;
}
