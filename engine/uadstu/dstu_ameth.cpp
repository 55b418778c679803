/*
 * Teaches OpenSSL to read, write, compare and print DSTU 4145 keys in PKCS#8, X.509, PKCS#7 and
 * CMS structures. MakeMethod gathers the static callbacks into one method record. Decoding runs
 * through DecodeAlgorithm, which sets the key type and has the parameters decoded into a DSTU_KEY;
 * only then can the private scalar or the public point be read, since both need the curve.
 * Encoding goes the other way through EncodedParams. A DSTU_KEY pairs an EC_KEY with an optional
 * S-box and belongs to its EVP_PKEY once assigned.
 */
#include "engine/uadstu/dstu_ameth.h"

#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstring>

#include "engine/common/engine_errors.h"
#include "engine/common/engine_objects.h"
#include "engine/uadstu/dstu_params.h"

namespace velmar {
namespace {

// Longest private-key and public-key octets taken.
constexpr int kWork = 512;

// The structure must be freed through the same ASN.1 template that allocated it, so that its
// nested fields go with it.
void FreeParams(DSTU_AlgorithmParameters* params) {
  ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(params), ASN1_ITEM_rptr(DSTU_AlgorithmParameters));
}

int dstu_asn1_param_decode(EVP_PKEY* pkey, const unsigned char** der, int length) {
  auto* params = reinterpret_cast<DSTU_AlgorithmParameters*>(
      ASN1_item_d2i(nullptr, der, length, ASN1_ITEM_rptr(DSTU_AlgorithmParameters)));
  if (params == nullptr) {
    DSTU_PUT_ERROR(kFuncAsn1ParamDecode, kReasonInvalidAsn1Parameters);
    return 0;
  }
  // The key's type, not the encoded data, selects the byte order of the parameters, so pkey must
  // have its type before this is called.
  DSTU_KEY* key = dstu_params_to_key(params, dstu_is_little_endian(EVP_PKEY_id(pkey)));
  // The decoded structure is no longer needed whether or not the conversion worked, so one free
  // here serves both outcomes.
  FreeParams(params);
  if (key == nullptr) {
    DSTU_PUT_ERROR(kFuncAsn1ParamDecode, kReasonInvalidAsn1Parameters);
    return 0;
  }
  // On success pkey owns key and frees it through dstu_asn1_pkey_free; on failure it is still ours
  // to free.
  if (EVP_PKEY_assign(pkey, EVP_PKEY_id(pkey), key) != 1) {
    DSTU_KEY_free(key);
    DSTU_PUT_ERROR(kFuncAsn1ParamDecode, ERR_R_EVP_LIB);
    return 0;
  }
  return 1;
}

// Follows the i2d convention: it returns the encoded length, and when *der is null a buffer is
// allocated that the caller must free. Results below 1 mean failure, which is what EncodedParams
// tests for.
int dstu_asn1_param_encode(const EVP_PKEY* pkey, unsigned char** der) {
  const DSTU_KEY* key = dstu_key_of(pkey);
  if (key == nullptr) return 0;
  DSTU_AlgorithmParameters* params = dstu_key_to_params(key, dstu_is_little_endian(EVP_PKEY_id(pkey)));
  if (params == nullptr) {
    DSTU_PUT_ERROR(kFuncAsn1ParamEncode, kReasonAsn1ParameterEncodeFailed);
    return 0;
  }
  const int length =
      ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(params), der, ASN1_ITEM_rptr(DSTU_AlgorithmParameters));
  FreeParams(params);
  return length;
}

// Copies the curve and S-box but no private or public key. A target without a DSTU_KEY first gets
// an empty one of the source's type; an existing one is updated in place.
int dstu_asn1_param_copy(EVP_PKEY* to, const EVP_PKEY* from) {
  const DSTU_KEY* source = dstu_key_of(from);
  const EC_GROUP* group = source != nullptr ? EC_KEY_get0_group(source->ec) : nullptr;
  if (group == nullptr) return 0;
  DSTU_KEY* target = dstu_key_of(to);
  if (target == nullptr) {
    target = DSTU_KEY_new();
    if (target == nullptr || EVP_PKEY_assign(to, EVP_PKEY_id(from), target) != 1) {
      DSTU_KEY_free(target);
      DSTU_PUT_ERROR(kFuncAsn1ParamCopy, ERR_R_EVP_LIB);
      return 0;
    }
  }
  // EC_KEY_set_group stores its own duplicate, so the two keys do not share a group.
  if (EC_KEY_set_group(target->ec, group) != 1) {
    DSTU_PUT_ERROR(kFuncAsn1ParamCopy, ERR_R_EC_LIB);
    return 0;
  }
  // A source without an S-box leaves the target's as it stands. A failed copy leaves the target
  // with a null S-box, not a dangling pointer.
  if (source->sbox != nullptr) {
    OPENSSL_free(target->sbox);
    target->sbox = dstu_sbox_copy(source->sbox);
    if (target->sbox == nullptr) {
      DSTU_PUT_ERROR(kFuncAsn1ParamCopy, ERR_R_MALLOC_FAILURE);
      return 0;
    }
  }
  return 1;
}

