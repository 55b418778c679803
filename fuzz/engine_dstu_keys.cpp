// DSTU 4145 keys and domain parameters through OpenSSL's decoders with the
// national engine loaded (the core library loads it): SubjectPublicKeyInfo
// by d2i_PUBKEY, private keys by d2i_PrivateKey (both byte orders) and
// d2i_AutoPrivateKey, parameters by d2i_KeyParams. The first byte picks the
// decoder, the rest is its DER. What decodes is encoded, decoded again to
// an equal key and encoded to the same bytes.
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/startup/ossl_startup.h"
#include "core/velmar_engine/ossl_binding.h"
#include "fuzz/fuzz_check.h"

namespace {

enum class Form { kPublic, kPrivate, kParameters };

int encode(Form form, const EVP_PKEY* key, unsigned char** der) {
  switch (form) {
    case Form::kPublic:
      return i2d_PUBKEY(key, der);
    case Form::kPrivate:
      return i2d_PrivateKey(key, der);
    default:
      return i2d_KeyParams(key, der);
  }
}

EVP_PKEY* decode(Form form, int type, const unsigned char** p, long length) {
  switch (form) {
    case Form::kPublic:
      return d2i_PUBKEY(nullptr, p, length);
    case Form::kPrivate:
      return type != 0 ? d2i_PrivateKey(type, nullptr, p, length) : d2i_AutoPrivateKey(nullptr, p, length);
    default:
      return d2i_KeyParams(type, nullptr, p, length);
  }
}

bool equalKeys(Form form, const EVP_PKEY* a, const EVP_PKEY* b) {
  return form == Form::kParameters ? EVP_PKEY_parameters_eq(a, b) == 1 : EVP_PKEY_eq(a, b) == 1;
}

void roundTrip(Form form, int type, const unsigned char* data, long length) {
  const unsigned char* p = data;
  EVP_PKEY* first = decode(form, type, &p, length);
  if (first == nullptr) return;
  unsigned char* der = nullptr;
  const int n = encode(form, first, &der);
  if (n > 0) {
    const unsigned char* q = der;
    EVP_PKEY* second = decode(form, type != 0 ? type : EVP_PKEY_get_id(first), &q, n);
    VY_FUZZ_CHECK(second != nullptr && q == der + n);
    VY_FUZZ_CHECK(EVP_PKEY_get_id(second) == EVP_PKEY_get_id(first) && equalKeys(form, first, second));
    unsigned char* again = nullptr;
    VY_FUZZ_CHECK(encode(form, second, &again) == n && std::memcmp(der, again, static_cast<size_t>(n)) == 0);
    OPENSSL_free(again);
    EVP_PKEY_free(second);
  }
  OPENSSL_free(der);
  EVP_PKEY_free(first);
}

// Without the engine the target would test only OpenSSL's own decoders.
// The core library's loader brings it in, as for the programs.
void requireEngine() {
  static const bool loaded = [] {
    if (VyX_OSSLInit() != 0) return false;
    ENGINE* engine = nullptr;
    const EVP_PKEY_ASN1_METHOD* method = EVP_PKEY_asn1_find(&engine, NID_dstu4145le);
    ENGINE_finish(engine);
    return method != nullptr;
  }();
  if (!loaded) {
    std::fprintf(stderr, "the national engine is not loaded: no DSTU 4145 key method\n");
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  requireEngine();
  if (size == 0) return 0;
  const unsigned char* der = data + 1;
  const long length = static_cast<long>(size - 1);
  switch (data[0] % 6) {
    case 0:
      roundTrip(Form::kPublic, 0, der, length);
      break;
    case 1:
      roundTrip(Form::kPrivate, NID_dstu4145le, der, length);
      break;
    case 2:
      roundTrip(Form::kPrivate, NID_dstu4145be, der, length);
      break;
    case 3:
      roundTrip(Form::kPrivate, 0, der, length);
      break;
    case 4:
      roundTrip(Form::kParameters, NID_dstu4145le, der, length);
      break;
    default:
      roundTrip(Form::kParameters, NID_dstu4145be, der, length);
      break;
  }
  return 0;
}
