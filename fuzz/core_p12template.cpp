// The crypto template a CA hands out: its file form (a PKCS#12 PFX whose
// secret bag holds the template) or the template's DER alone, chosen by the
// first byte. A template read is walked as the program walks it (parameter
// sets, profiles and the sets they name, captions, the JSON descriptor,
// certificates, the modification time); its DER is written, read into a
// fresh template and written again to the same bytes.
#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>

#include "core/oid/national_objects.h"
#include "core/p12template/p12_template.h"
#include "core/x509/x509_list.h"
#include "fuzz/fuzz_check.h"

namespace {

// Profile numbers the walk asks for: the first few, and those the profiles carry.
constexpr int kProfileNumbers = 8;

void walk(const TVyXP12Template& t) {
  for (int i = 0; i < t.parsCount(); ++i) {
    TCP12CryptoParams set(t.parAt(i));
    (void)set.oid();
    (void)set.index();
    (void)set.caption();
  }
  for (int i = 0; i < t.profilesCount(); ++i) {
    const PKCS12_PROFILE_TEMPLATE* profile = t.profileAt(i);
    (void)TVyXP12Template::sign_pars_id(profile);
    (void)TVyXP12Template::ka_pars_id(profile);
  }
  for (int n = 0; n < kProfileNumbers; ++n) {
    TCString text;
    t.getProfileCaption(n, text);
    (void)t.getProfileParamsDescriptor(n, text);
    (void)t.specifyKAPars(n);
    (void)t.getCryptoParamters(n, false);
    (void)t.getCryptoParamters(n, true);
  }
  TVyX509List certs;
  VY_FUZZ_CHECK(t.getX509List(certs) == t.certsCount());
  (void)t.getModificationTime();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The program binds its objects when its crypto library is set up.
  static const int bound = vyBindNationalObjects();
  (void)bound;
  if (size == 0) return 0;
  TVyXP12Template first;
  const unsigned char* body = data + 1;
  if (data[0] % 2 == 0) {
    if (d2iP12Template(body, static_cast<int>(size - 1), &first) != 0 || !first.isGood()) return 0;
  } else if (first.d2i(body, static_cast<unsigned>(size - 1)) == nullptr) {
    return 0;
  }
  walk(first);
  unsigned length = 0;
  unsigned char* der = first.i2d(length);
  if (der == nullptr) return 0;
  TVyXP12Template second;
  VY_FUZZ_CHECK(second.d2i(der, length) == der + length);
  unsigned againLength = 0;
  unsigned char* again = second.i2d(againLength);
  VY_FUZZ_CHECK(again != nullptr && againLength == length && std::memcmp(again, der, length) == 0);
  walk(second);
  OPENSSL_free(again);
  OPENSSL_free(der);
  return 0;
}
