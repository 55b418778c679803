// Which keys are legacy keys and which are provider keys:
//  - keys generated here (RSA_generate_key, EC_KEY_generate_key, the DSTU 4145
//    key method of the engine) are legacy keys: the engine's RSA, EC and DSTU
//    methods apply to them, as they did before the providers existed;
//  - keys read from PKCS#8 are whatever the crypto library makes of them:
//    provider keys for RSA and EC, engine (legacy) keys for DSTU 4145, which
//    no provider knows. Both sign and verify through EVP_DigestSign*/
//    EVP_PKEY_sign*, so the core library does not tell them apart.
#include "core/keys/private_evp_key.h"

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/objects.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <atomic>

#include "core/keys/dstu_asn1.h"
#include "core/keys/gen_params.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/velmar_engine/ossl_binding.h"

namespace {

std::atomic<int> g_mdMapMode{kMDMapOwnNid};

}  // namespace

TCDSTU4145DigestMapMode getMDMapMode() { return static_cast<TCDSTU4145DigestMapMode>(g_mdMapMode.load()); }
void setMDMapMode(TCDSTU4145DigestMapMode mode) { g_mdMapMode = mode; }

int kDstuNidForKey(const EVP_PKEY* key) {
  const int s = key == nullptr ? 0 : EVP_PKEY_size(key) / 2;
  if (s <= 33) return vyNid(VyObj::Dstu4145leK256);
  if (s < 53) return vyNid(VyObj::Dstu4145leK384);
  return vyNid(VyObj::Dstu4145leK512);
}

const EVP_MD* dstu7564MdForKey(const EVP_PKEY* key) {
  const int k = kDstuNidForKey(key);
  if (vyIs(k, VyObj::Dstu4145leK256)) return dstu7564_256_md();
  if (vyIs(k, VyObj::Dstu4145leK384)) return dstu7564_384_md();
  return dstu7564_512_md();
}

EC_KEY* eckey_fromAlgor(const X509_ALGOR* alg) {
  int ptype = V_ASN1_UNDEF;
  const void* pval = nullptr;
  if (alg != nullptr) X509_ALGOR_get0(nullptr, &ptype, &pval, alg);
  if (ptype == V_ASN1_SEQUENCE && pval != nullptr) {
    const auto* s = static_cast<const ASN1_STRING*>(pval);
    const unsigned char* p = ASN1_STRING_get0_data(s);
    EC_KEY* ec = d2i_ECParameters(nullptr, &p, ASN1_STRING_length(s));
    if (ec != nullptr) return ec;
  } else if (ptype == V_ASN1_OBJECT && pval != nullptr) {
    EC_KEY* ec = EC_KEY_new();
    if (ec == nullptr) {
      ERR_raise(ERR_LIB_EC, ERR_R_MALLOC_FAILURE);
      return nullptr;
    }
    EC_GROUP* group = EC_GROUP_new_by_curve_name(OBJ_obj2nid(static_cast<const ASN1_OBJECT*>(pval)));
    if (group != nullptr) {
      EC_GROUP_set_asn1_flag(group, OPENSSL_EC_NAMED_CURVE);
      const int ok = EC_KEY_set_group(ec, group);
      EC_GROUP_free(group);
      if (ok == 1) return ec;
    }
    EC_KEY_free(ec);
  }
  ERR_raise(ERR_LIB_EC, EC_R_DECODE_ERROR);
  return nullptr;
}

TCPrivateEVPKey::TCPrivateEVPKey(int type) { create(type); }

TCPrivateEVPKey::TCPrivateEVPKey(EVP_PKEY* key, bool addRef) {
  if (key != nullptr && addRef) EVP_PKEY_up_ref(key);
  key_ = key;
}

TCPrivateEVPKey::TCPrivateEVPKey(const TCPrivateEVPKey& other) : TCDynBuff() {
  clear();
  copy(other);
}

TCPrivateEVPKey::~TCPrivateEVPKey() { free(); }

bool TCPrivateEVPKey::create(int type) {
  clear();
  if (type == 0) return true;
  key_ = EVP_PKEY_new();
  if (key_ == nullptr) return false;
  if (EVP_PKEY_set_type(key_, type) != 1) {
    EVP_PKEY_free(key_);
    key_ = nullptr;
    return false;
  }
  return true;
}

