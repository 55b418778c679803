// Key containers in their PKCS#12 storage form, under a fixed password:
// as given (the MAC checked when there is one) and, when the MAC refuses
// them, once more with the MAC taken off, so that inputs whose MAC no
// longer matches still reach the safes and bags. A container that loads is saved without protection,
// loaded again and saved again: both saves give the same bytes and the
// same records in every list.
#include <openssl/asn1.h>

#include <cstdint>
#include <cstring>
#include <iterator>
#include <vector>

#include "core/common/result_codes.h"
#include "core/container/keys_context.h"
#include "fuzz/fuzz_check.h"
#include "rtl/streams.h"

namespace {

constexpr const char* kPassword = "fuzz";

// The PFX without its macData: the outer SEQUENCE re-wrapped around its
// first two elements (version and authSafe). Empty when the bytes are not
// a SEQUENCE of at least two elements or carry no third one.
std::vector<uint8_t> withoutMac(const uint8_t* data, size_t size) {
  const unsigned char* p = data;
  long length = 0;
  int tag = 0, cls = 0;
  const int head = ASN1_get_object(&p, &length, &tag, &cls, static_cast<long>(size));
  if ((head & 0x80) != 0 || head != V_ASN1_CONSTRUCTED || tag != V_ASN1_SEQUENCE) return {};
  const unsigned char* body = p;
  const unsigned char* end = p + length;
  for (int i = 0; i < 2; ++i) {
    const int rc = ASN1_get_object(&p, &length, &tag, &cls, end - p);
    if ((rc & 0x80) != 0 || (rc & 0x01) != 0) return {};
    p += length;
  }
  if (p >= end) return {};
  const long kept = p - body;
  std::vector<uint8_t> out(static_cast<size_t>(ASN1_object_size(1, kept, V_ASN1_SEQUENCE)));
  unsigned char* q = out.data();
  ASN1_put_object(&q, 1, kept, V_ASN1_SEQUENCE, V_ASN1_UNIVERSAL);
  std::memcpy(q, body, static_cast<size_t>(kept));
  return out;
}

bool sameLists(const TCBaseUserKeysContext& a, const TCBaseUserKeysContext& b) {
  const TCSBaseKeysList* la[] = {&a.newKeys(), &a.activeKeys(), &a.prevKeys(),
                                 &a.certificates(), &a.requests(), &a.storageKeys()};
  const TCSBaseKeysList* lb[] = {&b.newKeys(), &b.activeKeys(), &b.prevKeys(),
                                 &b.certificates(), &b.requests(), &b.storageKeys()};
  for (size_t i = 0; i < std::size(la); ++i) {
    if (la[i]->getCount() != lb[i]->getCount()) return false;
    for (int j = 0; j < la[i]->getCount(); ++j)
      if (la[i]->at(j)->compare(*lb[i]->at(j)) != 0) return false;
  }
  return true;
}

// The load's result code.
unsigned loadAndRoundTrip(const uint8_t* data, size_t size) {
  TCMemoryIOStream input(data, static_cast<int64_t>(size));
  TCBaseUserKeysContext first;
  const unsigned rc = first.loadFromStream(input, kPassword);
  if (rc != 0) return rc;
  TCMemoryIOStream saved;
  VY_FUZZ_CHECK(first.saveToStream(saved, "") == 0);
  TCBaseUserKeysContext second;
  VY_FUZZ_CHECK(second.loadFromStream(saved, "") == 0);
  VY_FUZZ_CHECK(sameLists(first, second));
  TCMemoryIOStream again;
  VY_FUZZ_CHECK(second.saveToStream(again, "") == 0);
  VY_FUZZ_CHECK(again.size() == saved.size() && std::memcmp(again.data(), saved.data(), static_cast<size_t>(saved.size())) == 0);
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Every key decoded costs OpenSSL's decoder set-up: the MAC goes only
  // when it is what refused the input.
  if (loadAndRoundTrip(data, size) != vyrc::kWrongPassword) return 0;
  const std::vector<uint8_t> bare = withoutMac(data, size);
  if (!bare.empty()) loadAndRoundTrip(bare.data(), bare.size());
  return 0;
}
