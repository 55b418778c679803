// Private-key operations on the token for a key reference (signature,
// decryption) and the token's DSTU 4145 verification with a public-key object.
#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/token/p11_token.h"
#include "rtl/log.h"

namespace {

// decryptInt returns a length on success, so failure needs a value that no real length takes; 0
// would mean an empty result.
constexpr uint32_t kTokenDecryptFailed = 0xFFFFFFFFu;

}  // namespace

// Makes sure the token is open for this key and then runs encryptInt. The Int methods neither lock
// nor reopen: they work on the session as they find it, so they suit callers that have already
// done both.
uint32_t TCP11Token::encrypt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out,
                             unsigned& outLength) {
  const TCP11ReopenToken guard(this, key);
  // A failed reopening shows in lastResult_, so it is read straight after the guard is built and
  // before any other call can overwrite it.
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  return encryptInt(key, length, data, out, outLength);
}

uint32_t TCP11Token::signHesh(TCP11PriveKey* key, const uint8_t* data, unsigned length, uint8_t* out,
                              unsigned& outLength) {
  const TCP11ReopenToken guard(this, key);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  return signHeshInt(key, data, length, out, outLength);
}

// Signs the given bytes as they are; no hash is computed here. Signing and encrypting share one
// path, and the key's mechanism decides what the module does with the data.
uint32_t TCP11Token::signHeshInt(TCP11PriveKey* key, const uint8_t* data, unsigned length, uint8_t* out,
                                 unsigned& outLength) {
  return encryptInt(key, static_cast<int>(length), data, out, outLength);
}

// Runs C_SignInit and C_Sign with the key's private object. On entry outLength is the room in out,
// on success it becomes the number of bytes produced, and on failure it is unchanged.
uint32_t TCP11Token::encryptInt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out,
                                unsigned& outLength) {
  if (!isValid() || key == nullptr) return p11rc::kSlotInvalid;
  // A handle the module no longer knows is looked up again by the key's CKA_ID.
  for (;;) {
    CK_MECHANISM mechanism{key->mechanism, nullptr, 0};
    pkcs11debug("C_SignInit", "TCP11Token::encrypt", this, static_cast<long long>(session_));
    const CK_RV rv = API()->C_SignInit(session_, &mechanism, key->handle);
    lastResult_ = static_cast<uint32_t>(rv);
    if (rv == CKR_OK) break;
    // Only a stale handle is worth another try; with any other error a new handle would not help.
    if (rv != CKR_OBJECT_HANDLE_INVALID) return pkcs11Error("C_SignInit", rv, this, session_);
    csOutDbgText(DBG_MASK_PKCS11, "'C_SignInit' return CKR_OBJECT_HANDLE_INVALID for key handle %X, restore",
                 static_cast<unsigned>(key->handle));
    if (!restoreKeyHandle(key)) break;
    csOutDbgText(DBG_MASK_PKCS11, "'New key handle: %X", static_cast<unsigned>(key->handle));
  }
  // C_Sign reads this as the buffer size and writes back the real length. With a 128-byte buffer
  // and a 64-byte signature it goes in as 128 and comes out as 64.
  CK_ULONG produced = outLength;
  pkcs11debug("C_Sign", "TCP11Token::encrypt", this, static_cast<long long>(session_));
  // Cryptoki declares input buffers as non-const although it only reads them, hence the cast.
  const CK_RV rv = API()->C_Sign(session_, const_cast<CK_BYTE*>(data), static_cast<CK_ULONG>(length), out, &produced);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) return pkcs11Error("C_Sign", rv, this, session_);
  outLength = static_cast<unsigned>(produced);
  return 0;
}

// On success returns the number of bytes written to out, not a status code. outLength is only the
// room in out and is never updated.
uint32_t TCP11Token::decrypt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out,
                             const unsigned& outLength) {
  if (!lock()) return vyrc::kDeviceLockFailed;
  // Declared before the guard and so destroyed after it: whatever the guard does at its end still
  // happens under the token lock.
  const TCMReleaser releaser(busy());
  const TCP11ReopenToken guard(this, key);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  return decryptInt(key, length, data, out, outLength);
}

// Makes a single attempt with the handle in the key reference and does not look it up again as
// encryptInt does. Every failure returns kTokenDecryptFailed, while the module's own code is
// stored in lastResult_.
uint32_t TCP11Token::decryptInt(TCP11PriveKey* key, int length, const uint8_t* data, uint8_t* out,
                                const unsigned& outLength) {
  if (!isValid() || key == nullptr) return kTokenDecryptFailed;
  CK_MECHANISM mechanism{key->mechanism, nullptr, 0};
  pkcs11debug("C_DecryptInit", "TCP11Token::decrypt", this, static_cast<long long>(session_));
  CK_RV rv = API()->C_DecryptInit(session_, &mechanism, key->handle);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) {
    // Called for its report only; its return value is an error code and could be mistaken for a
    // length.
    pkcs11Error("C_DecryptInit", rv, this, session_);
    return kTokenDecryptFailed;
  }
  CK_ULONG produced = outLength;
  pkcs11debug("C_Decrypt", "TCP11Token::decrypt", this, static_cast<long long>(session_));
  rv = API()->C_Decrypt(session_, const_cast<CK_BYTE*>(data), static_cast<CK_ULONG>(length), out, &produced);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) {
    pkcs11Error("C_Decrypt", rv, this, session_);
    return kTokenDecryptFailed;
  }
  return static_cast<uint32_t>(produced);
}

// Returns 0 only when the module accepts the signature. The lock is taken before the token is
// reopened, and both last until verifyHeshInt has returned.
uint32_t TCP11Token::verifyHesh(CK_OBJECT_HANDLE publicKey, const uint8_t* data, unsigned length,
                                const uint8_t* signature, unsigned signatureLength) {
  if (!lock()) return vyrc::kDeviceLockFailed;
  const TCMReleaser releaser(busy());
  const TCP11ReopenToken guard(this, nullptr);
  if (vyIsError(lastResult_)) return vyrc::kDeviceOpenFailed;
  return verifyHeshInt(publicKey, data, length, signature, signatureLength);
}

// The mechanism is fixed, so publicKey must be a DSTU 4145 key object. The key comes as a bare
// handle without an id to search by, so a stale handle ends as an error of C_VerifyInit.
uint32_t TCP11Token::verifyHeshInt(CK_OBJECT_HANDLE publicKey, const uint8_t* data, unsigned length,
                                   const uint8_t* signature, unsigned signatureLength) {
  if (!isValid()) return p11rc::kSlotInvalid;
  CK_MECHANISM mechanism{CKM_UA_DSTU4145, nullptr, 0};
  pkcs11debug("C_VerifyInit", "TCP11Token::verifyHesh", this, static_cast<long long>(session_));
  CK_RV rv = API()->C_VerifyInit(session_, &mechanism, publicKey);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) return pkcs11Error("C_VerifyInit", rv, this, session_);
  pkcs11debug("C_Verify", "TCP11Token::verifyHesh", this, static_cast<long long>(session_));
  rv = API()->C_Verify(session_, const_cast<CK_BYTE*>(data), length, const_cast<CK_BYTE*>(signature),
                       signatureLength);
  lastResult_ = static_cast<uint32_t>(rv);
  // A signature that does not match is a module error like any other and takes the pkcs11Error
  // path.
  return rv == CKR_OK ? 0 : pkcs11Error("C_Verify", rv, this, session_);
}