bool TCPrivateEVPKey::set(EVP_PKEY* key, bool paramsOnly) {
  if (!paramsOnly) {
    free();
    key_ = key;
    return true;
  }
  TCPrivateEVPKey source(key, true);
  EVP_PKEY* params = source.get(true);
  free();
  key_ = params;
  return params != nullptr;
}

EVP_PKEY* TCPrivateEVPKey::get(bool paramsOnly) const {
  if (!paramsOnly || key_ == nullptr) return key_;
  EVP_PKEY* out = EVP_PKEY_new();
  if (out == nullptr) return nullptr;
  // Same type and method as the original: the engine's key method for
  // national keys, the built-in one for the others.
  if (EVP_PKEY_set_type(out, EVP_PKEY_id(key_)) != 1 || EVP_PKEY_copy_parameters(out, key_) != 1) {
    EVP_PKEY_free(out);
    return nullptr;
  }
  return out;
}

void TCPrivateEVPKey::freeKeys() {
  ASN1_OCTET_STRING_free(pubCache_);
  pubCache_ = nullptr;
  if (privCache_ != nullptr) OPENSSL_cleanse(privCache_->data, static_cast<size_t>(privCache_->length));
  ASN1_OCTET_STRING_free(privCache_);
  privCache_ = nullptr;
}

void TCPrivateEVPKey::free() {
  EVP_PKEY_free(key_);
  key_ = nullptr;
  freeKeys();
}

void TCPrivateEVPKey::clear() {
  TCDynBuff::clear();
  free();
  attached_ = nullptr;
  id_.clear();
  actDate_ = 0;
}

bool TCPrivateEVPKey::copy(const TCSBaseBuff& other) {
  const auto* o = dynamic_cast<const TCPrivateEVPKey*>(&other);
  if (o == nullptr) return false;
  if (o == this) return true;
  clear();
  // The record's bytes first: the base copy clears through the virtual slot.
  const bool copied = TCDynBuff::copy(other);
  free();
  if (o->key_ != nullptr) {
    key_ = o->get(true);
    if (key_ == nullptr) return false;
  }
  attached_ = o->attached_;
  id_ = o->id_;
  actDate_ = o->actDate_;
  signNid_ = o->signNid_;
  return copied;
}

int TCPrivateEVPKey::getType() const { return key_ == nullptr ? 0 : _EVP_PKEY_id(key_); }
int TCPrivateEVPKey::getSaveType() const { return key_ == nullptr ? 0 : EVP_PKEY_id(key_); }

PKCS8_PRIV_KEY_INFO* TCPrivateEVPKey::getPKCS8() const {
  return key_ == nullptr ? nullptr : EVP_PKEY2PKCS8(key_);
}

bool TCPrivateEVPKey::fromPKCS8(const PKCS8_PRIV_KEY_INFO* p8) {
  clear();
  if (p8 == nullptr) return false;
  // A big-endian DSTU key keeps its own type as its save type; getType()
  // reads it as the little-endian type.
  key_ = EVP_PKCS82PKEY(p8);
  return key_ != nullptr;
}

ASN1_OCTET_STRING* TCPrivateEVPKey::privateKey() {
  if (privCache_ != nullptr || key_ == nullptr) return privCache_;
  PKCS8_PRIV_KEY_INFO* p8 = getPKCS8();
  const unsigned char* bytes = nullptr;
  int len = 0;
  if (p8 != nullptr && PKCS8_pkey_get0(nullptr, &bytes, &len, nullptr, p8) == 1) {
    privCache_ = ASN1_OCTET_STRING_new();
    if (privCache_ != nullptr) ASN1_OCTET_STRING_set(privCache_, bytes, len);
  }
  PKCS8_PRIV_KEY_INFO_free(p8);
  return privCache_;
}

X509_PUBKEY* TCPrivateEVPKey::getPubKey() const {
  if (key_ == nullptr) return nullptr;
  X509_PUBKEY* pub = nullptr;
  if (X509_PUBKEY_set(&pub, key_) != 1) return nullptr;
  return pub;
}