// Answers 1 for equal, 0 for different and -2 when either side has no key, as EVP expects of a
// comparison.
int dstu_asn1_param_cmp(const EVP_PKEY* a, const EVP_PKEY* b) {
  const DSTU_KEY* x = dstu_key_of(a);
  const DSTU_KEY* y = dstu_key_of(b);
  if (x == nullptr || y == nullptr) return -2;
  // S-boxes are compared by content. One key with an S-box and one without count as different.
  const bool sameSbox = (x->sbox == nullptr && y->sbox == nullptr) ||
                        (x->sbox != nullptr && y->sbox != nullptr && std::memcmp(x->sbox, y->sbox, kSboxSize) == 0);
  if (!sameSbox) return 0;
  // EC_GROUP_cmp answers 0 for equal groups, so the result is turned round; an error there also
  // comes out as different.
  return EC_GROUP_cmp(EC_KEY_get0_group(x->ec), EC_KEY_get0_group(y->ec), nullptr) == 0 ? 1 : 0;
}

// Prints through OpenSSL's EC printing on a temporary EC key.
int PrintAsEc(BIO* out, const EVP_PKEY* pkey, int indent, ASN1_PCTX* pctx,
              int (*print)(BIO*, const EVP_PKEY*, int, ASN1_PCTX*)) {
  const DSTU_KEY* key = dstu_key_of(pkey);
  EVP_PKEY* ec = key != nullptr ? EVP_PKEY_new() : nullptr;
  // set1 takes a reference of its own, so freeing the temporary key leaves key->ec alive. A null
  // key leaves ec null, which ends the test before key->ec is read.
  if (ec == nullptr || EVP_PKEY_set1_EC_KEY(ec, key->ec) != 1) {
    EVP_PKEY_free(ec);
    return 0;
  }
  const int result = print(out, ec, indent, pctx);
  EVP_PKEY_free(ec);
  return result;
}

int dstu_asn1_param_print(BIO* out, const EVP_PKEY* pkey, int indent, ASN1_PCTX*) {
  const int result = PrintAsEc(out, pkey, indent, nullptr, EVP_PKEY_print_params);
  if (result == 0) DSTU_PUT_ERROR(kFuncAsn1ParamPrint, ERR_R_EVP_LIB);
  return result;
}

int dstu_asn1_priv_print(BIO* out, const EVP_PKEY* pkey, int indent, ASN1_PCTX* pctx) {
  return PrintAsEc(out, pkey, indent, pctx, EVP_PKEY_print_private);
}

int dstu_asn1_pub_print(BIO* out, const EVP_PKEY* pkey, int indent, ASN1_PCTX* pctx) {
  return PrintAsEc(out, pkey, indent, pctx, EVP_PKEY_print_public);
}

// The parameters of an algorithm identifier, when they are a SEQUENCE: the
// key type is set from the identifier and the parameters decoded into pkey.
// 0 without an error entry for parameters of another type.
int DecodeAlgorithm(EVP_PKEY* pkey, const X509_ALGOR* algorithm, int function, int* nid) {
  const ASN1_OBJECT* object = nullptr;
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(&object, &type, &value, algorithm);
  if (type != V_ASN1_SEQUENCE) return 0;
  *nid = OBJ_obj2nid(object);
  // The identifier is handed back through nid because pkey gets the same type for both identifiers
  // just below and could no longer tell the caller which one was read.
  if (!dstu_is_key_type(*nid)) {
    DSTU_PUT_ERROR(function, kReasonNotDstuKey);
    return 0;
  }
  // Keys of both identifiers are dstu4145le keys; the identifier decides
  // only the byte order of the public key octets.
  if (EVP_PKEY_set_type(pkey, velmar_nid(EngineObject::kDstu4145le)) != 1) {
    DSTU_PUT_ERROR(function, ERR_R_EVP_LIB);
    return 0;
  }
  // For a SEQUENCE, the value is a string holding the complete DER encoding, tag and length
  // included, so it can go to the parameter decoder as it is. The decoder advances only the local
  // pointer.
  const auto* sequence = static_cast<const ASN1_STRING*>(value);
  const unsigned char* der = sequence != nullptr ? ASN1_STRING_get0_data(sequence) : nullptr;
  if (der == nullptr || ASN1_STRING_length(sequence) <= 0) {
    DSTU_PUT_ERROR(function, kReasonNotDstuKey);
    return 0;
  }
  return dstu_asn1_param_decode(pkey, &der, ASN1_STRING_length(sequence));
}

