/*
 * Implements OpenSSL's public-key method callbacks for DSTU 4145 keys and gathers them into a
 * method record. Each context owns one data record with a key type, an optional curve group, an
 * optional S-box and the signature form: init creates it, controls fill it and cleanup frees it.
 * Key generation takes the curve and S-box from that record, while signing, verification and
 * derivation take the curve from the context's own key, so a curve control does not touch an
 * existing key. The form matters to signing only, as verification works out the form from its
 * input.
 */
#include "engine/uadstu/dstu_pmeth.h"

#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include <cctype>
#include <cstring>

#include "engine/bridges/dstu_curves.h"
#include "engine/bridges/velmar_dstu4145.h"
#include "engine/common/engine_errors.h"
#include "engine/common/engine_objects.h"
#include "engine/uadstu/dstu_params.h"

namespace velmar {
namespace {

// dstu_pkey_ctrl stores the control's number itself as the form, so a number changed on one side
// only must stop the build.
static_assert(DSTU_PKEY_CTRL_PLAIN_ON == velmar_contract::kDstuFormPlain &&
                  DSTU_PKEY_CTRL_PLAIN_OFF == velmar_contract::kDstuFormOctetString,
              "the form word takes the control's number");

// Working buffer of signatures: twice the longest order (431 bits) fits.
constexpr size_t kWork = 512;
// The table curve of keys generated without a chosen curve (uacurve257).
constexpr int kDefaultCurve = 6;
constexpr size_t kSboxHexDigits = 2 * kSboxSize;

DSTU_PKEY_CTX* DataOf(const EVP_PKEY_CTX* ctx) { return static_cast<DSTU_PKEY_CTX*>(EVP_PKEY_CTX_get_data(ctx)); }

// Also frees a half-filled record: records start zeroed, and the OpenSSL free calls accept null
// members.
void FreeData(DSTU_PKEY_CTX* data) {
  if (data == nullptr) return;
  EC_GROUP_free(data->group);
  OPENSSL_free(data->sbox);
  OPENSSL_free(data);
}

int InitWith(EVP_PKEY_CTX* ctx, int function) {
  auto* data = static_cast<DSTU_PKEY_CTX*>(OPENSSL_zalloc(sizeof(DSTU_PKEY_CTX)));
  if (data == nullptr) {
    DSTU_PUT_ERROR(function, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  // Both init functions set the little-endian type; they differ only in the function code under
  // which an allocation failure is reported.
  data->type = velmar_nid(EngineObject::kDstu4145le);
  EVP_PKEY_CTX_set_data(ctx, data);
  return 1;
}

int dstu_pkey_init_le(EVP_PKEY_CTX* ctx) { return InitWith(ctx, kFuncPkeyInitLe); }
int dstu_pkey_init_be(EVP_PKEY_CTX* ctx) { return InitWith(ctx, kFuncPkeyInitBe); }

void dstu_pkey_cleanup(EVP_PKEY_CTX* ctx) {
  DSTU_PKEY_CTX* data = DataOf(ctx);
  if (data == nullptr) return;
  FreeData(data);
  // Cleared so that a later look at the context finds no data instead of a freed record.
  EVP_PKEY_CTX_set_data(ctx, nullptr);
}

// A duplicate starts in the OCTET STRING form.
int dstu_pkey_copy(EVP_PKEY_CTX* to, const EVP_PKEY_CTX* from) {
  const DSTU_PKEY_CTX* source = DataOf(from);
  // A source without data is no failure; the copy simply gets none either.
  if (source == nullptr) return 1;
  auto* data = static_cast<DSTU_PKEY_CTX*>(OPENSSL_zalloc(sizeof(DSTU_PKEY_CTX)));
  if (data == nullptr) return 0;
  data->type = source->type;
  bool ok = true;
  // Group and S-box are duplicated because each context frees its own in cleanup; a shared pointer
  // would be freed twice.
  if (source->group != nullptr) ok = (data->group = EC_GROUP_dup(source->group)) != nullptr;
  if (ok && source->sbox != nullptr) ok = (data->sbox = dstu_sbox_copy(source->sbox)) != nullptr;
  if (!ok) {
    FreeData(data);
    return 0;
  }
  // Attached only when complete, so a failed copy never leaves the new context pointing at freed
  // data.
  EVP_PKEY_CTX_set_data(to, data);
  return 1;
}

int dstu_pkey_ctrl(EVP_PKEY_CTX* ctx, int type, int argument, void* pointer) {
  DSTU_PKEY_CTX* data = DataOf(ctx);
  if (data == nullptr) {
    DSTU_PUT_ERROR(kFuncPkeyCtrl, kReasonNotDstuKey);
    return 0;
  }
  switch (type) {
    case DSTU_PKEY_CTRL_SET_SBOX: {
      if (argument != kSboxSize || pointer == nullptr) return 0;
      // The new S-box is copied before the old one is freed, so a failed copy leaves the context
      // as it was. The group control below keeps the same order.
      unsigned char* copy = dstu_sbox_copy(static_cast<const unsigned char*>(pointer));
      if (copy == nullptr) return 0;
      OPENSSL_free(data->sbox);
      data->sbox = copy;
      return 1;
    }
    case DSTU_PKEY_CTRL_SET_GROUP: {
      EC_GROUP* group = pointer != nullptr ? EC_GROUP_dup(static_cast<const EC_GROUP*>(pointer)) : nullptr;
      if (group == nullptr) return 0;
      EC_GROUP_free(data->group);
      data->group = group;
      return 1;
    }
    case DSTU_PKEY_CTRL_PLAIN_ON:
    case DSTU_PKEY_CTRL_PLAIN_OFF:
      // The form stays zero until one of these controls runs, and signing treats anything but
      // PLAIN_ON as the OCTET STRING form.
      data->form = type;
      return 1;
    // Accepted with nothing to do here. OpenSSL sends such controls during its own operations and
    // gives up when they are refused: EVP_PKEY_derive_set_peer, for example, needs a positive
    // answer before it keeps the peer key.
    case EVP_PKEY_CTRL_MD:
    case EVP_PKEY_CTRL_PEER_KEY:
    case EVP_PKEY_CTRL_PKCS7_SIGN:
    case EVP_PKEY_CTRL_DIGESTINIT:
    case EVP_PKEY_CTRL_CMS_SIGN:
      return 1;
    default:
      return 0;
  }
}

// Exactly 128 hexadecimal digits at the start of the value, not all zero.
bool ReadSbox(const char* value, unsigned char* sbox) {
  if (value == nullptr) return false;
  size_t digits = 0;
  while (std::isxdigit(static_cast<unsigned char>(value[digits]))) ++digits;
  // Counted before the conversion because BN_hex2bn stops quietly at the first character that is
  // not a digit. With 127 or 129 digits the value is refused.
  if (digits != kSboxHexDigits) return false;
  BIGNUM* number = nullptr;
  // The padded conversion keeps leading zeros: a value that starts with "00" still fills all 64
  // bytes, with a zero byte first.
  const bool ok = BN_hex2bn(&number, value) == static_cast<int>(kSboxHexDigits) && !BN_is_zero(number) &&
                  BN_bn2binpad(number, sbox, kSboxSize) == kSboxSize;
  BN_free(number);
  return ok;
}

int dstu_pkey_ctrl_str(EVP_PKEY_CTX* ctx, const char* name, const char* value) {
  if (name == nullptr) return 0;
  if (std::strcmp(name, "plain_on") == 0) return dstu_pkey_ctrl(ctx, DSTU_PKEY_CTRL_PLAIN_ON, 0, nullptr);
  if (std::strcmp(name, "plain_off") == 0) return dstu_pkey_ctrl(ctx, DSTU_PKEY_CTRL_PLAIN_OFF, 0, nullptr);
  if (std::strcmp(name, "curve") == 0) {
    const int index = value != nullptr ? dstu_curve_index(velmar_nid_by_name(value)) : -1;
    EC_GROUP* group = dstu_curve_group(index);
    if (group == nullptr) return 0;
    const int result = dstu_pkey_ctrl(ctx, DSTU_PKEY_CTRL_SET_GROUP, 0, group);
    // The control keeps a duplicate, so this group is released whether or not it succeeded.
    EC_GROUP_free(group);
    return result;
  }
  if (std::strcmp(name, "sbox") == 0) {
    unsigned char sbox[kSboxSize];
    if (!ReadSbox(value, sbox)) return 0;
    return dstu_pkey_ctrl(ctx, DSTU_PKEY_CTRL_SET_SBOX, kSboxSize, sbox);
  }
  return 0;
}

int dstu_pkey_keygen(EVP_PKEY_CTX* ctx, EVP_PKEY* pkey) {
  DSTU_PKEY_CTX* data = DataOf(ctx);
  if (data == nullptr) {
    DSTU_PUT_ERROR(kFuncPkeyKeygen, kReasonNotDstuKey);
    return 0;
  }
  // The default curve is stored in the context, so later key generations in it use the same group
  // without building it again.
  if (data->group == nullptr && (data->group = dstu_curve_group(kDefaultCurve)) == nullptr) return 0;
  DSTU_KEY* key = DSTU_KEY_new();
  const int type = dstu_is_key_type(data->type) ? data->type : velmar_nid(EngineObject::kDstu4145le);
  bool ok = key != nullptr && EC_KEY_set_group(key->ec, data->group) == 1 && velmar_dstu_4145_keygen(key->ec) == 1;
  if (ok && data->sbox != nullptr) ok = (key->sbox = dstu_sbox_copy(data->sbox)) != nullptr;
  // A successful assign hands the key to pkey, which frees it from then on; after a failure at any
  // step the key is still owned here and must be freed.
  ok = ok && EVP_PKEY_assign(pkey, type, key) == 1;
  if (!ok) DSTU_KEY_free(key);
  return ok ? 1 : 0;
}

// The DSTU key of the context's own key with its group, else null (error
// entry under function).
const DSTU_KEY* OwnKey(EVP_PKEY_CTX* ctx, int function, EVP_PKEY** pkey) {
  *pkey = EVP_PKEY_CTX_get0_pkey(ctx);
  const DSTU_KEY* key = dstu_key_of(*pkey);
  if (key == nullptr || EC_KEY_get0_group(key->ec) == nullptr) {
    DSTU_PUT_ERROR(function, kReasonNotDstuKey);
    return nullptr;
  }
  return key;
}

// Length of a bare signature: r and s, each padded to the order's length in whole bytes. An order
// of 431 bits gives (431 + 7) / 8 = 54 bytes each, 108 in all.
size_t SignatureBytes(const DSTU_KEY* key) {
  return 2 * ((static_cast<size_t>(EC_GROUP_order_bits(EC_KEY_get0_group(key->ec))) + 7) / 8);
}

int dstu_pkey_sign(EVP_PKEY_CTX* ctx, unsigned char* signature, size_t* length, const unsigned char* digest,
                   size_t digestLength) {
  EVP_PKEY* pkey = nullptr;
  const DSTU_KEY* key = OwnKey(ctx, kFuncPkeySign, &pkey);
  if (key == nullptr || length == nullptr) return 0;
  const DSTU_PKEY_CTX* data = DataOf(ctx);
  const bool plain = data != nullptr && data->form == DSTU_PKEY_CTRL_PLAIN_ON;
  const size_t bytes = SignatureBytes(key);
  // The OCTET STRING form needs room for the DER header too, so its size is asked of the key.
  const size_t needed = plain ? bytes : static_cast<size_t>(EVP_PKEY_get_size(pkey));
  if (signature == nullptr || *length < needed) {
    *length = needed;
    return 1;
  }
  unsigned char work[kWork];
  if (bytes > sizeof work || velmar_dstu_4145_sign(key->ec, digest, digestLength, work, sizeof work) != 1) return 0;
  // VerifySignatureBytes makes the same call before checking, so the byte order must change in
  // both places or in neither.
  if (dstu_is_little_endian(EVP_PKEY_get_id(pkey))) dstu_reverse(work, bytes);
  if (plain) {
    std::memcpy(signature, work, bytes);
    *length = bytes;
    return 1;
  }
  ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
  unsigned char* out = signature;
  // The encoding is measured before it is written, so it cannot run past the caller's buffer. For
  // 108 bytes of content it takes 110: tag, one length byte and the content. The write moves out
  // forward and leaves signature in place.
  const int written = octets != nullptr && ASN1_OCTET_STRING_set(octets, work, static_cast<int>(bytes)) == 1 &&
                              i2d_ASN1_OCTET_STRING(octets, nullptr) <= static_cast<int>(*length)
                          ? i2d_ASN1_OCTET_STRING(octets, &out)
                          : -1;
  ASN1_OCTET_STRING_free(octets);
  if (written <= 0) return 0;
  *length = static_cast<size_t>(written);
  return 1;
}

// The content of a DER OCTET STRING that is the whole input, copied to out;
// 0 when the input is not one (or its content does not fit).
size_t OctetStringContent(const unsigned char* signature, size_t length, unsigned char* out) {
  // The 8 extra bytes leave room for the DER header; 512 bytes of content need a header of 4.
  if (length > kWork + 8) return 0;
  // A bare signature usually fails to parse here, which is no error for the caller, so entries
  // made by the attempt are dropped at the mark.
  ERR_set_mark();
  const unsigned char* p = signature;
  ASN1_OCTET_STRING* octets = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(length));
  size_t taken = 0;
  // Bytes left after the OCTET STRING rule this reading out. An empty one yields 0 as well, so the
  // caller goes on to the bare reading.
  if (octets != nullptr && p == signature + length && static_cast<size_t>(ASN1_STRING_length(octets)) <= kWork) {
    taken = static_cast<size_t>(ASN1_STRING_length(octets));
    std::memcpy(out, ASN1_STRING_get0_data(octets), taken);
  }
  ASN1_OCTET_STRING_free(octets);
  ERR_pop_to_mark();
  return taken;
}

// Checks r and s given as one byte string (in the key type's order).
int VerifySignatureBytes(const EVP_PKEY* pkey, const DSTU_KEY* key, const unsigned char* digest, size_t digestLength,
                         unsigned char* bytes, size_t length) {
  // r and s take equal halves, so an empty or odd length cannot be split. The bytes are reversed
  // in place, which means the caller's buffer is spent after this call.
  if (length == 0 || length % 2 != 0) return 0;
  if (dstu_is_little_endian(EVP_PKEY_get_id(pkey))) dstu_reverse(bytes, length);
  return velmar_dstu_4145_do_verify(key->ec, digest, digestLength, bytes, length);
}

// A signature is the content of a DER OCTET STRING that is the whole input,
// else the input as it stands. Signers that write r and s in their shortest
// lengths (Bouncy Castle among them) can make an OCTET STRING of 2L bytes in
// all, the length of a bare signature, and a bare signature may begin like an
// OCTET STRING: for an input of 2L bytes both readings are checked.
int dstu_pkey_verify(EVP_PKEY_CTX* ctx, const unsigned char* signature, size_t length, const unsigned char* digest,
                     size_t digestLength) {
  EVP_PKEY* pkey = nullptr;
  const DSTU_KEY* key = OwnKey(ctx, kFuncPkeyVerify, &pkey);
  if (key == nullptr || signature == nullptr) return 0;
  unsigned char work[kWork];
  const size_t content = OctetStringContent(signature, length, work);
  if (content > 0 && VerifySignatureBytes(pkey, key, digest, digestLength, work, content) == 1) return 1;
  // With L = 54, a 110-byte input holding 108 bytes of content gets one reading, while a 108-byte
  // input holding 106 is also tried as a bare signature.
  if (content > 0 && length != SignatureBytes(key)) return 0;
  if (length > kWork) return 0;
  // Copied afresh from the input, since the first reading may have filled and reversed work.
  std::memcpy(work, signature, length);
  return VerifySignatureBytes(pkey, key, digest, digestLength, work, length);
}

int dstu_pkey_derive(EVP_PKEY_CTX* ctx, unsigned char* out, size_t* length) {
  EVP_PKEY* pkey = nullptr;
  const DSTU_KEY* key = OwnKey(ctx, kFuncPkeyCtrl, &pkey);
  if (key == nullptr || length == nullptr) return 0;
  // A null out asks for the size only: the field degree in whole bytes, so 257 bits give 33. No
  // peer key is needed for this.
  if (out == nullptr) {
    *length = (static_cast<size_t>(EC_GROUP_get_degree(EC_KEY_get0_group(key->ec))) + 7) / 8;
    return 1;
  }
  const DSTU_KEY* peer = dstu_key_of(EVP_PKEY_CTX_get0_peerkey(ctx));
  const EC_POINT* point = peer != nullptr ? EC_KEY_get0_public_key(peer->ec) : nullptr;
  if (point == nullptr) {
    DSTU_PUT_ERROR(kFuncPkeyCtrl, kReasonNotDstuKey);
    return 0;
  }
  return velmar_dstu4145_compute_key(out, length, point, key->ec);
}

// Fails with an error entry when the object has no nid or the record cannot be allocated. The null
// arguments below mean that those operations have no separate init step.
EVP_PKEY_METHOD* MakeMethod(EngineObject object, int (*init)(EVP_PKEY_CTX*), bool derive) {
  const int nid = velmar_nid(object);
  EVP_PKEY_METHOD* method = nid != 0 ? EVP_PKEY_meth_new(nid, 0) : nullptr;
  if (method == nullptr) {
    DSTU_PUT_ERROR(kFuncBindDstu, kReasonPmethInitFailed);
    return nullptr;
  }
  EVP_PKEY_meth_set_init(method, init);
  EVP_PKEY_meth_set_cleanup(method, dstu_pkey_cleanup);
  EVP_PKEY_meth_set_copy(method, dstu_pkey_copy);
  EVP_PKEY_meth_set_keygen(method, nullptr, dstu_pkey_keygen);
  EVP_PKEY_meth_set_ctrl(method, dstu_pkey_ctrl, dstu_pkey_ctrl_str);
  EVP_PKEY_meth_set_sign(method, nullptr, dstu_pkey_sign);
  EVP_PKEY_meth_set_verify(method, nullptr, dstu_pkey_verify);
  if (derive) EVP_PKEY_meth_set_derive(method, nullptr, dstu_pkey_derive);
  return method;
}

}  // namespace

EVP_PKEY_METHOD* dstu_pkey_meth_new(bool bigEndian) {
  return bigEndian ? MakeMethod(EngineObject::kDstu4145be, dstu_pkey_init_be, false)
                   : MakeMethod(EngineObject::kDstu4145le, dstu_pkey_init_le, true);
}

}  // namespace velmar
