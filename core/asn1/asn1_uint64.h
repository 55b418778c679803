// Unsigned 64-bit values in ASN.1 INTEGERs.
#pragma once

#include <openssl/asn1.h>

#include <cstdint>

// INTEGER or negative INTEGER of at most 8 content bytes, read big-endian
// (negated when negative); anything else gives 0.
uint64_t ASN1_UINT64_get(const ASN1_INTEGER* a);
// Type INTEGER, content the value's big-endian bytes without leading zeros
// (none for 0). 1, or 0 when memory runs out.
int ASN1_UINT64_set(ASN1_INTEGER* a, uint64_t value);