ASN1_OCTET_STRING* TCPrivateEVPKey::publicKey() {
  if (pubCache_ != nullptr || key_ == nullptr) return pubCache_;
  X509_PUBKEY* pub = getPubKey();
  if (isDSTU4145Family()) {
    // DSTU 4145 keys carry the point as a DER OCTET STRING in the bit string.
    pubCache_ = getX509PublicKey(pub);
  } else {
    // Other keys carry it bare; an EC point may happen to parse as an OCTET
    // STRING (04 then a length byte), so it is never unwrapped.
    const unsigned char* bytes = nullptr;
    int len = 0;
    if (pub != nullptr && X509_PUBKEY_get0_param(nullptr, &bytes, &len, nullptr, pub) == 1) {
      pubCache_ = ASN1_OCTET_STRING_new();
      if (pubCache_ != nullptr) ASN1_OCTET_STRING_set(pubCache_, bytes, len);
    }
  }
  X509_PUBKEY_free(pub);
  return pubCache_;
}

bool TCPrivateEVPKey::generate(TVyX509GenParams* params) {
  clear();
  if (params == nullptr || !create(params->type(true))) return false;
  signNid_ = params->type(false);
  if (key_ == nullptr || EVP_PKEY_get0_asn1(key_) == nullptr) return false;
  const int type = params->type(true);
  if (type == EVP_PKEY_RSA) {
    // A legacy RSA key: the engine's RSA method, when it has one, applies.
    BIGNUM* e = BN_new();
    RSA* rsa = RSA_new();
    const bool ok = e != nullptr && rsa != nullptr && BN_set_word(e, RSA_F4) == 1 &&
                    RSA_generate_key_ex(rsa, static_cast<int>(params->RSA_bits()), e, nullptr) == 1 &&
                    EVP_PKEY_assign_RSA(key_, rsa) == 1;
    BN_free(e);
    if (!ok) RSA_free(rsa);
    return ok;
  }
  if (type == EVP_PKEY_EC) {
    // A legacy EC key, likewise.
    EC_KEY* ec = nullptr;
    if (params->params() != nullptr) {
      ec = eckey_fromAlgor(params->params());
    } else {
      ec = EC_KEY_new_by_curve_name(params->namedCurve());
      if (ec != nullptr) EC_KEY_set_asn1_flag(ec, OPENSSL_EC_NAMED_CURVE);
    }
    const bool ok = ec != nullptr && EC_KEY_generate_key(ec) == 1 && EVP_PKEY_assign_EC_KEY(key_, ec) == 1;
    if (!ok) EC_KEY_free(ec);
    return ok;
  }
  if (vyIs(type, VyObj::Dstu4145le) || isKDSTU4145_nid(type)) return generateDSTU(params);
  return false;
}

