/*
 * Moves cipher IVs and the GOST 28147 S-box between an OpenSSL cipher context and the ASN.1
 * parameters that go with a ciphertext, and answers the controls that set them. Writers build
 * fixed DER bytes from the CipherState behind the context and hand them to PutSequence. Readers
 * let SequenceOf check the outer frame, check the inner tags themselves, and only then touch the
 * context through SetIvAndRestart. A writer relies on the IV length recorded in CipherState: if it
 * is not the expected one, it refuses or, for DSTU 7624 ECB, writes zeros.
 */
#include "engine/uadstu/dstu_cipher.h"

#include <openssl/asn1.h>

#include <cstring>

#include "core/engine_contract/velmar_engine_contract.h"
#include "cryptolib/sym/isym_cipher.h"
#include "engine/bridges/velmar_cipher_glue.h"
#include "engine/common/engine_errors.h"
#include "engine/common/engine_objects.h"

namespace velmar {
namespace {

constexpr int kGostIv = 8;
constexpr int kGostDer = 78;
constexpr int kStrumokIv = 32;

// The bytes must be the whole encoding, tag and length included, because OpenSSL keeps a
// V_ASN1_SEQUENCE value undecoded.
int PutSequence(ASN1_TYPE* type, const unsigned char* der, int length) {
  ASN1_STRING* sequence = ASN1_STRING_new();
  if (sequence == nullptr || !ASN1_STRING_set(sequence, der, length)) {
    ASN1_STRING_free(sequence);
    return -1;
  }
  // ASN1_TYPE_set takes ownership of the string, so only the failure path above frees it.
  ASN1_TYPE_set(type, V_ASN1_SEQUENCE, sequence);
  return 1;
}

// The DER of a SEQUENCE of exactly `length` bytes, else null.
const unsigned char* SequenceOf(const ASN1_TYPE* type, int length) {
  if (type == nullptr || type->type != V_ASN1_SEQUENCE || type->value.sequence == nullptr) return nullptr;
  if (ASN1_STRING_length(type->value.sequence) != length) return nullptr;
  const unsigned char* der = ASN1_STRING_get0_data(type->value.sequence);
  // One length byte is enough because the contents stay under 128 bytes: 78 - 2 = 76 for GOST, 68
  // - 2 = 66 for a 64-byte IV.
  return der[0] == 0x30 && der[1] == length - 2 ? der : nullptr;
}

// SEQUENCE { OCTET STRING iv } of the context's IV of `length` bytes; with
// none set, zeros when `zerosWithout`, else refused.
int WriteIvSequence(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type, int length, bool zerosWithout = false) {
  const CipherState& s = StateOf(ctx);
  const bool known = s.ivLength == length;
  if (!known && !zerosWithout) {
    DSTU_PUT_ERROR(0, kReasonCipherIvNotSet);
    return -1;
  }
  // Bytes not listed here start as zero, which is what an unknown IV is written as. Length 32
  // gives the header 30 22 04 20 and 36 bytes in all.
  unsigned char der[4 + kMaxCipherIv] = {0x30, static_cast<unsigned char>(length + 2), 0x04,
                                         static_cast<unsigned char>(length)};
  if (known) std::memcpy(der + 4, s.iv, static_cast<size_t>(length));
  return PutSequence(type, der, length + 4);
}

int ReadIvSequence(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type, int length) {
  const unsigned char* der = SequenceOf(type, length + 4);
  if (der == nullptr || der[2] != 0x04 || der[3] != length) return -1;
  return SetIvAndRestart(ctx, der + 4, length) ? 1 : -1;
}

// Keeps a copy for the parameter writer and passes it to the cipher object if there is one. It
// does not restart the cipher; the callers do that afterwards.
void InstallSbox(EVP_CIPHER_CTX* ctx, const unsigned char* sbox) {
  CipherState& s = StateOf(ctx);
  std::memcpy(s.sbox, sbox, sizeof s.sbox);
  s.sboxSet = 1;
  if (s.object != nullptr) s.object->SetParam(0, s.sbox, sizeof s.sbox, 1);
}

}  // namespace

int dstu_gost28147_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
  if (type == EVP_CTRL_PBE_PRF_NID) {
    const int prf = velmar_nid(EngineObject::kHmacWithDstu34311);
    // An identifier of 0 means undefined and must not be reported as a PRF.
    if (ptr == nullptr || prf == 0) return 0;
    *static_cast<int*>(ptr) = prf;
    return 1;
  }
  if (type == velmar_contract::kCtrlSetPackedSbox) {
    if (ptr == nullptr || arg != velmar_contract::kPackedSboxSize) return 0;
    InstallSbox(ctx, static_cast<const unsigned char*>(ptr));
    CipherState& s = StateOf(ctx);
    // Without a recorded 8-byte IV there is nothing to restart from, so 1 then only says that the
    // S-box was stored.
    return s.ivLength == kGostIv ? SetIvAndRestart(ctx, s.iv, kGostIv) : 1;
  }
  return velmar_cipher_ctrl(ctx, type, arg, ptr);
}

