/*
 * Converts DSTU 4145 and GOST 28147 key material between OpenSSL's ASN.1 structures and the
 * program's own records. For public keys, an algorithm identifier or an EVP_PKEY is unpacked into
 * a DSTU_KEYS, and dstu_alg_encode packs the nid and parameters back. For private keys, the last
 * two functions copy key bytes and the sbox between TCPrivateKey and GOST28147_KEY. Structures
 * returned by the conversions belong to the caller.
 */
#include "core/keys/dstu_asn1.h"

#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>

#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "core/records/private_key_record.h"
#include "core/velmar_engine/nid_predicates.h"

// Both fields are mandatory, so DSTU_Gost28147Parameters_new allocates them and privateKey2GostKey
// can fill sbox at once. The optional params of GOST28147_KEY start out null and must be created
// first.
ASN1_SEQUENCE(DSTU_Gost28147Parameters) = {
    ASN1_SIMPLE(DSTU_Gost28147Parameters, iv, ASN1_OCTET_STRING),
    ASN1_SIMPLE(DSTU_Gost28147Parameters, sbox, ASN1_OCTET_STRING),
} ASN1_SEQUENCE_END(DSTU_Gost28147Parameters)
IMPLEMENT_ASN1_FUNCTIONS(DSTU_Gost28147Parameters)

ASN1_SEQUENCE(GOST28147_KEY) = {
    ASN1_SIMPLE(GOST28147_KEY, key, ASN1_OCTET_STRING),
    ASN1_EXP_OPT(GOST28147_KEY, params, DSTU_Gost28147Parameters, 0),
    ASN1_EXP_SEQUENCE_OF_OPT(GOST28147_KEY, attributes, X509_ATTRIBUTE, 1),
} ASN1_SEQUENCE_END(GOST28147_KEY)
IMPLEMENT_ASN1_FUNCTIONS(GOST28147_KEY)

void DSTU_KEY_set(DSTU_KEY* key, EC_KEY* ec, void* buffer) {
  // The key takes ownership of what it is given and frees what it held; a null argument leaves
  // that part as it was. buffer must come from OpenSSL's allocator, as OPENSSL_free releases it
  // later.
  if (key == nullptr) return;
  if (ec != nullptr) {
    EC_KEY_free(key->ec);
    key->ec = ec;
  }
  if (buffer != nullptr) {
    OPENSSL_free(key->sbox);
    key->sbox = static_cast<unsigned char*>(buffer);
  }
}

// Zeroed memory leaves the pointers null, so DSTU_KEYS_free also works on a partly filled
// structure.
DSTU_KEYS* DSTU_KEYS_new() { return static_cast<DSTU_KEYS*>(OPENSSL_zalloc(sizeof(DSTU_KEYS))); }

void DSTU_KEYS_free(DSTU_KEYS* keys) {
  if (keys == nullptr) return;
  DSTU_AlgorithmParameters_free(keys->params);
  ASN1_OCTET_STRING_free(keys->publicKey);
  ASN1_OCTET_STRING_free(keys->extra);
  OPENSSL_free(keys);
}

namespace {

// The parameter of the identifier decoded as DSTU_AlgorithmParameters when it
// is a SEQUENCE; `malformed` tells a SEQUENCE that did not decode.
DSTU_AlgorithmParameters* decodeParams(const X509_ALGOR* alg, bool* malformed) {
  *malformed = false;
  const unsigned char* data = nullptr;
  const int len = getX509_ALGOR_data(alg, &data, V_ASN1_SEQUENCE);
  // Null with malformed still false means there is no SEQUENCE. dstu_alg_decode accepts that and
  // returns keys with null params.
  if (len <= 0) return nullptr;
  const unsigned char* p = data;
  DSTU_AlgorithmParameters* params = d2i_DSTU_AlgorithmParameters(nullptr, &p, len);
  if (params == nullptr) *malformed = true;
  return params;
}

}  // namespace

DSTU_KEYS* dstu_alg_decode(const X509_ALGOR* alg) {
  if (alg == nullptr) return nullptr;
  const ASN1_OBJECT* obj = nullptr;
  X509_ALGOR_get0(&obj, nullptr, nullptr, alg);
  const int nid = OBJ_obj2nid(obj);
  if (!vyIs(nid, VyObj::Dstu4145le) && !vyIs(nid, VyObj::Dstu4145be) && !vyIs(nid, VyObj::Dstu4145Alt))
    return nullptr;
  bool malformed = false;
  DSTU_AlgorithmParameters* params = decodeParams(alg, &malformed);
  if (malformed) return nullptr;
  DSTU_KEYS* keys = DSTU_KEYS_new();
  if (keys == nullptr) {
    DSTU_AlgorithmParameters_free(params);
    return nullptr;
  }
  keys->nid = nid;
  keys->params = params;
  return keys;
}

X509_ALGOR* dstu_alg_encode(const DSTU_KEYS* keys) {
  if (keys == nullptr) return nullptr;
  X509_ALGOR* alg = X509_ALGOR_new();
  if (alg == nullptr) return nullptr;
  ASN1_STRING* seq = nullptr;
  if (keys->params != nullptr) {
    unsigned char* der = nullptr;
    const int len = i2d_DSTU_AlgorithmParameters(keys->params, &der);
    if (len <= 0) {
      X509_ALGOR_free(alg);
      return nullptr;
    }
    seq = ASN1_STRING_new();
    // ASN1_STRING_set copies the bytes, so der is freed on both paths.
    if (seq == nullptr || ASN1_STRING_set(seq, der, len) != 1) {
      OPENSSL_free(der);
      ASN1_STRING_free(seq);
      X509_ALGOR_free(alg);
      return nullptr;
    }
    OPENSSL_free(der);
  }
  // seq passes to alg only when this succeeds, hence the separate free on failure. V_ASN1_UNDEF
  // leaves the parameter field out of the encoding.
  if (X509_ALGOR_set0(alg, OBJ_nid2obj(keys->nid), seq != nullptr ? V_ASN1_SEQUENCE : V_ASN1_UNDEF, seq) != 1) {
    ASN1_STRING_free(seq);
    X509_ALGOR_free(alg);
    return nullptr;
  }
  return alg;
}

