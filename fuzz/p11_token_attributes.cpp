// PKCS#11 attribute values as a token returns them, through a module double
// (fuzz/doubles/p11_answer_token.cpp) loaded as the program loads a token's
// module. The input sets, attribute by attribute, what the token answers:
// the results and lengths of the size query and of the value read (a length
// may lie, unavailable, or exceed the buffer) and the value bytes; the token
// keys are then loaded as the program loads them: the private key with its
// public half (identifier, key type, RSA modulus and exponent, EC and DSTU
// 4145 domain parameters and point), and the public key alone. Only crashes
// and reads past the values are sought.
#include <dlfcn.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/token/p11_token.h"

namespace {

constexpr CK_OBJECT_HANDLE kPrivateKey = 1;
constexpr CK_OBJECT_HANDLE kPublicKey = 2;
constexpr CK_ATTRIBUTE_TYPE kTypes[] = {CKA_ID,       CKA_KEY_TYPE, CKA_DERIVE,  CKA_SIGN,  CKA_EC_PARAMS, CKA_EC_POINT,
                                        CKA_MODULUS,  CKA_PUBLIC_EXPONENT, CKA_CLASS, CKA_LABEL, CKA_VALUE};
constexpr CK_RV kResults[] = {CKR_OK, CKR_BUFFER_TOO_SMALL, CKR_ATTRIBUTE_TYPE_INVALID, CKR_ATTRIBUTE_SENSITIVE,
                              CKR_GENERAL_ERROR};

using AnswerFn = void (*)(CK_OBJECT_HANDLE, CK_ATTRIBUTE_TYPE, CK_RV, CK_ULONG, CK_RV, CK_ULONG, const void*, CK_ULONG);
using ClearFn = void (*)();

struct Double {
  TCP11Lib module;
  AnswerFn answer = nullptr;
  ClearFn clear = nullptr;
};

Double& theDouble() {
  static Double* d = [] {
    vyBindNationalObjects();
    auto* made = new Double();  // lives until the process ends, as a loaded module does
    if (made->module.initialize(VY_FUZZ_P11_DOUBLE) != 0) std::abort();
    void* handle = dlopen(VY_FUZZ_P11_DOUBLE, RTLD_NOW | RTLD_NOLOAD);
    made->answer = handle != nullptr ? reinterpret_cast<AnswerFn>(dlsym(handle, "vy_p11_answer")) : nullptr;
    made->clear = handle != nullptr ? reinterpret_cast<ClearFn>(dlsym(handle, "vy_p11_answers_clear")) : nullptr;
    if (made->answer == nullptr || made->clear == nullptr) std::abort();
    return made;
  }();
  return *d;
}

// A length as a token may state it, chosen by mode: the true one, one more
// or less, none, unavailable, far too large, or double.
CK_ULONG statedLength(unsigned mode, CK_ULONG actual) {
  switch (mode % 8) {
    case 1: return actual + 1;
    case 2: return actual > 0 ? actual - 1 : 0;
    case 3: return 0;
    case 4: return CK_UNAVAILABLE_INFORMATION;
    case 5: return CK_ULONG(1) << 40;
    case 6: return 2 * actual;
    default: return actual;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Double& token = theDouble();
  token.clear();
  // Records: object and type, results, length modes, value length, value.
  const uint8_t* p = data;
  const uint8_t* end = data + size;
  while (end - p >= 4) {
    const CK_OBJECT_HANDLE object = (p[0] & 0x80) != 0 ? kPublicKey : kPrivateKey;
    const CK_ATTRIBUTE_TYPE type = kTypes[(p[0] & 0x7F) % std::size(kTypes)];
    const CK_RV sizeResult = kResults[(p[1] & 0x0F) % std::size(kResults)];
    const CK_RV readResult = kResults[(p[1] >> 4) % std::size(kResults)];
    const unsigned modes = p[2];
    const CK_ULONG length = std::min<CK_ULONG>(p[3], static_cast<CK_ULONG>(end - p - 4));
    const uint8_t* value = p + 4;
    token.answer(object, type, sizeResult, statedLength(modes & 0x0F, length), readResult,
                 statedLength(modes >> 4, length), value, length);
    p = value + length;
  }
  TCP11Slot slot(&token.module, 1);
  TCP11Token session;
  if (session.startSession(&slot, false) != 0) return 0;
  int result = 0;
  delete session.loadPrivateKey(kPrivateKey, result);
  for (const int nid : {EVP_PKEY_RSA, EVP_PKEY_EC, vyNid(VyObj::Dstu4145le)}) {
    EVP_PKEY* key = nullptr;
    (void)session.loadPublicKey(kPrivateKey, nid, &key);
    EVP_PKEY_free(key);
  }
  session.closeSession();
  return 0;
}
