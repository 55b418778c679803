/*
 * Keeps a stored key together with its identifier, type and word, and offers the same key as a
 * plain structure. Both forms take a missing identifier from the MAC of the key bytes.
 */
#include "core/records/private_key_record.h"

#include <openssl/crypto.h>

#include <cstring>

TCPrivateKey::TCPrivateKey() = default;

TCPrivateKey::TCPrivateKey(const TCPrivateKey& other) : TCSBaseKey() { copy(other); }

TCPrivateKey::~TCPrivateKey() = default;

void TCPrivateKey::clear() {
  type_ = 0;
  word_ = 0;
  TCSBaseKey::clear();
  id_.clear();
  sbox_.clear();
}

bool TCPrivateKey::copy(const TCSBaseBuff& other) {
  if (&other == this) return true;
  // The base copy calls the overridden clear(), which resets the identifier, type and word, so
  // these must be taken over afterwards. From a plain key record they stay reset.
  TCDynBuff::copy(other);
  if (const auto* key = dynamic_cast<const TCPrivateKey*>(&other)) {
    id_.copy(key->id_);
    type_ = key->type_;
    word_ = key->word_;
  }
  return true;
}

int TCPrivateKey::compare(const TCSBaseBuff& other) const {
  TCSBaseBuff& peer = const_cast<TCSBaseBuff&>(other);
  const TCIdentifier* otherId = peer.getID();
  if (otherId == nullptr) return id_.getSize();
  return id_.compare(*otherId);
}

unsigned TCPrivateKey::gostGenerate(bool) {
  if (empty()) {
    const unsigned rc = generate(false);
    if (rc != 0) return rc;
  }
  // An identifier set beforehand is kept, even when the key has just been generated.
  if (id_.empty()) id_.asImit(buffPtr(), getSize(), false);
  return 0;
}

void TVyXGostKey::clear() {
  OPENSSL_cleanse(key, sizeof key);
  id = 0;
}

unsigned TVyXGostKey::generate(bool force) {
  if (id != 0 && !force) return 0;
  // Generated aside, so that a generator failure leaves the present key and id in place.
  TCSBaseKey fresh;
  const unsigned rc = fresh.generate(true);
  if (rc != 0) return rc;
  fromBaseKey(fresh);
  return 0;
}

void TVyXGostKey::fromBaseKey(const TCSBaseKey& source) {
  clear();
  if (source.getSize() == 32) {
    std::memcpy(key, source.buffPtr(), 32);
  } else {
    TCSBaseKey digest;
    // A failed digest leaves the structure cleared, with id 0, which generate() takes as having no
    // key.
    if (!digest.fromData(source.buffPtr(), source.getSize())) return;
    std::memcpy(key, digest.buffPtr(), 32);
  }
  TCIdentifier mac;
  if (mac.asImit(key, 32, false)) id = mac.getIn64();
}

void TVyXGostKey::toBaseKey(TCSBaseKey& target) const { target.setData(key, 32); }