unsigned initDSTU_Params(DSTU_AlgorithmParameters* params, int curveNid, const void* sbox64) {
  if (params == nullptr) return vyrc::kParameterMissing;
  // A null sbox64 keeps the present sbox. Otherwise it must point to kDstuPackedSboxSize bytes,
  // and it is stored before the curve is checked.
  if (sbox64 != nullptr) {
    if (params->sbox == nullptr) params->sbox = ASN1_OCTET_STRING_new();
    if (params->sbox == nullptr ||
        ASN1_OCTET_STRING_set(params->sbox, static_cast<const unsigned char*>(sbox64), kDstuPackedSboxSize) != 1)
      return vyrc::kParameterMissing;
  }
  ASN1_OBJECT* curve = curveNid == NID_undef ? nullptr : OBJ_nid2obj(curveNid);
  // An object without an encoded identifier cannot be written as a named curve.
  if (curve == nullptr || OBJ_length(curve) == 0) return vyrc::kWrongObjectType;
  DSTU_Curve* named = DSTU_Curve_new();
  if (named == nullptr) return vyrc::kParameterMissing;
  named->type = DSTU_CURVE_NAMED;
  named->curve.named_curve = OBJ_dup(curve);
  DSTU_Curve_free(params->curve);
  params->curve = named;
  return 0;
}

DSTU_KEYS* getEVP_PKEY_DSTU_pubkey(const EVP_PKEY* pkey) {
  if (pkey == nullptr || !isDSTU4145_nid(EVP_PKEY_id(pkey))) return nullptr;
  X509_PUBKEY* pub = nullptr;
  // The key is encoded as a SubjectPublicKeyInfo and read back from there; the bit string's
  // content is itself a DER OCTET STRING, which becomes publicKey.
  if (X509_PUBKEY_set(&pub, const_cast<EVP_PKEY*>(pkey)) != 1) return nullptr;
  DSTU_KEYS* keys = DSTU_KEYS_new();
  X509_ALGOR* alg = X509_PUBKEY_getAlg(pub);
  if (keys != nullptr) {
    keys->nid = OBJ_obj2nid(alg == nullptr ? nullptr : [&] {
      const ASN1_OBJECT* o = nullptr;
      X509_ALGOR_get0(&o, nullptr, nullptr, alg);
      return o;
    }());
    const unsigned char* bytes = nullptr;
    int len = 0;
    if (X509_PUBKEY_get0_param(nullptr, &bytes, &len, nullptr, pub) == 1 && bytes != nullptr) {
      const unsigned char* p = bytes;
      keys->publicKey = d2i_ASN1_OCTET_STRING(nullptr, &p, len);
    }
    bool malformed = false;
    keys->params = decodeParams(alg, &malformed);
  }
  X509_PUBKEY_free(pub);
  if (keys != nullptr && keys->params == nullptr) {
    DSTU_KEYS_free(keys);
    keys = nullptr;
  }
  // This empties the thread's whole OpenSSL error queue, including entries from before the call.
  ERR_clear_error();
  return keys;
}

void printEC_KEY(const EVP_PKEY* pkey, FILE* out) {
  if (pkey == nullptr || out == nullptr) return;
  // The cast relies on the caller: the key's type is not checked here, so pkey must hold a
  // DSTU_KEY.
  const auto* dstu = static_cast<const DSTU_KEY*>(EVP_PKEY_get0(pkey));
  if (dstu == nullptr || dstu->ec == nullptr) return;
  EC_KEY_print_fp(out, dstu->ec, 2);
}

GOST28147_KEY* privateKey2GostKey(const TCPrivateKey* record, GOST28147_KEY* key) {
  // Without a record the caller's key comes back unchanged, null included. An empty sblock leaves
  // any existing params alone.
  if (record == nullptr) return key;
  GOST28147_KEY* out = key != nullptr ? key : GOST28147_KEY_new();
  if (out == nullptr) return nullptr;
  auto& sblock = const_cast<TCPrivateKey*>(record)->sblock();
  if (sblock.getSize() > 0) {
    if (out->params == nullptr) out->params = DSTU_Gost28147Parameters_new();
    if (out->params != nullptr)
      ASN1_OCTET_STRING_set(out->params->sbox, sblock.buffPtr(), sblock.getSize());
  }
  ASN1_OCTET_STRING_set(out->key, record->buffPtr(), record->getSize());
  return out;
}

TCPrivateKey* gostKey2privateKey(const GOST28147_KEY* key, TCPrivateKey* record) {
  if (key == nullptr) return record;
  TCPrivateKey* out = record != nullptr ? record : new TCPrivateKey();
  // A missing sbox leaves the record's sblock as it was. The iv and the attributes are not carried
  // over.
  if (key->params != nullptr && key->params->sbox != nullptr)
    out->sblock().setData(ASN1_STRING_get0_data(key->params->sbox), ASN1_STRING_length(key->params->sbox));
  if (key->key != nullptr) out->setData(ASN1_STRING_get0_data(key->key), ASN1_STRING_length(key->key));
  return out;
}
