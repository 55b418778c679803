#include "engine/bridges/velmar_ec_key_cache.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

#include "cryptolib/common/status.h"
#include "engine/common/velmar_ex_data.h"

namespace velmar {
namespace {

std::atomic<uint64_t> g_conversions{0};

struct ReleaseObject {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};

// One kept object and the values it was made from.
struct Kept {
  int nid = 0;
  EC_GROUP* group = nullptr;          // a copy, for groups matched by their values
  std::vector<unsigned char> scalar;  // key material: the scalar a signer or an agreement holds
  EC_POINT* point = nullptr;          // the point a verifier holds
  std::unique_ptr<cryptolib::IDSPrivateKey, ReleaseObject> signer;
  std::unique_ptr<cryptolib::IDSPublicKey, ReleaseObject> verifier;
  std::unique_ptr<cryptolib::IKASPrivateKey, ReleaseObject> agreement;
  Kept() = default;
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;
  ~Kept() {
    OPENSSL_cleanse(scalar.data(), scalar.size());
    EC_GROUP_free(group);
    EC_POINT_free(point);
  }
};

// The member of a kept object that holds a library object of that type.
auto& HeldBy(Kept& kept, cryptolib::IDSPrivateKey*) { return kept.signer; }
auto& HeldBy(Kept& kept, cryptolib::IKASPrivateKey*) { return kept.agreement; }
template <class Object>
auto& HeldBy(Kept& kept) {
  return HeldBy(kept, static_cast<Object*>(nullptr));
}

// What an EC key keeps in its ex_data: one object per purpose.
struct KeyCache {
  std::mutex lock;
  std::unique_ptr<Kept> slots[kVelmarEcPurposes];
};

KeyCache* CacheOf(const EC_KEY* key) {
  static const int index = EC_KEY_get_ex_new_index(0, nullptr, nullptr, VelmarExDataNotCopied,
                                                   VelmarExDataDelete<KeyCache>);
  return VelmarExDataAttached<KeyCache>(
      index, [&] { return EC_KEY_get_ex_data(key, index); },
      [&](KeyCache* cache) { return EC_KEY_set_ex_data(const_cast<EC_KEY*>(key), index, cache); });
}

// The scalar in the order's full byte length, little-endian, on the stack (a
// call reads it every time: no allocation); wiped when it goes. Orders of
// more bytes than it holds are read as not keepable.
struct ScalarBytes {
  unsigned char bytes[128];
  size_t length = 0;
  ~ScalarBytes() { OPENSSL_cleanse(bytes, length); }
  // False for a negative scalar too: its bytes are those of its magnitude,
  // which a kept object may hold.
  bool Read(const EC_KEY* key) {
    const EC_GROUP* group = EC_KEY_get0_group(key);
    const BIGNUM* d = EC_KEY_get0_private_key(key);
    if (group == nullptr || d == nullptr || BN_is_negative(d)) return false;
    const size_t needed = (static_cast<size_t>(EC_GROUP_order_bits(group)) + 7) / 8;
    if (needed == 0 || needed > sizeof bytes) return false;
    length = needed;
    return BN_bn2lebinpad(d, bytes, static_cast<int>(needed)) == static_cast<int>(needed);
  }
};

bool SameGroup(const Kept& kept, const EC_GROUP* group, VelmarEcGroupMatch match) {
  if (match == VelmarEcGroupMatch::kByName) return kept.nid != 0 && kept.nid == EC_GROUP_get_curve_name(group);
  return kept.group != nullptr && EC_GROUP_cmp(kept.group, group, nullptr) == 0;
}

// The group recorded in a new kept object; false when it cannot be copied.
bool RecordGroup(Kept& kept, const EC_GROUP* group, VelmarEcGroupMatch match) {
  kept.nid = EC_GROUP_get_curve_name(group);
  if (match == VelmarEcGroupMatch::kByName) return kept.nid != 0;
  kept.group = EC_GROUP_dup(group);
  return kept.group != nullptr;
}

// Stores a new kept object in the key's slot (the one it replaces goes).
void Keep(KeyCache* cache, VelmarEcPurpose purpose, std::unique_ptr<Kept> kept) {
  std::unique_ptr<Kept> old;
  {
    std::lock_guard<std::mutex> hold(cache->lock);
    old = std::move(cache->slots[static_cast<int>(purpose)]);
    cache->slots[static_cast<int>(purpose)] = std::move(kept);
  }
}

// A copy of the kept object that holds the key's scalar (a signer or the
// private side of an agreement), made and kept first when the slot holds
// none for the key's current group and scalar.
template <class Object>
int32_t KeptForScalar(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                      VelmarEcMaker<Object> make, Object** out) {
  *out = nullptr;
  const EC_GROUP* group = EC_KEY_get0_group(key);
  KeyCache* cache = CacheOf(key);
  ScalarBytes current;
  const bool keepable = cache != nullptr && group != nullptr && current.Read(key);
  if (keepable) {
    std::lock_guard<std::mutex> hold(cache->lock);
    Kept* kept = cache->slots[static_cast<int>(purpose)].get();
    if (kept != nullptr && HeldBy<Object>(*kept) && kept->scalar.size() == current.length &&
        SameGroup(*kept, group, match) && CRYPTO_memcmp(kept->scalar.data(), current.bytes, current.length) == 0)
      return HeldBy<Object>(*kept)->Clone(out);
  }
  Object* made = nullptr;
  const int32_t status = make(&made);
  if (status != cryptolib::kOk) {
    if (made != nullptr) made->Release();
    return status;
  }
  ++g_conversions;
  auto kept = std::make_unique<Kept>();
  HeldBy<Object>(*kept).reset(made);
  if (!keepable || !RecordGroup(*kept, group, match)) return made->Clone(out);
  kept->scalar.assign(current.bytes, current.bytes + current.length);
  const int32_t cloned = made->Clone(out);
  Keep(cache, purpose, std::move(kept));
  return cloned;
}

}  // namespace

int32_t velmar_ec_kept_signer(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                              VelmarEcMaker<cryptolib::IDSPrivateKey> make, cryptolib::IDSPrivateKey** out) {
  return KeptForScalar(key, purpose, match, make, out);
}

int32_t velmar_ec_kept_agreement(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                                 VelmarEcMaker<cryptolib::IKASPrivateKey> make, cryptolib::IKASPrivateKey** out) {
  return KeptForScalar(key, purpose, match, make, out);
}

int32_t velmar_ec_kept_verifier(const EC_KEY* key, VelmarEcPurpose purpose, VelmarEcGroupMatch match,
                                VelmarEcMaker<cryptolib::IDSPublicKey> make, cryptolib::IDSPublicKey** out) {
  *out = nullptr;
  const EC_GROUP* group = EC_KEY_get0_group(key);
  const EC_POINT* point = EC_KEY_get0_public_key(key);
  KeyCache* cache = CacheOf(key);
  const bool keepable = cache != nullptr && group != nullptr && point != nullptr;
  if (keepable) {
    std::lock_guard<std::mutex> hold(cache->lock);
    const Kept* kept = cache->slots[static_cast<int>(purpose)].get();
    if (kept != nullptr && kept->verifier && kept->point != nullptr && SameGroup(*kept, group, match) &&
        EC_POINT_cmp(group, kept->point, point, nullptr) == 0)
      return kept->verifier->Clone(out);
  }
  cryptolib::IDSPublicKey* made = nullptr;
  const int32_t status = make(&made);
  if (status != cryptolib::kOk) {
    if (made != nullptr) made->Release();
    return status;
  }
  ++g_conversions;
  auto kept = std::make_unique<Kept>();
  kept->verifier.reset(made);
  if (!keepable || !RecordGroup(*kept, group, match)) return kept->verifier->Clone(out);
  kept->point = EC_POINT_dup(point, group);
  const int32_t cloned = kept->verifier->Clone(out);
  if (kept->point != nullptr) Keep(cache, purpose, std::move(kept));
  return cloned;
}

uint64_t velmar_ec_key_conversions() { return g_conversions.load(); }

}  // namespace velmar
