// DSTU 4145 and GOST 28147 key structures from DER: curve and algorithm
// parameters, GOST 28147 parameters and keys, and DSTU algorithm
// identifiers decoded to keys. What decodes encodes to DER that decodes
// and encodes to the same bytes.
#include <openssl/crypto.h>
#include <openssl/x509.h>

#include <cstdint>
#include <cstring>

#include "core/keys/dstu_asn1.h"
#include "fuzz/fuzz_check.h"

namespace {

// Bundles the decode, encode and free functions of one structure, so that roundTrip can run the
// same check on four unrelated C types. The three must belong to the same T, and they follow the
// OpenSSL convention: d2i advances the pointer it is given, and i2d allocates the output when that
// pointer is null.
template <typename T>
struct Codec {
  T* (*d2i)(T**, const unsigned char**, long);
  int (*i2d)(const T*, unsigned char**);
  void (*free)(T*);
};

// Compares the first encoding with the second, not with the input, so input that decodes but is
// not in the encoder's own form still passes. Bytes left over after the first structure are
// accepted too.
template <typename T>
void roundTrip(const Codec<T>& c, const unsigned char* data, long size) {
  const unsigned char* p = data;
  T* first = c.d2i(nullptr, &p, size);
  if (first == nullptr) return;
  unsigned char* der = nullptr;
  const int len = c.i2d(first, &der);
  // A decoded structure that gives no encoding ends the check without failing it.
  if (len > 0) {
    const unsigned char* q = der;
    T* second = c.d2i(nullptr, &q, len);
    // Here the whole encoding must be consumed: q has to stop exactly at der + len.
    VY_FUZZ_CHECK(second != nullptr && q == der + len);
    unsigned char* der2 = nullptr;
    VY_FUZZ_CHECK(c.i2d(second, &der2) == len && std::memcmp(der, der2, static_cast<size_t>(len)) == 0);
    OPENSSL_free(der2);
    c.free(second);
  }
  OPENSSL_free(der);
  c.free(first);
}

// Only runs the decode and encode paths: the re-encoded identifier is freed without being
// compared.
void algorithm(const unsigned char* data, long size) {
  const unsigned char* p = data;
  X509_ALGOR* alg = d2i_X509_ALGOR(nullptr, &p, size);
  if (alg == nullptr) return;
  if (DSTU_KEYS* keys = dstu_alg_decode(alg)) {
    X509_ALGOR* again = dstu_alg_encode(keys);
    X509_ALGOR_free(again);
    DSTU_KEYS_free(keys);
  }
  X509_ALGOR_free(alg);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // First byte: the structure; the rest is its DER.
  const unsigned char* der = data + 1;
  const long length = static_cast<long>(size - 1);
  // The remainder selects the structure, so 7 gives 7 % 5 = 2, the GOST 28147 parameters, while 4
  // and 9 both reach algorithm.
  switch (data[0] % 5) {
    case 0:
      roundTrip(Codec<DSTU_AlgorithmParameters>{d2i_DSTU_AlgorithmParameters, i2d_DSTU_AlgorithmParameters,
                                                DSTU_AlgorithmParameters_free},
                der, length);
      break;
    case 1:
      roundTrip(Codec<DSTU_Curve>{d2i_DSTU_Curve, i2d_DSTU_Curve, DSTU_Curve_free}, der, length);
      break;
    case 2:
      roundTrip(Codec<DSTU_Gost28147Parameters>{d2i_DSTU_Gost28147Parameters, i2d_DSTU_Gost28147Parameters,
                                                DSTU_Gost28147Parameters_free},
                der, length);
      break;
    case 3:
      roundTrip(Codec<GOST28147_KEY>{d2i_GOST28147_KEY, i2d_GOST28147_KEY, GOST28147_KEY_free}, der, length);
      break;
    default:
      algorithm(der, length);
      break;
  }
  return 0;
}
