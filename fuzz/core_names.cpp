// Distinguished names from text (the one-line form) and from DER. A name
// taken is equivalent to itself, and its DER form reads back to the same
// bytes and an equivalent name.
#include <openssl/crypto.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/names/x509_name.h"
#include "fuzz/fuzz_check.h"

namespace {

void checkDer(TVyX509Name& name) {
  VY_FUZZ_CHECK(name.isEquivalent(name));
  unsigned size = 0;
  void* der = name.i2d(size, nullptr);
  if (der == nullptr) return;
  TVyX509Name back;
  const auto* p = static_cast<const unsigned char*>(der);
  VY_FUZZ_CHECK(back._do_d2i(p, static_cast<int>(size)) == p + size);
  VY_FUZZ_CHECK(back.isEquivalent(name) && name.isEquivalent(back));
  unsigned again = 0;
  void* der2 = back.i2d(again, nullptr);
  VY_FUZZ_CHECK(der2 != nullptr && again == size && std::memcmp(der, der2, size) == 0);
  OPENSSL_free(der2);
  OPENSSL_free(der);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the form; the rest is the input.
  const auto* body = reinterpret_cast<const unsigned char*>(data + 1);
  const int length = static_cast<int>(size - 1);
  TVyX509Name name;
  if (data[0] & 1) {
    name.fromOneLine(std::string(reinterpret_cast<const char*>(body), static_cast<size_t>(length)));
    (void)name.asDn();
    checkDer(name);
  } else if (name._do_d2i(body, length) != body) {
    (void)name.asDn();
    (void)name.oneLine();
    checkDer(name);
  }
  return 0;
}