bool TCPrivateEVPKey::generateDSTU(TVyX509GenParams* params) {
  if (params == nullptr || key_ == nullptr) return false;
  EVP_PKEY_CTX* ctx = nullptr;
  bool ready = false;
  const X509_ALGOR* alg = params->params();
  if (alg != nullptr) {
    const unsigned char* data = nullptr;
    const int len = getX509_ALGOR_data(alg, &data, V_ASN1_SEQUENCE);
    // d2i_KeyParams decodes through the key type's ASN.1 parameter decoder.
    const unsigned char* p = data;
    EVP_PKEY* decoded = len > 0 ? d2i_KeyParams(EVP_PKEY_id(key_), nullptr, &p, len) : nullptr;
    if (decoded != nullptr) {
      EVP_PKEY_free(key_);
      key_ = decoded;
      ctx = EVP_PKEY_CTX_new(key_, nullptr);
      const auto* dstu = static_cast<const DSTU_KEY*>(EVP_PKEY_get0(key_));
      if (ctx != nullptr && dstu != nullptr && dstu->ec != nullptr) {
        // Replaces the engine's empty record; read by its key generation and
        // released by its cleanup.
        auto* data = static_cast<velmar_contract::DSTU_PKEY_CTX*>(
            OPENSSL_zalloc(sizeof(velmar_contract::DSTU_PKEY_CTX)));
        if (data != nullptr) {
          data->type = vyNid(VyObj::Dstu4145le);
          data->group = EC_GROUP_dup(EC_KEY_get0_group(dstu->ec));
          OPENSSL_free(EVP_PKEY_CTX_get_data(ctx));
          EVP_PKEY_CTX_set_data(ctx, data);
          ready = data->group != nullptr;
        }
      }
    }
  } else {
    const char* curve = OBJ_nid2sn(params->namedCurve());
    ctx = EVP_PKEY_CTX_new(key_, nullptr);
    ready = ctx != nullptr && curve != nullptr && EVP_PKEY_CTX_ctrl_str(ctx, "curve", curve) == 1;
  }
  bool ok = false;
  if (ready && EVP_PKEY_keygen_init(ctx) == 1) {
    EVP_PKEY* out = nullptr;
    if (EVP_PKEY_keygen(ctx, &out) == 1) {
      EVP_PKEY_free(key_);
      key_ = out;
      ok = true;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

bool TCPrivateEVPKey::initID() {
  if (!id_.empty()) return true;
  const int type = getType();
  if (type == EVP_PKEY_RSA || type == EVP_PKEY_EC) {
    X509_PUBKEY* pub = getPubKey();
    const unsigned char* bytes = nullptr;
    int len = 0;
    if (pub != nullptr && X509_PUBKEY_get0_param(nullptr, &bytes, &len, nullptr, pub) == 1) {
      unsigned char md[SHA_DIGEST_LENGTH];
      SHA1(bytes, static_cast<size_t>(len), md);
      id_.setData(md, sizeof md);
    }
    X509_PUBKEY_free(pub);
  } else if (isDSTU4145_nid(type)) {
    DSTU_KEYS* keys = getEVP_PKEY_DSTU_pubkey(key_);
    if (keys != nullptr && keys->publicKey != nullptr) {
      const unsigned char* bytes = ASN1_STRING_get0_data(keys->publicKey);
      const int len = ASN1_STRING_length(keys->publicKey);
      if (isKDSTU4145_nid(signNid_) || getMDMapMode() == kMDMapAll)
        id_.asD7564Hesh(bytes, len);
      else
        id_.asG34311Hesh(bytes, len);
    }
    DSTU_KEYS_free(keys);
  } else {
    return false;
  }
  return !id_.empty();
}

void TCPrivateEVPKey::setSignPKeyID(int nid) { signNid_ = isKDSTU4145_nid(nid) ? kDstuNidForKey(key_) : nid; }

const EVP_MD* TCPrivateEVPKey::sign_md() {
  if (isDSTU4145wsG34311_nid(getSaveType()) && getMDMapMode() == kMDMapAll) signNid_ = kDstuNidForKey(key_);
  if (signNid_ == 0) return nullptr;
  const char* sn = OBJ_nid2sn(signNid_);
  const EVP_MD* md = sn == nullptr ? nullptr : EVP_get_digestbyname(sn);
  if (md != nullptr) return md;
  // Signature names that are no digest aliases (ecdsa-with-SHA256 and the
  // like) name their digest through the signature table.
  int mdNid = NID_undef;
  if (OBJ_find_sigid_algs(signNid_, &mdNid, nullptr) == 1 && mdNid != NID_undef)
    return EVP_get_digestbynid(mdNid);
  return nullptr;
}

bool TCPrivateEVPKey::isDSTU4145Family() const { return isDSTU4145_nid(getType()); }

int TCPrivateEVPKey::getEVP_PKEY_size() const { return key_ == nullptr ? 0 : EVP_PKEY_size(key_); }

bool TCPrivateEVPKey::missingParams() const {
  if (key_ == nullptr) return true;
  if (!isDSTU4145_nid(getType())) return EVP_PKEY_missing_parameters(key_) != 0;
  const auto* dstu = static_cast<const DSTU_KEY*>(EVP_PKEY_get0(key_));
  return dstu == nullptr || dstu->ec == nullptr || EC_KEY_get0_group(dstu->ec) == nullptr;
}

int TCPrivateEVPKey::doPKEY_CTX_ctrl(EVP_PKEY_CTX* ctx, int type, int p1, void* p2) {
  if (ctx == nullptr) {
    ERR_raise(ERR_LIB_EVP, EVP_R_COMMAND_NOT_SUPPORTED);
    return -2;
  }
  const int r = EVP_PKEY_CTX_ctrl(ctx, -1, -1, type, p1, p2);
  if (r == -2) ERR_raise(ERR_LIB_EVP, EVP_R_COMMAND_NOT_SUPPORTED);
  return r;
}