// The key's parameters as a SEQUENCE string for an algorithm identifier.
ASN1_STRING* EncodedParams(const EVP_PKEY* pkey, int function) {
  ASN1_STRING* params = ASN1_STRING_type_new(V_ASN1_SEQUENCE);
  if (params == nullptr) {
    DSTU_PUT_ERROR(function, ERR_R_ASN1_LIB);
    return nullptr;
  }
  unsigned char* der = nullptr;
  const int length = dstu_asn1_param_encode(pkey, &der);
  if (length < 1) {
    ASN1_STRING_free(params);
    return nullptr;
  }
  // set0 hands the buffer from i2d to the string, so freeing params later frees der as well.
  ASN1_STRING_set0(params, der, length);
  return params;
}

int dstu_asn1_priv_decode(EVP_PKEY* pkey, const PKCS8_PRIV_KEY_INFO* info) {
  const unsigned char* octets = nullptr;
  int length = 0;
  const X509_ALGOR* algorithm = nullptr;
  if (PKCS8_pkey_get0(nullptr, &octets, &length, &algorithm, info) != 1) {
    DSTU_PUT_ERROR(kFuncAsn1PrivDecode, ERR_R_X509_LIB);
    return 0;
  }
  int nid = 0;
  // The parameters come first because the range check and the public point below need the curve's
  // group and order.
  if (DecodeAlgorithm(pkey, algorithm, kFuncAsn1PrivDecode, &nid) != 1) return 0;
  DSTU_KEY* key = dstu_key_of(pkey);
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key->ec) : nullptr;
  if (group == nullptr || length < 1 || length > kWork) {
    DSTU_PUT_ERROR(kFuncAsn1PrivDecode, kReasonNotDstuKey);
    return 0;
  }
  // Little-endian scalar; it must lie in [1, n).
  BIGNUM* d = BN_secure_new();
  // Octets 05 01 give 0x0105 = 261. The secure allocation keeps the scalar on OpenSSL's secure
  // heap where one is set up.
  if (d == nullptr || BN_lebin2bn(octets, length, d) == nullptr) {
    BN_clear_free(d);
    DSTU_PUT_ERROR(kFuncAsn1PrivDecode, ERR_R_BN_LIB);
    return 0;
  }
  EC_POINT* q = EC_POINT_new(group);
  // PKCS#8 carries only d, so the public key is computed: DSTU 4145 defines it as Q = -(d·P),
  // hence the inversion after the multiplication. Leaving that out would give a valid point that
  // matches none of the key's signatures. The chain checks the range before d is stored in the
  // key.
  const bool ok = !BN_is_zero(d) && BN_cmp(d, EC_GROUP_get0_order(group)) < 0 && q != nullptr &&
                  EC_KEY_set_private_key(key->ec, d) == 1 &&
                  EC_POINT_mul(group, q, EC_KEY_get0_private_key(key->ec), nullptr, nullptr, nullptr) == 1 &&
                  EC_POINT_invert(group, q, nullptr) == 1 && EC_KEY_set_public_key(key->ec, q) == 1;
  EC_POINT_free(q);
  BN_clear_free(d);
  if (!ok) DSTU_PUT_ERROR(kFuncAsn1PrivDecode, ERR_R_EC_LIB);
  return ok ? 1 : 0;
}

