/*
 * Stores a heap copy of a token key reference in the ex_data of an RSA or EC key and copies it out
 * again. The EVP functions find the inner key: RSA goes to the RSA pair, EC and DSTU 4145 go
 * through ecKeyOf. Each key object owns its own copy, which the two callbacks duplicate and delete
 * along with the key.
 */
#include "p11/cryptoki/p11_key_ref.h"

#include <openssl/ec.h>
#include <openssl/rsa.h>


#include "core/keys/dstu_asn1.h"
#include "core/oid/national_objects.h"
#include "rtl/log.h"

namespace {

// Also runs for keys that never got a reference; deleting null does nothing.
void freeReference(void*, void* ptr, CRYPTO_EX_DATA*, int, long, void*) {
  delete static_cast<TCP11PriveKey*>(ptr);
}

// Here from points at the pointer about to be stored in the new key. Replacing it with a fresh
// copy keeps two keys from owning, and later deleting, the same reference.
int dupReference(CRYPTO_EX_DATA*, const CRYPTO_EX_DATA*, void** from, int, long, void*) {
  auto** slot = reinterpret_cast<TCP11PriveKey**>(from);
  if (*slot != nullptr) *slot = new TCP11PriveKey(**slot);
  return 1;
}

// The static makes registration happen once per process; a second index would not find references
// stored under the first.
int rsaIndex() {
  static const int index = RSA_get_ex_new_index(0, nullptr, nullptr, dupReference, freeReference);
  return index;
}

int ecIndex() {
  static const int index = EC_KEY_get_ex_new_index(0, nullptr, nullptr, dupReference, freeReference);
  return index;
}

// The EC key of an EC or DSTU 4145 key, null for other keys.
EC_KEY* ecKeyOf(EVP_PKEY* key) {
  const int type = EVP_PKEY_base_id(key);
  if (type == EVP_PKEY_EC) return const_cast<EC_KEY*>(EVP_PKEY_get0_EC_KEY(key));
  if (vyIs(type, VyObj::Dstu4145le) || vyIs(type, VyObj::Dstu4145be)) {
    auto* dstu = static_cast<DSTU_KEY*>(EVP_PKEY_get0(key));
    return dstu != nullptr ? dstu->ec : nullptr;
  }
  return nullptr;
}

template <typename Object, typename Set, typename Get>
bool attach(Object* object, int index, const TCP11PriveKey& reference, Set set, Get get) {
  if (object == nullptr || index < 0) return false;
  auto* copy = new TCP11PriveKey(reference);
  delete static_cast<TCP11PriveKey*>(get(object, index));
  // On success the key owns the copy and freeReference deletes it later; otherwise it is still
  // ours to delete.
  if (set(object, index, copy) != 1) {
    delete copy;
    return false;
  }
  return true;
}

}  // namespace

bool EVP_setP11Key(EVP_PKEY* key, const TCP11PriveKey& reference) {
  if (key == nullptr) return false;
  csOutDbgText(DBG_MASK_PKCS11, "EVP_setP11Key(), alg:%d, set key handle: %d", EVP_PKEY_base_id(key),
               static_cast<int>(reference.handle));
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA) return RSA_setP11Key(const_cast<RSA*>(EVP_PKEY_get0_RSA(key)), reference);
  return attach(ecKeyOf(key), ecIndex(), reference, EC_KEY_set_ex_data, EC_KEY_get_ex_data);
}

bool EVP_getP11Key(EVP_PKEY* key, TCP11PriveKey& reference) {
  if (key == nullptr) return false;
  const TCP11PriveKey* found = nullptr;
  if (EVP_PKEY_base_id(key) == EVP_PKEY_RSA) return RSA_getP11Key(EVP_PKEY_get0_RSA(key), reference);
  if (EC_KEY* ec = ecKeyOf(key)) {
    found = static_cast<const TCP11PriveKey*>(EC_KEY_get_ex_data(ec, ecIndex()));
  }
  // On failure the caller's reference is left unchanged.
  if (found == nullptr) return false;
  reference = *found;
  return true;
}

bool RSA_setP11Key(RSA* rsa, const TCP11PriveKey& reference) {
  return attach(rsa, rsaIndex(), reference, RSA_set_ex_data, RSA_get_ex_data);
}

bool RSA_getP11Key(const RSA* rsa, TCP11PriveKey& reference) {
  const auto* found = rsa != nullptr ? static_cast<const TCP11PriveKey*>(RSA_get_ex_data(rsa, rsaIndex())) : nullptr;
  if (found == nullptr) return false;
  reference = *found;
  return true;
}
