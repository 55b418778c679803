/*
 * Produces 32-byte symmetric keys and runs the block cipher under them. Random seeds, texts and
 * passwords all meet in fromData, which digests them, while the byte and ASN.1 constructors store
 * their input as it is. Other records reach gostSSEncode through TCSBaseBuff::encode and decode,
 * so the key handed to those must already hold at least 32 bytes.
 */
#include "core/records/base_key.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>

#include "core/common/core_settings.h"
#include "core/common/hashed_text.h"
#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "core/records/sblock.h"
#include "core/velmar_engine/gost_cipher.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

constexpr int kKeyBytes = 32;
constexpr int kStartCapacity = 256;

}  // namespace

TCSBaseKey::TCSBaseKey() : TCDynBuff(kStartCapacity) {}

TCSBaseKey::TCSBaseKey(const void* p, int n) : TCDynBuff(kStartCapacity) {
  if (p != nullptr) setData(p, n);
}

TCSBaseKey::TCSBaseKey(const ASN1_STRING* s) : TCDynBuff(kStartCapacity) { set_oct_str(s); }

TCSBaseKey::TCSBaseKey(const unsigned char* p, int n) : TCDynBuff(kStartCapacity) { setData(p, n); }

TCSBaseKey::TCSBaseKey(const char* text) : TCDynBuff(kStartCapacity) {
  if (text != nullptr) fromData(text, static_cast<int>(std::strlen(text)));
}

TCSBaseKey::TCSBaseKey(const TCSBaseKey& other) : TCDynBuff(kStartCapacity) { copy(other); }

TCSBaseKey::~TCSBaseKey() = default;

unsigned TCSBaseKey::generate(bool force) {
  if (!empty() && !force) return 0;
  unsigned char seed[1024];
  unsigned rc = VyX_GenRandom(seed, sizeof seed);
  // Without the national digest no key can be made from the seed.
  if (rc == 0 && !fromData(seed, sizeof seed)) rc = vyrc::kCryptoInitFailed;
  // Reached on success and on failure alike, so the seed does not stay on the stack.
  OPENSSL_cleanse(seed, sizeof seed);
  return rc;
}

// The old key is dropped before the digest is made, so a failure leaves the record empty. The
// input must not lie in this record's own buffer, which is zeroed first.
bool TCSBaseKey::fromData(const void* p, int n) {
  setSize(0);
  if (allocate(kKeyBytes) < kKeyBytes) return false;
  std::memset(buffPtr(), 0, kKeyBytes);
  const EVP_MD* md = dstu34311_md();
  unsigned len = 0;
  if (md == nullptr || n < 0 || EVP_MD_size(md) != kKeyBytes ||
      EVP_Digest(p, static_cast<size_t>(n), buffPtr(), &len, md, nullptr) != 1)
    return false;
  setSize(static_cast<int>(len));
  return !empty();
}

bool TCSBaseKey::fromPassw(const char* password) {
  // Held in a local so that the pointer from c_str() stays valid while the password is hashed.
  const TCSecret fallback = password == nullptr ? VyX_FallbackPassword() : TCSecret();
  const TCSecret bytes = hashedTextBytes(password != nullptr ? password : fallback.c_str());
  return fromData(bytes.bytes(), bytes.length());
}

unsigned TCSBaseKey::gostSSEncode(bool encrypt, void* data, unsigned length, TCSBlock* sbox) {
  const unsigned failure = encrypt ? vyrc::kEncryptFailed : vyrc::kDecryptFailed;
  // ECB works on whole 8-byte blocks: a length of 20 is refused, 24 is taken as three blocks.
  if (getSize() < kKeyBytes || length % 8 != 0 || length > static_cast<unsigned>(kMaxRecordBytes)) return failure;
  if (sbox == nullptr) sbox = getDefSblockPtr();
  const unsigned char* packed = (sbox != nullptr && sbox->getSize() >= 64) ? sbox->buffPtr() : nullptr;
  TVyXG28147Cipher cipher(static_cast<unsigned>(vyNid(VyObj::Gost28147Ecb)), buffPtr(), encrypt ? 1 : 0, nullptr,
                          packed);
  const unsigned rc = cipher.cipher(data, static_cast<int>(length));
  return rc < vyrc::kErrorBase ? 0 : failure;
}

// The result keeps this key's size. With 32 bytes here and 8 in the other, bytes 0-7 are XORed and
// 8-31 stay as they were.
TCSBaseKey TCSBaseKey::operator^(const TCSBaseKey& other) const {
  TCSBaseKey out(*this);
  const int n = std::min(getSize(), other.getSize());
  for (int i = 0; i < n; ++i) out.buffPtr()[i] ^= other.buffPtr()[i];
  return out;
}

TCSBaseKey getDefKey() {
  const TCSecret current = dmmKey();
  return TCSBaseKey(current.bytes(), static_cast<int>(current.size()));
}