int dstu_asn1_priv_encode(PKCS8_PRIV_KEY_INFO* info, const EVP_PKEY* pkey) {
  const int type = EVP_PKEY_id(pkey);
  if (!dstu_is_key_type(type)) {
    DSTU_PUT_ERROR(kFuncAsn1PrivEncode, kReasonNotDstuKey);
    return 0;
  }
  ASN1_STRING* params = EncodedParams(pkey, kFuncAsn1PrivEncode);
  if (params == nullptr) return 0;
  // From here on params is ours until PKCS8_pkey_set0 succeeds, so each failure path has to free
  // it.
  const DSTU_KEY* key = dstu_key_of(pkey);
  const BIGNUM* d = key != nullptr ? EC_KEY_get0_private_key(key->ec) : nullptr;
  if (d == nullptr) {
    ASN1_STRING_free(params);
    DSTU_PUT_ERROR(kFuncAsn1PrivEncode, kReasonNotDstuKey);
    return 0;
  }
  // The scalar is written at its shortest length, so 261 becomes the two octets 05 01. The decoder
  // accepts this because it reads little-endian octets of any length up to kWork.
  const int length = BN_num_bytes(d);
  // Asks for at least one byte, so that a zero-length request is not mistaken for a failed
  // allocation.
  auto* octets = static_cast<unsigned char*>(OPENSSL_secure_malloc(length > 0 ? length : 1));
  if (octets == nullptr || BN_bn2lebinpad(d, octets, length) != length) {
    ASN1_STRING_free(params);
    OPENSSL_secure_free(octets);
    DSTU_PUT_ERROR(kFuncAsn1PrivEncode, octets == nullptr ? ERR_R_MALLOC_FAILURE : ERR_R_BN_LIB);
    return 0;
  }
  // PKCS8_pkey_set0 takes an OPENSSL_malloc buffer: copy, then wipe ours.
  auto* owned = static_cast<unsigned char*>(OPENSSL_memdup(octets, static_cast<size_t>(length)));
  OPENSSL_secure_clear_free(octets, static_cast<size_t>(length));
  // On success info owns both params and owned. On failure both are released here, and the copy of
  // the scalar is wiped first.
  if (owned == nullptr || PKCS8_pkey_set0(info, OBJ_nid2obj(type), 0, V_ASN1_SEQUENCE, params, owned, length) != 1) {
    OPENSSL_clear_free(owned, static_cast<size_t>(length));
    ASN1_STRING_free(params);
    DSTU_PUT_ERROR(kFuncAsn1PrivEncode, ERR_R_ASN1_LIB);
    return 0;
  }
  return 1;
}

int dstu_asn1_pub_decode(EVP_PKEY* pkey, const X509_PUBKEY* pub) {
  const unsigned char* bits = nullptr;
  int bitsLength = 0;
  X509_ALGOR* algorithm = nullptr;
  if (X509_PUBKEY_get0_param(nullptr, &bits, &bitsLength, &algorithm, pub) != 1) {
    DSTU_PUT_ERROR(kFuncAsn1PubDecode, ERR_R_X509_LIB);
    return 0;
  }
  int nid = 0;
  if (DecodeAlgorithm(pkey, algorithm, kFuncAsn1PubDecode, &nid) != 1) return 0;
  DSTU_KEY* key = dstu_key_of(pkey);
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key->ec) : nullptr;
  if (group == nullptr) {
    DSTU_PUT_ERROR(kFuncAsn1PubDecode, kReasonNotDstuKey);
    return 0;
  }
  // The key's bit string does not hold the point directly: it wraps a DER OCTET STRING, whose
  // content is the compressed point.
  ASN1_OCTET_STRING* octets = d2i_ASN1_OCTET_STRING(nullptr, &bits, bitsLength);
  if (octets == nullptr) {
    DSTU_PUT_ERROR(kFuncAsn1PubDecode, ERR_R_ASN1_LIB);
    return 0;
  }
  unsigned char compressed[kWork];
  const int length = ASN1_STRING_length(octets);
  EC_POINT* q = EC_POINT_new(group);
  // The upper bound protects the fixed buffer that the octets are copied into; an empty string is
  // refused as well.
  bool ok = q != nullptr && length >= 1 && length <= kWork;
  if (ok) {
    std::memcpy(compressed, ASN1_STRING_get0_data(octets), static_cast<size_t>(length));
    // Decompression takes big-endian octets. The order is decided by the identifier's nid, because
    // pkey itself is dstu4145le in either case.
    if (dstu_is_little_endian(nid)) dstu_reverse(compressed, static_cast<size_t>(length));
    ok = dstu_point_uncompress(static_cast<size_t>(length), compressed, group, q) == 1;
    if (!ok) DSTU_PUT_ERROR(kFuncAsn1PubDecode, kReasonPointUncompressFailed);
  } else {
    DSTU_PUT_ERROR(kFuncAsn1PubDecode, kReasonPointUncompressFailed);
  }
  ASN1_OCTET_STRING_free(octets);
  // EC_KEY_set_public_key keeps a copy, so q is freed on success and failure alike.
  ok = ok && EC_KEY_set_public_key(key->ec, q) == 1;
  EC_POINT_free(q);
  return ok ? 1 : 0;
}

