// ASN.1 values (INTEGER, OCTET STRING, BIT STRING, times) from DER and from
// their text forms. A value taken is written as DER, and that DER reads
// back to a value written to the same bytes.
#include <cstdint>
#include <memory>
#include <string>

#include "core/asn1/asn1_bit_string.h"
#include "core/asn1/asn1_integer.h"
#include "core/asn1/asn1_octet_string.h"
#include "core/asn1/asn1_time.h"
#include "fuzz/der_round_trip.h"

namespace {

std::unique_ptr<TCASN1String> make(int kind) {
  switch (kind) {
    case 0: return std::make_unique<TCASN1Integer>();
    case 1: return std::make_unique<TCASN1OctetString>();
    case 2: return std::make_unique<TCASN1BitString>();
    default: return std::make_unique<TCASN1Time>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: bits 0-1 the value type, bit 2 text instead of DER.
  const int kind = data[0] & 3;
  const bool text = data[0] & 4;
  auto value = make(kind);
  if (text) {
    const std::string s(reinterpret_cast<const char*>(data + 1), size - 1);
    if (!value->setString(s.c_str())) return 0;
  } else if (value->d2i(data + 1, static_cast<int>(size - 1)) == nullptr) {
    return 0;
  }
  vyfuzz::checkDerRoundTrip(*value, *make(kind));
  return 0;
}