int dstu_gost28147_set_asn1_params(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
  const CipherState& s = StateOf(ctx);
  if (s.ivLength != kGostIv) {
    DSTU_PUT_ERROR(0, kReasonCipherIvNotSet);
    return -1;
  }
  // 0x4C is 76 = (2 + 8) + (2 + 64). The IV fills offsets 4 to 11, the second header 12 and 13,
  // the S-box 14 to 77.
  unsigned char der[kGostDer] = {0x30, 0x4C, 0x04, 0x08};
  std::memcpy(der + 4, s.iv, kGostIv);
  der[12] = 0x04;
  der[13] = 0x40;
  std::memcpy(der + 14, s.sboxSet ? s.sbox : velmar_contract::kDefaultPackedSbox, 64);
  return PutSequence(type, der, kGostDer);
}

int dstu_gost28147_get_asn1_params(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
  const unsigned char* der = SequenceOf(type, kGostDer);
  if (der == nullptr || der[2] != 0x04 || der[3] != kGostIv || der[12] != 0x04 || der[13] != 0x40) return -1;
  // All tags and lengths are checked by now, so a malformed sequence changes nothing. The S-box
  // goes in first so that the restart runs with it.
  InstallSbox(ctx, der + 14);
  return SetIvAndRestart(ctx, der + 4, kGostIv) ? 1 : -1;
}

int dstu_refuse_asn1_params(EVP_CIPHER_CTX*, ASN1_TYPE*) {
  DSTU_PUT_ERROR(0, kReasonCipherNotPbe);
  return -1;
}

template <int IvLength>
int dstu_full_iv_ctrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
  if (type != velmar_contract::kCtrlSetFullIv) return velmar_cipher_ctrl(ctx, type, arg, ptr);
  if (ptr == nullptr || arg != IvLength) return 0;
  return SetIvAndRestart(ctx, static_cast<const unsigned char*>(ptr), IvLength);
}

template <int B>
int dstu7624_set_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
  return WriteIvSequence(ctx, type, B);
}

template <int B>
int dstu7624_get_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
  return ReadIvSequence(ctx, type, B);
}

template <int B>
int dstu7624_set_asn1_ecb(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) {
  return WriteIvSequence(ctx, type, B, true);
}

int dstu8845_set_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) { return WriteIvSequence(ctx, type, kStrumokIv); }
int dstu8845_get_asn1_iv(EVP_CIPHER_CTX* ctx, ASN1_TYPE* type) { return ReadIvSequence(ctx, type, kStrumokIv); }

// The templates are defined in this source file, so other sources can link only the sizes
// instantiated here; a new size needs its own line.
template int dstu_full_iv_ctrl<32>(EVP_CIPHER_CTX*, int, int, void*);
template int dstu_full_iv_ctrl<64>(EVP_CIPHER_CTX*, int, int, void*);
template int dstu7624_set_asn1_iv<16>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_set_asn1_iv<32>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_set_asn1_iv<64>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_set_asn1_ecb<16>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_set_asn1_ecb<32>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_set_asn1_ecb<64>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_get_asn1_iv<16>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_get_asn1_iv<32>(EVP_CIPHER_CTX*, ASN1_TYPE*);
template int dstu7624_get_asn1_iv<64>(EVP_CIPHER_CTX*, ASN1_TYPE*);

}  // namespace velmar