int dstu_asn1_pub_encode(X509_PUBKEY* pub, const EVP_PKEY* pkey) {
  const int type = EVP_PKEY_id(pkey);
  if (!dstu_is_key_type(type)) {
    DSTU_PUT_ERROR(kFuncAsn1PubEncode, kReasonNotDstuKey);
    return 0;
  }
  ASN1_STRING* params = EncodedParams(pkey, kFuncAsn1PubEncode);
  if (params == nullptr) return 0;
  const DSTU_KEY* key = dstu_key_of(pkey);
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key->ec) : nullptr;
  const EC_POINT* q = key != nullptr ? EC_KEY_get0_public_key(key->ec) : nullptr;
  unsigned char compressed[kWork];
  // One field element rounded up to whole bytes: a curve of degree 257 takes (257 + 7) / 8 = 33
  // bytes, one of degree 163 takes 21.
  const size_t size = group != nullptr ? (static_cast<size_t>(EC_GROUP_get_degree(group)) + 7) / 8 : 0;
  // Collects the first failure as an error code, with 0 meaning none so far. Later steps run only
  // while it is 0, and a single block at the end frees everything and reports it.
  int reason = 0;
  if (group == nullptr || q == nullptr || size > sizeof compressed)
    reason = key == nullptr || q == nullptr ? kReasonNotDstuKey : ERR_R_EC_LIB;
  else if (dstu_point_compress(group, q, compressed, size) != 1)
    reason = kReasonPointCompressFailed;
  unsigned char* der = nullptr;
  int derLength = 0;
  if (reason == 0) {
    // The mirror of dstu_asn1_pub_decode: the point is compressed big-endian and reversed for the
    // little-endian type before it is wrapped in an OCTET STRING.
    if (dstu_is_little_endian(type)) dstu_reverse(compressed, size);
    ASN1_OCTET_STRING* octets = ASN1_OCTET_STRING_new();
    if (octets == nullptr || ASN1_OCTET_STRING_set(octets, compressed, static_cast<int>(size)) != 1 ||
        (derLength = i2d_ASN1_OCTET_STRING(octets, &der)) <= 0)
      reason = ERR_R_ASN1_LIB;
    ASN1_OCTET_STRING_free(octets);
  }
  // On success pub takes over params and der, so only the failure block below may free them.
  if (reason == 0 && X509_PUBKEY_set0_param(pub, OBJ_nid2obj(type), V_ASN1_SEQUENCE, params, der, derLength) != 1)
    reason = ERR_R_X509_LIB;
  if (reason != 0) {
    OPENSSL_free(der);
    ASN1_STRING_free(params);
    DSTU_PUT_ERROR(kFuncAsn1PubEncode, reason);
    return 0;
  }
  return 1;
}

// Answers 1 for the same point, 0 for different or absent points and -2 without a key. The points
// are compared on the group of a; the parameters themselves are left to dstu_asn1_param_cmp.
int dstu_asn1_pub_cmp(const EVP_PKEY* a, const EVP_PKEY* b) {
  const DSTU_KEY* x = dstu_key_of(a);
  const DSTU_KEY* y = dstu_key_of(b);
  if (x == nullptr || y == nullptr) return -2;
  const EC_GROUP* group = EC_KEY_get0_group(x->ec);
  const EC_POINT* p = EC_KEY_get0_public_key(x->ec);
  const EC_POINT* q = EC_KEY_get0_public_key(y->ec);
  return group != nullptr && p != nullptr && q != nullptr && EC_POINT_cmp(group, p, q, nullptr) == 0 ? 1 : 0;
}

// Signature size in the OCTET STRING form: 2L content bytes.
int dstu_asn1_pkey_size(const EVP_PKEY* pkey) {
  const DSTU_KEY* key = dstu_key_of(pkey);
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key->ec) : nullptr;
  if (group == nullptr) return 0;
  // L is the order's length in bytes. An order of 163 bits gives L = 21, so 42 content bytes and,
  // with tag and length, 44 in all. Callers size signature buffers by this.
  return ASN1_object_size(0, 2 * ((EC_GROUP_order_bits(group) + 7) / 8), V_ASN1_OCTET_STRING);
}

