/*
 * Gives each engine instance its own method records, built on the first request and found again
 * through the engine's ex_data slot. One mutex covers lookup and creation, so concurrent first
 * callers get the same holder.
 */
#include "engine/binding/engine_key_methods.h"

#include <openssl/crypto.h>

#include <mutex>

#include "engine/uadstu/dstu_ameth.h"
#include "engine/uadstu/dstu_pmeth.h"

namespace velmar {
namespace {

// The holder goes with the engine's ex_data; the records themselves were
// freed by OpenSSL just before.
void FreeHolder(void*, void* holder, CRYPTO_EX_DATA*, int, long, void*) { OPENSSL_free(holder); }

int ExIndex() {
  static const int index = ENGINE_get_ex_new_index(0, nullptr, nullptr, nullptr, FreeHolder);
  return index;
}

std::mutex g_makeLock;
const KeyMethods kNone{};

}  // namespace

const KeyMethods& EngineKeyMethods(ENGINE* e) {
  // A negative index means no slot could be reserved; callers then see null records.
  if (e == nullptr || ExIndex() < 0) return kNone;
  std::lock_guard<std::mutex> hold(g_makeLock);
  auto* methods = static_cast<KeyMethods*>(ENGINE_get_ex_data(e, ExIndex()));
  if (methods != nullptr) return *methods;
  methods = static_cast<KeyMethods*>(OPENSSL_zalloc(sizeof(KeyMethods)));
  if (methods == nullptr) return kNone;
  methods->pkey[0] = dstu_pkey_meth_new(false);
  methods->pkey[1] = dstu_pkey_meth_new(true);
  methods->asn1[0] = dstu_asn1_meth_new(false);
  methods->asn1[1] = dstu_asn1_meth_new(true);
  // Until the holder is stored, nothing else owns the records, so a failure here must free them
  // too.
  if (ENGINE_set_ex_data(e, ExIndex(), methods) != 1) {
    for (EVP_PKEY_METHOD* m : methods->pkey) EVP_PKEY_meth_free(m);
    for (EVP_PKEY_ASN1_METHOD* m : methods->asn1) EVP_PKEY_asn1_free(m);
    OPENSSL_free(methods);
    return kNone;
  }
  return *methods;
}

}  // namespace velmar