// The strength shown for the key is the field degree, not the bit length of the order that
// dstu_asn1_pkey_size uses.
int dstu_asn1_pkey_bits(const EVP_PKEY* pkey) {
  const DSTU_KEY* key = dstu_key_of(pkey);
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key->ec) : nullptr;
  return group != nullptr ? EC_GROUP_get_degree(group) : 0;
}

// Releases what EVP_PKEY_assign handed over; OpenSSL calls it when the last reference to the key
// goes.
void dstu_asn1_pkey_free(EVP_PKEY* pkey) { DSTU_KEY_free(static_cast<DSTU_KEY*>(EVP_PKEY_get0(pkey))); }

// The signer info keeps the digest algorithm OpenSSL chose; the signature
// algorithm becomes the key type with a NULL parameter.
int SetSignatureAlgorithm(const EVP_PKEY* pkey, X509_ALGOR* signature) {
  // Returns 1 or -1, which the control callback passes straight on to OpenSSL as its own answer.
  const int base = EVP_PKEY_get_base_id(pkey);
  if (base == 0 || signature == nullptr) return -1;
  return X509_ALGOR_set0(signature, OBJ_nid2obj(base), V_ASN1_NULL, nullptr) == 1 ? 1 : -1;
}

int dstu_asn1_pkey_ctrl(EVP_PKEY* pkey, int operation, long argument, void* pointer) {
  switch (operation) {
    case ASN1_PKEY_CTRL_PKCS7_SIGN: {
      // Argument 0 announces signing, when the algorithm fields have to be filled in. Other values
      // are accepted with nothing to do.
      if (argument != 0) return 1;
      X509_ALGOR* signature = nullptr;
      PKCS7_SIGNER_INFO_get0_algs(static_cast<PKCS7_SIGNER_INFO*>(pointer), nullptr, nullptr, &signature);
      return SetSignatureAlgorithm(pkey, signature);
    }
    case ASN1_PKEY_CTRL_CMS_SIGN: {
      if (argument != 0) return 1;
      X509_ALGOR* signature = nullptr;
      CMS_SignerInfo_get0_algs(static_cast<CMS_SignerInfo*>(pointer), nullptr, nullptr, nullptr, &signature);
      return SetSignatureAlgorithm(pkey, signature);
    }
    case ASN1_PKEY_CTRL_DEFAULT_MD_NID:
      *static_cast<int*>(pointer) = velmar_nid(EngineObject::kDstu34311);
      // The answer 2 tells OpenSSL that this digest is mandatory for the key type, where 1 would
      // make it only a suggestion.
      return 2;
    default:
      return 0;
  }
}

// A method record of dstu4145le found under name.
EVP_PKEY_ASN1_METHOD* MakeMethod(const char* name) {
  const int nid = velmar_nid(EngineObject::kDstu4145le);
  // A zero nid means the algorithm object is not registered, and no method is made for it.
  EVP_PKEY_ASN1_METHOD* method = nid != 0 ? EVP_PKEY_asn1_new(nid, 0, name, OBJ_nid2ln(nid)) : nullptr;
  if (method == nullptr) {
    DSTU_PUT_ERROR(kFuncBindDstu, kReasonAmethInitFailed);
    return nullptr;
  }
  // The null slot is the callback for missing parameters; without one, OpenSSL treats the key's
  // parameters as present.
  EVP_PKEY_asn1_set_param(method, dstu_asn1_param_decode, dstu_asn1_param_encode, nullptr, dstu_asn1_param_copy,
                          dstu_asn1_param_cmp, dstu_asn1_param_print);
  EVP_PKEY_asn1_set_private(method, dstu_asn1_priv_decode, dstu_asn1_priv_encode, dstu_asn1_priv_print);
  EVP_PKEY_asn1_set_public(method, dstu_asn1_pub_decode, dstu_asn1_pub_encode, dstu_asn1_pub_cmp,
                           dstu_asn1_pub_print, dstu_asn1_pkey_size, dstu_asn1_pkey_bits);
  EVP_PKEY_asn1_set_free(method, dstu_asn1_pkey_free);
  EVP_PKEY_asn1_set_ctrl(method, dstu_asn1_pkey_ctrl);
  return method;
}

}  // namespace

// The flag changes only the name the method is looked up by. Both records carry the dstu4145le
// type, in step with DecodeAlgorithm, which gives keys of either identifier that type.
EVP_PKEY_ASN1_METHOD* dstu_asn1_meth_new(bool bigEndianName) {
  return MakeMethod(OBJ_nid2sn(velmar_nid(bigEndianName ? EngineObject::kDstu4145be : EngineObject::kDstu4145le)));
}

}  // namespace velmar
