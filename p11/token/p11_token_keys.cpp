// Key pairs on the token: generated inside it (RSA, EC, DSTU 4145), written
// from a key container, and loaded back as crypto-library keys that hold the
// public key and a reference to the private object, bound to the token ENGINE.
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>

#include "core/keys/gen_params.h"
#include "core/keys/private_evp_key.h"
#include "core/oid/national_objects.h"
#include "core/records/record_base.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/velmar_engine/ossl_binding.h"
#include "p11/cryptoki/p11_error_report.h"
#include "p11/cryptoki/p11_key_ref.h"
#include "p11/cryptoki/p11_lib.h"
#include "p11/cryptoki/p11_nid_map.h"
#include "p11/cryptoki/p11_result_texts.h"
#include "p11/token/p11_token.h"
#include "p11/token/p11_token_engine.h"
#include "rtl/log.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"

namespace {

// loadPrivateKey sets one of these two flags on a key: agreement when the object's CKA_DERIVE is
// true, signature otherwise.
constexpr uint32_t kKeyUsageSignature = 4;
constexpr uint32_t kKeyUsageAgreement = 8;
// Preset for both handles before generation. A handle that still has this value afterwards was not
// written by the module and must not be deleted.
constexpr CK_OBJECT_HANDLE kGeneratedNoHandle = static_cast<CK_OBJECT_HANDLE>(-1);

bool isTokenDstuType(int nid) { return vyIs(nid, VyObj::Dstu4145le) || vyIs(nid, VyObj::Dstu4145be); }

TCP11PriveKey makeTokenKeyReference(CK_OBJECT_HANDLE handle, CK_MECHANISM_TYPE mechanism, const TCP11Token& token,
                            const void* id, size_t idLength) {
  TCP11PriveKey reference;
  reference.handle = handle;
  reference.mechanism = mechanism;
  // The token's number is stored, not its address, so a reference that outlives the token can be
  // recognised as stale through byId.
  reference.tokenId = token.id();
  // An identifier longer than the field is cut to fit. An empty one gives length 0 and skips the
  // copy, so id may then be null.
  reference.idLength = static_cast<uint32_t>(std::min(idLength, sizeof reference.id));
  if (reference.idLength != 0) memcpy(reference.id, id, reference.idLength);
  return reference;
}

// "<prefix><seconds in hex>": both objects of a pair carry the same label.
TCString keyLabel(const char* prefix) {
  // With the prefix "VLMR" and the time 1700000000 the label is "VLMR6553f100". Callers build it
  // once per pair and reuse it, since a second call might fall into the next second and give the
  // objects different labels.
  return TCString::format("%s%llx", prefix, static_cast<unsigned long long>(u_time()));
}

// What both objects of a stored pair carry: a token object, private or
// public, with the pair's label, key type and CKA_ID, so that the pair is
// found and loaded again.
void addStoredKeyIdentity(TCP11Tempalte& t, bool isPrivate, const TCString& label, CK_KEY_TYPE keyType,
                          const TCIdentifier& id) {
  t.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  t.addBoolAttribute(CKA_PRIVATE, isPrivate ? CK_TRUE : CK_FALSE);
  t.addStrAttribute(CKA_LABEL, label.c_str());
  t.addIntAttribute(CKA_KEY_TYPE, keyType);
  t.addBinAttribute(CKA_ID, id.buffPtr(), static_cast<CK_ULONG>(id.getSize()));
}

// A stored private key signs, derives when asked, and never leaves the token.
void addStoredPrivateKeyUse(TCP11Tempalte& t, bool derive) {
  t.addBoolAttribute(CKA_SENSITIVE, CK_TRUE);
  t.addBoolAttribute(CKA_SIGN, CK_TRUE);
  t.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  t.addBoolAttribute(CKA_EXTRACTABLE, CK_FALSE);
}

// Writes the attribute to the public object, then the private one.
uint32_t putOnBoth(TCP11Token& token, TCP11Attribute& attribute, CK_OBJECT_HANDLE first, CK_OBJECT_HANDLE second) {
  // The order is that of the arguments: finishRsaPair passes the private object first for the
  // label. A failure on the first object skips the second, so the pair may be left half written
  // and the caller has to remove it.
  uint32_t rc = token.putAttr(attribute, first);
  if (rc == 0) rc = token.putAttr(attribute, second);
  return rc;
}

// The DER encoding of an object by its i2d function; empty when it fails.
template <class T>
std::vector<uint8_t> tokenDerOf(const T* object, int (*i2d)(const T*, unsigned char**)) {
  std::vector<uint8_t> out;
  // The first i2d call returns the length and the second writes. The second moves the pointer it
  // is given, so it gets a copy and not the vector's own. A different length on the second call
  // counts as a failure.
  const int n = i2d(object, nullptr);
  if (n <= 0) return out;
  out.resize(static_cast<size_t>(n));
  unsigned char* p = out.data();
  if (i2d(object, &p) != n) out.clear();
  return out;
}

// The DER OCTET STRING around the bytes (how CKA_EC_POINT holds a point).
std::vector<uint8_t> octetStringDer(const unsigned char* bytes, int length) {
  std::vector<uint8_t> out;
  ASN1_OCTET_STRING* wrapped = ASN1_OCTET_STRING_new();
  // An uncompressed P-256 point of 65 bytes becomes 67: the tag 04, the length 41 in hexadecimal,
  // then the point.
  if (wrapped != nullptr && ASN1_OCTET_STRING_set(wrapped, bytes, length) == 1)
    out = tokenDerOf(wrapped, i2d_ASN1_OCTET_STRING);
  ASN1_OCTET_STRING_free(wrapped);
  return out;
}

// Named-curve DER domain parameters of a curve; empty when the curve is unknown.
std::vector<uint8_t> namedCurveParams(int curveNid) {
  std::vector<uint8_t> out;
  EC_GROUP* group = curveNid != NID_undef ? EC_GROUP_new_by_curve_name(curveNid) : nullptr;
  if (group == nullptr) return out;
  // The flag makes the encoder write the curve's object identifier in place of the explicit field
  // and coefficients. For prime256v1 the result is ten bytes: 06, 08 and the eight-byte
  // identifier.
  EC_GROUP_set_asn1_flag(group, OPENSSL_EC_NAMED_CURVE);
  out = tokenDerOf(group, i2d_ECPKParameters);
  EC_GROUP_free(group);
  return out;
}

// An EC key (public only) from DER domain parameters and a CKA_EC_POINT value.
EVP_PKEY* ecKeyFrom(const uint8_t* params, size_t paramsLength, const uint8_t* point, size_t pointLength) {
  // Each step tolerates a null from the one before it, so a value that does not decode falls
  // through to the common frees and the function returns null.
  const unsigned char* p = params;
  EC_GROUP* group = d2i_ECPKParameters(nullptr, &p, static_cast<long>(paramsLength));
  p = point;
  ASN1_OCTET_STRING* encoded = d2i_ASN1_OCTET_STRING(nullptr, &p, static_cast<long>(pointLength));
  EC_KEY* ec = group != nullptr ? EC_KEY_new() : nullptr;
  EC_POINT* q = group != nullptr ? EC_POINT_new(group) : nullptr;
  EVP_PKEY* key = nullptr;
  if (ec != nullptr && q != nullptr && encoded != nullptr) {
    EC_GROUP_set_asn1_flag(group, OPENSSL_EC_NAMED_CURVE);
    // The group must be set on the key before the public point. EC_POINT_oct2point refuses bytes
    // that do not describe a point on this curve, so a damaged token value gives no key.
    if (EC_KEY_set_group(ec, group) == 1 &&
        EC_POINT_oct2point(group, q, ASN1_STRING_get0_data(encoded), static_cast<size_t>(ASN1_STRING_length(encoded)),
                           nullptr) == 1 &&
        EC_KEY_set_public_key(ec, q) == 1) {
      key = EVP_PKEY_new();
      if (key != nullptr && EVP_PKEY_assign_EC_KEY(key, ec) == 1) {
        // The new key owns the EC_KEY from here, so the free below must not see it. The group and
        // the point were copied into the EC_KEY and are still released here.
        ec = nullptr;
      } else {
        EVP_PKEY_free(key);
        key = nullptr;
      }
    }
  }
  EC_KEY_free(ec);
  EC_POINT_free(q);
  EC_GROUP_free(group);
  ASN1_OCTET_STRING_free(encoded);
  return key;
}

// A DSTU 4145 key decoded by our engine from its parameters and CKA_EC_POINT
// value. Algorithm and key bits go in one call (a second call would replace
// the algorithm it was given no object for), and the key is decoded from the
// DER of the public key (one built in memory is never decoded).
EVP_PKEY* dstuKeyFrom(const uint8_t* params, size_t paramsLength, const uint8_t* point, size_t pointLength) {
  const unsigned char* p = params;
  ASN1_TYPE* parameter = d2i_ASN1_TYPE(nullptr, &p, static_cast<long>(paramsLength));
  if (parameter == nullptr) return nullptr;
  // DSTU 4145 parameters are a structure or a curve's name. Any other type is
  // refused here: the key's algorithm would keep a value it cannot free.
  if (parameter->type != V_ASN1_SEQUENCE && parameter->type != V_ASN1_OBJECT) {
    ASN1_TYPE_free(parameter);
    return nullptr;
  }
  X509_PUBKEY* pub = X509_PUBKEY_new();
  // X509_PUBKEY_set0_param takes ownership of the bits and later releases them with OpenSSL's
  // allocator, so they have to be a copy made by that allocator.
  auto* bits = static_cast<unsigned char*>(OPENSSL_memdup(point, pointLength));
  EVP_PKEY* key = nullptr;
  // The point value goes in whole, including the OCTET STRING header that CKA_EC_POINT has around
  // it; ecKeyFrom, in contrast, removes that header first. An empty value is refused.
  if (pub != nullptr && bits != nullptr && pointLength != 0 &&
      X509_PUBKEY_set0_param(pub, OBJ_nid2obj(vyNid(VyObj::Dstu4145le)), parameter->type, parameter->value.ptr, bits,
                             static_cast<int>(pointLength)) == 1) {
    // The public key structure now owns the parameter value and the bits. Clearing both pointers
    // keeps the frees below from releasing them a second time.
    parameter->value.ptr = nullptr;
    bits = nullptr;
    key = X509_PUBKEY_decode(pub);
  }
  OPENSSL_free(bits);
  ASN1_TYPE_free(parameter);
  X509_PUBKEY_free(pub);
  return key;
}

// What a private-key object tells of its public half: the domain (CKA_MODULUS
// of an RSA key, CKA_EC_PARAMS of a curve key) and, on tokens that keep it,
// the whole public key (CKA_PUBLIC_KEY_INFO). Empty: not kept.
struct PublicHalfFacts {
  std::vector<uint8_t> domain;
  std::vector<uint8_t> publicKeyInfo;
};

bool sameBytes(const std::vector<uint8_t>& kept, const std::vector<uint8_t>& own) {
  // A fact the token does not keep rules nothing out; only a kept value that differs does.
  return kept.empty() || kept == own;
}

// The public key of a DER certificate in the form the token's public object
// gives it, when it is a key of the kind (nid) that agrees with what the
// private object tells of its public half; null otherwise.
EVP_PKEY* publicKeyOfCertificate(const uint8_t* der, size_t length, int nid, const PublicHalfFacts& facts) {
  const unsigned char* p = der;
  X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(length));
  X509_PUBKEY* pub = certificate != nullptr ? X509_get_X509_PUBKEY(certificate) : nullptr;
  ASN1_OBJECT* algorithm = nullptr;
  const unsigned char* bits = nullptr;
  int bitsLength = 0;
  X509_ALGOR* algor = nullptr;
  EVP_PKEY* key = nullptr;
  // The certificate's whole public key structure is compared in DER with CKA_PUBLIC_KEY_INFO when
  // the token keeps that attribute. The branches below then check the algorithm and the domain as
  // well.
  if (pub != nullptr && X509_PUBKEY_get0_param(&algorithm, &bits, &bitsLength, &algor, pub) == 1 &&
      sameBytes(facts.publicKeyInfo, tokenDerOf(pub, i2d_X509_PUBKEY))) {
    const int algorithmNid = OBJ_obj2nid(algorithm);
    // Re-encoded with its tag, because CKA_EC_PARAMS holds the parameters as a complete DER value
    // and the two are compared byte by byte.
    const std::vector<uint8_t> params =
        algor != nullptr && algor->parameter != nullptr ? tokenDerOf(algor->parameter, i2d_ASN1_TYPE)
                                                        : std::vector<uint8_t>();
    if (nid == EVP_PKEY_RSA && algorithmNid == NID_rsaEncryption) {
      p = bits;
      RSA* rsa = d2i_RSAPublicKey(nullptr, &p, bitsLength);
      // Compared as numbers: a token may keep the modulus with leading zero bytes.
      BIGNUM* kept = facts.domain.empty() ? nullptr
                                          : BN_bin2bn(facts.domain.data(), static_cast<int>(facts.domain.size()), nullptr);
      // As numbers, 00 C5 and C5 are equal, while a byte comparison would turn the right
      // certificate down. The decoded RSA object is not used as the result: the key is built anew
      // on the token ENGINE from copies of n and e.
      if (rsa != nullptr && (facts.domain.empty() || (kept != nullptr && BN_cmp(kept, RSA_get0_n(rsa)) == 0)))
        key = p11NewTokenRsaKey(BN_dup(RSA_get0_n(rsa)), BN_dup(RSA_get0_e(rsa)));
      BN_free(kept);
      RSA_free(rsa);
    } else if (nid == EVP_PKEY_EC && algorithmNid == NID_X9_62_id_ecPublicKey && sameBytes(facts.domain, params)) {
      // The certificate's bit string holds the bare point, but ecKeyFrom expects the CKA_EC_POINT
      // form, so the OCTET STRING wrapper is added first.
      const std::vector<uint8_t> point = octetStringDer(bits, bitsLength);
      key = ecKeyFrom(params.data(), params.size(), point.data(), point.size());
    } else if (isTokenDstuType(nid) && isTokenDstuType(algorithmNid) && sameBytes(facts.domain, params)) {
      // No wrapping is needed: the certificate's public key structure is decoded directly, as
      // dstuKeyFrom does with the one it assembles.
      key = X509_PUBKEY_decode(pub);
    }
  }
  // The public key structure, its bits and its algorithm are borrowed from the certificate, so it
  // is freed only after their last use.
  X509_free(certificate);
  return key;
}

// The handles a failed C_GenerateKeyPair handed back are destroyed.
void dropReturnedHandles(TCP11Token& token, CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey) {
  // The results of the deletions are ignored, so that the caller can report the error that led
  // here.
  if (publicKey != kGeneratedNoHandle) token.deleteObject(publicKey);
  if (privateKey != kGeneratedNoHandle) token.deleteObject(privateKey);
}

}  // namespace

uint32_t TCP11Token::generateKeys(TVyX509GenParams* params, TCPrivateEVPKey* key, bool derive) {
  if (params == nullptr || key == nullptr) return vyrc::kParameterMissing;
  // The lock is taken before the session is touched. The releaser is declared before the reopen
  // guard and therefore destroyed after it, so whatever the guard does to the session at the end
  // still happens under the lock.
  if (!lock()) return vyrc::kDeviceLockFailed;
  const TCMReleaser releaser(busy());
  const TCP11ReopenToken guard(this, nullptr);
  // The guard clears the last result before it reopens the session, so a value other than 0 here
  // comes from the reopening and not from an earlier call.
  if (lastResult_ != 0) return vyrc::kDeviceOpenFailed;
  const int type = params->type(false);
  if (type == EVP_PKEY_RSA) return genRSAKeys(static_cast<int>(params->RSA_bits()), key, derive);
  const bool dstu = isDSTU4145_nid(type) || isKDSTU4145_nid(type);
  if (type != EVP_PKEY_EC && !dstu) return vyrc::kUnsupportedAlgorithm;
  X509_ALGOR* algorithm = const_cast<X509_ALGOR*>(params->params());
  if (algorithm == nullptr && !dstu && params->namedCurve() != 0) {
    // Parameters given as a named curve alone.
    X509_ALGOR* named = X509_ALGOR_new();
    if (named == nullptr) return vyrc::kParameterMissing;
    // A temporary algorithm carries the curve identifier, the one part of it that genECKeys reads.
    // It is freed on both outcomes, as it does not belong to the parameters.
    X509_ALGOR_set0(named, OBJ_nid2obj(EVP_PKEY_EC), V_ASN1_OBJECT, OBJ_nid2obj(params->namedCurve()));
    const uint32_t rc = genECKeys(named, key, derive);
    X509_ALGOR_free(named);
    return rc;
  }
  if (algorithm == nullptr) return vyrc::kParameterMissing;
  if (!dstu) return genECKeys(algorithm, key, derive);
  if (isKDSTU4145_nid(type)) {
    X509_ALGOR_set0(algorithm, OBJ_nid2obj(vyNid(VyObj::Dstu4145le)), V_ASN1_UNDEF, nullptr);
    key->setSignPKeyID(type);
  }
  return genDSTUKeys(algorithm, key, derive);
}

// A DSTU 4145 pair, or with ec set an EC pair; the public key is built from CKA_EC_POINT.
uint32_t TCP11Token::genCurveKeys(const std::vector<uint8_t>& domain, bool ec,
                                  TCPrivateEVPKey* key, bool derive) {
  // The two templates describe the pair before it exists. The identifier and label are not in
  // them; finishCurvePair writes those once the public key is known.
  const CK_KEY_TYPE keyType = ec ? CKK_EC : CKK_UA_DSTU4145;
  TCP11Tempalte privateTemplate(CKO_PRIVATE_KEY);
  privateTemplate.addIntAttribute(CKA_KEY_TYPE, keyType);
  privateTemplate.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  // These two settings keep the private value inside the token: it can be neither exported nor
  // read in plain form.
  privateTemplate.addBoolAttribute(CKA_EXTRACTABLE, CK_FALSE);
  privateTemplate.addBoolAttribute(CKA_SENSITIVE, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_SIGN, CK_TRUE);
  // The domain parameters go into one template only: the private one for DSTU 4145 and the public
  // one for EC, where PKCS #11 expects them.
  if (!ec) privateTemplate.addBinAttribute(CKA_EC_PARAMS, domain.data(), domain.size());
  privateTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  TCP11Tempalte publicTemplate(CKO_PUBLIC_KEY);
  publicTemplate.addIntAttribute(CKA_KEY_TYPE, keyType);
  publicTemplate.addBoolAttribute(CKA_PRIVATE, CK_FALSE);
  publicTemplate.addBoolAttribute(CKA_VERIFY, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  if (ec) publicTemplate.addBinAttribute(CKA_EC_PARAMS, domain.data(), domain.size());
  publicTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  if (module() == nullptr || API() == nullptr) return pkcs11MapError(CKR_ARGUMENTS_BAD);

  CK_OBJECT_HANDLE publicKey = kGeneratedNoHandle, privateKey = kGeneratedNoHandle;
  // The mechanism takes no parameter, since the curve comes from the template.
  CK_MECHANISM mechanism{ec ? CKM_EC_KEY_PAIR_GEN : CKM_UA_DSTU4145_KEY_PAIR_GEN, nullptr, 0};
  pkcs11debug("C_GenerateKeyPair", "TCP11Token::generateKeys", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_GenerateKeyPair(session_, &mechanism, publicTemplate.attributes(),
                                            static_cast<CK_ULONG>(publicTemplate.getCount()),
                                            privateTemplate.attributes(),
                                            static_cast<CK_ULONG>(privateTemplate.getCount()), &publicKey, &privateKey);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) {
    // The code is worked out before the handles are dropped, because the deletions are token calls
    // that may change the last result.
    const uint32_t rc = pkcs11MapError(rv);
    VY_HLogFmtText(rc, vlmTranslateString("Генерация ключевой пары на носителе. %s!"), pkcs11ErrorString(rv));
    dropReturnedHandles(*this, publicKey, privateKey);
    return rc;
  }
  // From here on a failure leaves no half pair behind.
  const uint32_t rc = finishCurvePair(domain, ec, key, publicKey, privateKey);
  // Results below 0xC0000000 count as successes, so the test is vyIsError and not a comparison
  // with 0. Deleting both objects also covers failures after the identifier or label was written
  // to just one of them.
  if (vyIsError(rc)) dropReturnedHandles(*this, publicKey, privateKey);
  return rc;
}

uint32_t TCP11Token::finishCurvePair(const std::vector<uint8_t>& domain, bool ec,
                                     TCPrivateEVPKey* key, CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey) {
  TCP11BinAttr point(CKA_EC_POINT);
  // The point is read back from the new public object, as the generation call returns nothing but
  // handles. It is the missing half for building the key; the domain is the one that was passed
  // in.
  uint32_t rc = getAttr(point, publicKey);
  if (rc != 0) return rc;
  const uint8_t* pointBytes = nullptr;
  const CK_ULONG pointLength = point.getValue(pointBytes);
  EVP_PKEY* made = ec ? ecKeyFrom(domain.data(), domain.size(), pointBytes, pointLength)
                      : dstuKeyFrom(domain.data(), domain.size(), pointBytes, pointLength);
  if (made == nullptr) return vyrc::kOperationFailed;
  key->set(made, false);
  // The identifier is set up once the new key is in place, which is why CKA_ID is written after
  // generation and not through the templates.
  if (!key->initID()) return vyrc::kOperationFailed;
  TCP11BinAttr id(CKA_ID, key->keyID().buffPtr(), static_cast<CK_ULONG>(key->keyID().getSize()));
  TCP11BinAttr label(CKA_LABEL);
  const TCString text = keyLabel(ec ? "VLME" : "VLMD");
  label.setValue(text.c_str(), static_cast<CK_ULONG>(text.length()));
  // Both objects get the same CKA_ID, the link by which the public half or a certificate is later
  // found from the private object.
  rc = putOnBoth(*this, id, publicKey, privateKey);
  if (rc == 0) rc = putOnBoth(*this, label, publicKey, privateKey);
  if (rc != 0) return rc;
  // The reference carries the handle together with the identifier written as CKA_ID, so the object
  // can still be named after a handle has lost its meaning.
  const TCP11PriveKey reference = makeTokenKeyReference(privateKey, ec ? CKM_ECDSA : CKM_UA_DSTU4145, *this,
                                                key->keyID().buffPtr(), static_cast<size_t>(key->keyID().getSize()));
  if (!EVP_setP11Key(key->get(), reference)) return vyrc::kOperationFailed;
  key->setFlags(kRecordVolatile, true);
  // Binding comes last, once the key carries its reference: the sign callbacks read that reference
  // from the key. For curve keys success is 0.
  return static_cast<uint32_t>(initPrivateKey(key->get()));
}

uint32_t TCP11Token::genDSTUKeys(X509_ALGOR* algorithm, TCPrivateEVPKey* key, bool derive) {
  const unsigned char* data = nullptr;
  // This call serves as a check: parameters that are not a SEQUENCE, such as a bare curve name,
  // end here. The data pointer is not used afterwards.
  if (getX509_ALGOR_data(algorithm, &data, V_ASN1_SEQUENCE) <= 0) return vyrc::kAsn1EncodeFailed;
  // The SEQUENCE parameter as DER: what CKA_EC_PARAMS holds for DSTU 4145 keys.
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  unsigned char* der = nullptr;
  ASN1_TYPE wrapper{};
  wrapper.type = type;
  // The wrapper only borrows the value from the algorithm to get it encoded with its tag. It lives
  // on the stack and must not be passed to ASN1_TYPE_free.
  wrapper.value.ptr = static_cast<char*>(const_cast<void*>(value));
  // A null output pointer makes OpenSSL allocate the buffer, which is released below once the
  // vector has its copy.
  const int n = i2d_ASN1_TYPE(&wrapper, &der);
  if (n <= 0) return vyrc::kAsn1EncodeFailed;
  const std::vector<uint8_t> domain(der, der + n);
  OPENSSL_free(der);
  return genCurveKeys(domain, false, key, derive);
}

uint32_t TCP11Token::genECKeys(X509_ALGOR* algorithm, TCPrivateEVPKey* key, bool derive) {
  int type = 0;
  const void* value = nullptr;
  X509_ALGOR_get0(nullptr, &type, &value, algorithm);
  // Explicit curve parameters are not accepted: the parameter has to be a curve's object
  // identifier.
  if (type != V_ASN1_OBJECT) return vyrc::kIncompatibleParameters;
  // The curve goes through an OpenSSL group and is encoded again, so a curve that OpenSSL does not
  // know gives an empty result and is refused before the token is asked.
  const std::vector<uint8_t> domain = namedCurveParams(OBJ_obj2nid(static_cast<const ASN1_OBJECT*>(value)));
  if (domain.empty()) return vyrc::kIncompatibleParameters;
  return genCurveKeys(domain, true, key, derive);
}

uint32_t TCP11Token::genRSAKeys(int bits, TCPrivateEVPKey* key, bool derive) {
  // The public exponent 65537, which is 01 00 01 as big-endian bytes, the order PKCS #11 uses for
  // big integers.
  static const uint8_t kExponent[] = {1, 0, 1};
  TCP11Tempalte publicTemplate(CKO_PUBLIC_KEY);
  publicTemplate.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_PRIVATE, CK_FALSE);
  publicTemplate.addBoolAttribute(CKA_ENCRYPT, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_VERIFY, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_WRAP, CK_TRUE);
  // The modulus size belongs to the public template alone; the token derives the private object
  // from it.
  publicTemplate.addIntAttribute(CKA_MODULUS_BITS, static_cast<CK_ULONG>(bits));
  publicTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  publicTemplate.addBinAttribute(CKA_PUBLIC_EXPONENT, kExponent, sizeof kExponent);
  TCP11Tempalte privateTemplate(CKO_PRIVATE_KEY);
  privateTemplate.addBoolAttribute(CKA_TOKEN, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_PRIVATE, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_DECRYPT, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_SIGN, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  privateTemplate.addBoolAttribute(CKA_UNWRAP, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_SENSITIVE, CK_TRUE);
  privateTemplate.addBoolAttribute(CKA_EXTRACTABLE, CK_FALSE);
  // Checked before the module's function table is used in the call below.
  if (!isValid()) return p11rc::kSlotInvalid;

  CK_OBJECT_HANDLE publicKey = kGeneratedNoHandle, privateKey = kGeneratedNoHandle;
  CK_MECHANISM mechanism{CKM_RSA_PKCS_KEY_PAIR_GEN, nullptr, 0};
  pkcs11debug("C_GenerateKeyPair", "TCP11Token::genRSAKeys", this, static_cast<long long>(session_));
  const CK_RV rv = API()->C_GenerateKeyPair(session_, &mechanism, publicTemplate.attributes(),
                                            static_cast<CK_ULONG>(publicTemplate.getCount()),
                                            privateTemplate.attributes(),
                                            static_cast<CK_ULONG>(privateTemplate.getCount()), &publicKey, &privateKey);
  lastResult_ = static_cast<uint32_t>(rv);
  if (rv != CKR_OK) {
    // The error is reported and its code kept before the deletions, which are token calls of their
    // own.
    const uint32_t rc = pkcs11Error("C_GenerateKeyPair", rv, this, session_);
    dropReturnedHandles(*this, publicKey, privateKey);
    return rc;
  }
  const uint32_t rc = finishRsaPair(key, publicKey, privateKey);
  if (vyIsError(rc)) dropReturnedHandles(*this, publicKey, privateKey);
  return rc;
}

uint32_t TCP11Token::finishRsaPair(TCPrivateEVPKey* key, CK_OBJECT_HANDLE publicKey, CK_OBJECT_HANDLE privateKey) {
  TCP11BinAttr modulus(CKA_MODULUS), exponent(CKA_PUBLIC_EXPONENT);
  uint32_t rc = getAttr(modulus, publicKey);
  if (rc == 0) rc = getAttr(exponent, publicKey);
  if (rc != 0) return rc;
  BIGNUM* n = modulus.getBignum();
  BIGNUM* e = exponent.getBignum();
  // A token may answer without error and still give no usable number. Both numbers are freed here,
  // as no key has taken them yet.
  if (n == nullptr || e == nullptr || BN_is_zero(n) || BN_is_zero(e)) {
    BN_free(n);
    BN_free(e);
    return vyrc::kParameterMissing;
  }
  // This call takes both numbers whatever its outcome, so they must not be freed or used after it.
  EVP_PKEY* made = p11NewTokenRsaKey(n, e);
  if (made == nullptr) return vyrc::kOperationFailed;
  key->set(made, false);
  key->setFlags(kRecordVolatile, true);
  if (!key->initID()) return vyrc::kOperationFailed;
  const TCP11PriveKey reference = makeTokenKeyReference(privateKey, CKM_RSA_PKCS, *this, key->keyID().buffPtr(),
                                                static_cast<size_t>(key->keyID().getSize()));
  if (!EVP_setP11Key(key->get(), reference)) return vyrc::kOperationFailed;
  TCP11BinAttr label(CKA_LABEL);
  const TCString text = keyLabel("VLMR");
  label.setValue(text.c_str(), static_cast<CK_ULONG>(text.length()));
  TCP11BinAttr id(CKA_ID, key->keyID().buffPtr(), static_cast<CK_ULONG>(key->keyID().getSize()));
  // The label goes to the private object first and the identifier to the public one. If a write
  // fails, genRSAKeys removes both objects, so a partly marked pair does not stay on the token.
  rc = putOnBoth(*this, label, privateKey, publicKey);
  if (rc == 0) rc = putOnBoth(*this, id, publicKey, privateKey);
  if (rc != 0) return rc;
  // The RSA object was made on the token ENGINE, so there is nothing left to rebuild and the
  // answer is 1, which callers must treat as success.
  return static_cast<uint32_t>(initPrivateKey(key->get()));
}

// --- container keys written to the token

uint32_t TCP11Token::storePrivateKey(TCPrivateEVPKey* key) {
  if (key == nullptr || key->get() == nullptr) return vyrc::kUnsupportedAlgorithm;
  const int type = key->getType();
  const CK_KEY_TYPE keyType = nid2ckk(type);
  // All ones is the answer for a key type that has no PKCS #11 counterpart.
  if (keyType == static_cast<CK_KEY_TYPE>(-1)) return vyrc::kUnsupportedAlgorithm;
  // Read before anything is stored, because storePair sets this same flag at the end. Read
  // afterwards, it would be true for each key stored successfully.
  const bool derive = key->checkFlags(kRecordVolatile);
  if (type == EVP_PKEY_RSA) return storeRSAPrivateKey(key, keyType, derive);
  if (type == EVP_PKEY_EC) return storeEcPrivateKey(key, keyType, derive);
  if (isTokenDstuType(type)) return storeDSTUPrivateKey(key, keyType, derive);
  return vyrc::kUnsupportedAlgorithm;
}

uint32_t TCP11Token::storeRSAPrivateKey(TCPrivateEVPKey* key, CK_KEY_TYPE keyType, bool derive) {
  const RSA* rsa = EVP_PKEY_get0_RSA(key->get());
  const BIGNUM *n = nullptr, *e = nullptr, *d = nullptr, *p = nullptr, *q = nullptr;
  const BIGNUM *dp = nullptr, *dq = nullptr, *qinv = nullptr;
  if (rsa != nullptr) {
    // The numbers are borrowed from the RSA object and must not be freed here.
    RSA_get0_key(rsa, &n, &e, &d);
    RSA_get0_factors(rsa, &p, &q);
    RSA_get0_crt_params(rsa, &dp, &dq, &qinv);
  }
  // The modulus and both exponents are required. The primes and the CRT values may be missing;
  // they are then left out of the template.
  if (n == nullptr || e == nullptr || d == nullptr) return vyrc::kKeyMissing;
  if (!key->initID()) return vyrc::kOperationFailed;
  const TCString label = keyLabel("VLM");
  const TCIdentifier& id = key->keyID();
  TCP11Tempalte privateTemplate(CKO_PRIVATE_KEY);
  addStoredKeyIdentity(privateTemplate, true, label, keyType, id);
  addStoredPrivateKeyUse(privateTemplate, derive);
  privateTemplate.addBoolAttribute(CKA_DECRYPT, CK_TRUE);
  // A stored key may decrypt but not unwrap, unlike a pair made by genRSAKeys, where both are
  // allowed.
  privateTemplate.addBoolAttribute(CKA_UNWRAP, CK_FALSE);
  privateTemplate.addBoolAttribute(CKA_SIGN_RECOVER, CK_FALSE);
  privateTemplate.addBoolAttribute(CKA_ALWAYS_AUTHENTICATE, CK_FALSE);
  const std::pair<CK_ATTRIBUTE_TYPE, const BIGNUM*> numbers[] = {
      {CKA_PRIVATE_EXPONENT, d}, {CKA_MODULUS, n},  {CKA_PUBLIC_EXPONENT, e}, {CKA_PRIME_1, p},
      {CKA_PRIME_2, q},          {CKA_EXPONENT_1, dp}, {CKA_EXPONENT_2, dq}, {CKA_COEFFICIENT, qinv}};
  for (const auto& [type, number] : numbers) {
    if (number == nullptr) continue;
    TCP11BinAttr value(type, number);
    privateTemplate.addAttribute(value);
  }
  TCP11Tempalte publicTemplate(CKO_PUBLIC_KEY);
  addStoredKeyIdentity(publicTemplate, false, label, keyType, id);
  publicTemplate.addBoolAttribute(CKA_ENCRYPT, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_WRAP, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_VERIFY, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_VERIFY_RECOVER, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  const TCP11BinAttr modulus(CKA_MODULUS, n), exponent(CKA_PUBLIC_EXPONENT, e);
  publicTemplate.addAttribute(modulus);
  publicTemplate.addAttribute(exponent);
  // With mechanism 0 storePair leaves the key in memory as it is: it keeps its own private value
  // and gets no reference to the token.
  return storePair(key, privateTemplate, publicTemplate, 0);
}

uint32_t TCP11Token::storeEcPrivateKey(TCPrivateEVPKey* key, CK_KEY_TYPE keyType, bool derive) {
  const EC_KEY* ec = EVP_PKEY_get0_EC_KEY(key->get());
  const BIGNUM* secret = ec != nullptr ? EC_KEY_get0_private_key(ec) : nullptr;
  if (secret == nullptr) return vyrc::kKeyMissing;
  const EC_GROUP* group = EC_KEY_get0_group(ec);
  // A group without a curve name gives an empty domain, which the check below refuses, so keys
  // with explicit parameters are not stored.
  const std::vector<uint8_t> domain = namedCurveParams(group != nullptr ? EC_GROUP_get_curve_name(group) : 0);
  unsigned char* pointBytes = nullptr;
  // The uncompressed form is 65 bytes for P-256: the byte 04 and two coordinates of 32 bytes.
  // OpenSSL allocates the buffer, which is freed once the wrapped copy is made.
  const size_t pointLength = EC_KEY_key2buf(ec, POINT_CONVERSION_UNCOMPRESSED, &pointBytes, nullptr);
  const std::vector<uint8_t> point = octetStringDer(pointBytes, static_cast<int>(pointLength));
  OPENSSL_free(pointBytes);
  if (domain.empty() || point.empty() || pointLength > 1024) return vyrc::kOperationFailed;
  if (!key->initID()) return vyrc::kOperationFailed;
  // Both objects carry the domain parameters too, as the DSTU 4145 ones do.
  const TCString label = keyLabel("VLM");
  const TCIdentifier& id = key->keyID();
  TCP11Tempalte privateTemplate(CKO_PRIVATE_KEY);
  addStoredKeyIdentity(privateTemplate, true, label, keyType, id);
  addStoredPrivateKeyUse(privateTemplate, derive);
  // The parameters are needed here too, because loadPublicKey asks the private object for them
  // first.
  privateTemplate.addBinAttribute(CKA_EC_PARAMS, domain.data(), domain.size());
  const TCP11BinAttr value(CKA_VALUE, secret);
  privateTemplate.addAttribute(value);
  TCP11Tempalte publicTemplate(CKO_PUBLIC_KEY);
  addStoredKeyIdentity(publicTemplate, false, label, keyType, id);
  publicTemplate.addBoolAttribute(CKA_VERIFY, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  publicTemplate.addBinAttribute(CKA_EC_PARAMS, domain.data(), domain.size());
  publicTemplate.addBinAttribute(CKA_EC_POINT, point.data(), point.size());
  return storePair(key, privateTemplate, publicTemplate, 0);
}

uint32_t TCP11Token::storeDSTUPrivateKey(TCPrivateEVPKey* key, CK_KEY_TYPE keyType, bool derive) {
  X509_PUBKEY* pub = key->getPubKey();
  if (pub == nullptr) return vyrc::kKeyMissing;
  X509_ALGOR* algorithm = nullptr;
  // The algorithm and its parameter point into pub, so the encoding has to be finished before pub
  // is freed below.
  X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &algorithm, pub);
  int paramType = 0;
  const void* paramValue = nullptr;
  if (algorithm != nullptr) X509_ALGOR_get0(nullptr, &paramType, &paramValue, algorithm);
  ASN1_TYPE wrapper{};
  wrapper.type = paramType;
  wrapper.value.ptr = static_cast<char*>(const_cast<void*>(paramValue));
  unsigned char* der = nullptr;
  // A parameter that is not a SEQUENCE leaves the length at 0, which the next check turns into an
  // encoding error together with results over 8192 bytes.
  const int derLength = paramType == V_ASN1_SEQUENCE ? i2d_ASN1_TYPE(&wrapper, &der) : 0;
  X509_PUBKEY_free(pub);
  if (derLength <= 0 || derLength > 8192) {
    OPENSSL_free(der);
    return vyrc::kAsn1EncodeFailed;
  }
  const std::vector<uint8_t> domain(der, der + derLength);
  OPENSSL_free(der);

  const ASN1_OCTET_STRING* secret = key->privateKey();
  const ASN1_OCTET_STRING* publicOctets = key->publicKey();
  if (secret == nullptr || publicOctets == nullptr || ASN1_STRING_length(secret) > 1024) return vyrc::kKeyMissing;
  // A working copy, so that reversing and wiping it leave the octets in the key untouched.
  std::vector<uint8_t> value(ASN1_STRING_get0_data(secret), ASN1_STRING_get0_data(secret) + ASN1_STRING_length(secret));
  // Some modules are described as taking the private value in the opposite byte order. For those
  // 01 02 03 is sent as 03 02 01; without the descriptor or its flag the order stays as it is in
  // the key.
  if (module() != nullptr && module()->getDescriptor() != nullptr && (module()->flags() & kP11DescReversedDstuKey) != 0)
    std::reverse(value.begin(), value.end());
  if (!key->initID()) return vyrc::kOperationFailed;
  const TCString label = keyLabel("VLM");
  const TCIdentifier& id = key->keyID();
  TCP11Tempalte privateTemplate(CKO_PRIVATE_KEY);
  addStoredKeyIdentity(privateTemplate, true, label, keyType, id);
  addStoredPrivateKeyUse(privateTemplate, derive);
  privateTemplate.addBoolAttribute(CKA_DECRYPT, CK_FALSE);
  privateTemplate.addBoolAttribute(CKA_SIGN_RECOVER, CK_FALSE);
  privateTemplate.addBinAttribute(CKA_EC_PARAMS, domain.data(), domain.size());
  privateTemplate.addBoolAttribute(CKA_ALWAYS_AUTHENTICATE, CK_FALSE);
  privateTemplate.addBinAttribute(CKA_VALUE, value.data(), value.size());
  // The local copy of the private value is overwritten before the vector gives its memory back to
  // the heap.
  OPENSSL_cleanse(value.data(), value.size());
  const std::vector<uint8_t> point =
      octetStringDer(ASN1_STRING_get0_data(publicOctets), ASN1_STRING_length(publicOctets));
  TCP11Tempalte publicTemplate(CKO_PUBLIC_KEY);
  addStoredKeyIdentity(publicTemplate, false, label, keyType, id);
  publicTemplate.addBoolAttribute(CKA_ENCRYPT, CK_FALSE);
  publicTemplate.addBoolAttribute(CKA_VERIFY, CK_TRUE);
  publicTemplate.addBoolAttribute(CKA_VERIFY_RECOVER, CK_FALSE);
  publicTemplate.addBoolAttribute(CKA_DERIVE, derive ? CK_TRUE : CK_FALSE);
  publicTemplate.addBinAttribute(CKA_EC_PARAMS, domain.data(), domain.size());
  publicTemplate.addBinAttribute(CKA_EC_POINT, point.data(), point.size());
  // This is the one store method that passes a mechanism, so afterwards the key in memory refers
  // to the token object instead of holding the value.
  return storePair(key, privateTemplate, publicTemplate, CKM_UA_DSTU4145);
}

// Creates the private object, then the public one; a failure destroys what
// was made. With a mechanism, the key's private value becomes the reference.
uint32_t TCP11Token::storePair(TCPrivateEVPKey* key, TCP11Tempalte& privateTemplate, TCP11Tempalte& publicTemplate,
                               CK_MECHANISM_TYPE referenceMechanism) {
  const CK_OBJECT_HANDLE privateKey = createObject(privateTemplate);
  if (privateKey == 0) return pkcs11MapError(lastResult_);
  const CK_OBJECT_HANDLE publicKey = createObject(publicTemplate);
  if (publicKey == 0) {
    // The code is taken from the last result before the private object is deleted, because that
    // deletion is a token call that may replace it.
    const uint32_t rc = pkcs11MapError(lastResult_);
    deleteObject(privateKey);
    return rc;
  }
  if (referenceMechanism != 0) {
    const TCP11PriveKey reference = makeTokenKeyReference(privateKey, referenceMechanism, *this, key->keyID().buffPtr(),
                                                  static_cast<size_t>(key->keyID().getSize()));
    EVP_setP11Key(key->get(), reference);
  }
  key->setFlags(kRecordVolatile, true);
  return 0;
}

// --- keys loaded from the token

TCPrivateEVPKey* TCP11Token::loadPrivateKey(CK_OBJECT_HANDLE object, int& result) {
  TCP11BinAttr id(CKA_ID);
  TCP11IntAttr keyType(CKA_KEY_TYPE, 0);
  // The identifier is required, not optional: it goes into the reference and into the loaded key,
  // and an object it cannot be read from is not loaded.
  result = static_cast<int>(loadAttribute(id, object));
  if (result != 0) return nullptr;
  result = static_cast<int>(loadAttribute(keyType, object));
  if (result != 0) return nullptr;
  const int nid = ckk2nid(keyType.getValue());
  if (nid == 0) {
    result = static_cast<int>(vyrc::kUnsupportedAlgorithm);
    return nullptr;
  }
  TCP11BoolAttr canDerive(CKA_DERIVE, false);
  // A token that does not answer for CKA_DERIVE is taken to say no, so the key counts as a
  // signature key.
  const bool derive = loadAttribute(canDerive, object) == 0 && canDerive.getValue();
  const uint8_t* idBytes = nullptr;
  const CK_ULONG idLength = id.getValue(idBytes);
  const TCP11PriveKey reference = makeTokenKeyReference(object, nid2ckm(nid), *this, idBytes, idLength);
  EVP_PKEY* pkey = nullptr;
  result = static_cast<int>(loadPublicKey(object, nid, &pkey));
  if (pkey == nullptr || vyIsError(static_cast<uint32_t>(result))) {
    EVP_PKEY_free(pkey);
    // Covers a null key that came with a code below the error range, so that null is not returned
    // together with a success code.
    if (!vyIsError(static_cast<uint32_t>(result))) result = static_cast<int>(vyrc::kOperationFailed);
    return nullptr;
  }
  if (!EVP_setP11Key(pkey, reference)) {
    EVP_PKEY_free(pkey);
    result = static_cast<int>(vyrc::kOperationFailed);
    return nullptr;
  }
  // Up to here the plain key is freed by hand. Once it is wrapped, the failure branch below
  // deletes the wrapper instead.
  auto* key = new TCPrivateEVPKey(pkey, false);
  // The identifier found on the token is used, not a computed one, so a pair written by other
  // software keeps the CKA_ID that links its objects. The bytes still belong to the local
  // attribute, which lives to the end of the method.
  key->keyID().setData(idBytes, static_cast<int>(idLength));
  key->setFlags(kRecordVolatile, true);
  key->setFlags(derive ? kKeyUsageAgreement : kKeyUsageSignature, true);
  // For an RSA key the result is 1 and for a curve key 0. Callers should test the pointer or
  // vyIsError and not compare the result with 0.
  result = initPrivateKey(pkey);
  if (vyIsError(static_cast<uint32_t>(result))) {
    delete key;
    return nullptr;
  }
  return key;
}

TCPrivateEVPKey* TCP11Token::loadSutablePrivateKey(int nid, int& result, bool derive) {
  const CK_OBJECT_HANDLE object = findSutablePrivateKey(nid, derive);
  // When no object fits, null is returned and result keeps the value the caller gave it.
  return object != 0 ? loadPrivateKey(object, result) : nullptr;
}

uint32_t TCP11Token::loadPublicKey(CK_OBJECT_HANDLE privateKey, int nid, EVP_PKEY** out) {
  *out = nullptr;
  const CK_OBJECT_HANDLE publicKey = findPublicKey(privateKey);
  // Keys moved onto a token from files often come without their public
  // object: their certificate (same CKA_ID) then gives the public key.
  if (publicKey == 0) return loadCertificatePublicKey(privateKey, nid, out);
  if (nid == EVP_PKEY_RSA) {
    TCP11BinAttr modulus(CKA_MODULUS), exponent(CKA_PUBLIC_EXPONENT);
    // Both numbers come from the public object. loadCertificatePublicKey, used when there is none,
    // can ask the private object for its modulus.
    uint32_t rc = loadAttribute(modulus, publicKey);
    if (rc == 0) rc = loadAttribute(exponent, publicKey);
    if (rc != 0) return rc;
    *out = p11NewTokenRsaKey(modulus.getBignum(), exponent.getBignum());
    return *out != nullptr ? 0 : vyrc::kOperationFailed;
  }
  if (nid != EVP_PKEY_EC && !isTokenDstuType(nid)) return vyrc::kUnsupportedAlgorithm;
  TCP11BinAttr params(CKA_EC_PARAMS), point(CKA_EC_POINT);
  uint32_t rc = loadAttribute(params, privateKey);
  // Keys written elsewhere may keep the domain parameters on the public half only.
  if (rc != 0) rc = loadAttribute(params, publicKey);
  // The point is asked of the public object alone, whichever half gave the parameters. A failure
  // of either read ends the load with that read's code.
  if (rc == 0) rc = loadAttribute(point, publicKey);
  if (rc != 0) return rc;
  const uint8_t *paramBytes = nullptr, *pointBytes = nullptr;
  const CK_ULONG paramLength = params.getValue(paramBytes);
  const CK_ULONG pointLength = point.getValue(pointBytes);
  if (nid == EVP_PKEY_EC) {
    *out = ecKeyFrom(paramBytes, paramLength, pointBytes, pointLength);
    return *out != nullptr ? 0 : vyrc::kAsn1DecodeFailed;
  }
  *out = dstuKeyFrom(paramBytes, paramLength, pointBytes, pointLength);
  return *out != nullptr ? 0 : vyrc::kOperationFailed;
}

uint32_t TCP11Token::loadCertificatePublicKey(CK_OBJECT_HANDLE privateKey, int nid, EVP_PKEY** out) {
  *out = nullptr;
  TCP11BinAttr id(CKA_ID);
  // Without an identifier there is nothing to connect the private key with a certificate, so the
  // public key counts as missing.
  if (loadAttribute(id, privateKey) != 0) return vyrc::kKeyMissing;
  TCP11Tempalte search(CKO_CERTIFICATE);
  search.addIntAttribute(CKA_CERTIFICATE_TYPE, CKC_X_509);
  // The search is narrowed to X.509 certificates with the same CKA_ID. Several may match, for
  // example an old and a renewed one, and the loop below tries them in turn.
  search.addAttribute(id);
  TP11Handles certificates;
  if (listObjects(search, certificates) != 0) return vyrc::kKeyMissing;
  PublicHalfFacts facts;
  // Attributes a token may not keep: read without an error report or log line
  // (a modulus, curve parameters or key info; larger answers are not taken).
  constexpr CK_ULONG kKeptPublicFactMax = 16384;
  const auto keptValue = [this, privateKey](CK_ATTRIBUTE_TYPE type) {
    CK_ATTRIBUTE attribute{type, nullptr, 0};
    std::vector<uint8_t> value;
    // With a null buffer the call only asks for the length. A token that cannot give the attribute
    // may report all ones as the length, which the upper limit refuses, so no huge buffer is
    // allocated. These direct calls also leave the last result unchanged.
    if (API()->C_GetAttributeValue(session_, privateKey, &attribute, 1) != CKR_OK ||
        attribute.ulValueLen == 0 || attribute.ulValueLen > kKeptPublicFactMax)
      return value;
    // The second call fills the buffer and may report a shorter length, so the vector is cut to
    // what was really written. If it fails, the value is emptied and counts as not kept.
    value.resize(attribute.ulValueLen);
    attribute.pValue = value.data();
    if (API()->C_GetAttributeValue(session_, privateKey, &attribute, 1) != CKR_OK) value.clear();
    else value.resize(attribute.ulValueLen);
    return value;
  };
  // An RSA key is recognised by its modulus, which belongs to that key alone. A curve key has just
  // its domain here, which many keys share, so for it CKA_PUBLIC_KEY_INFO is the stronger test.
  facts.domain = keptValue(nid == EVP_PKEY_RSA ? CKA_MODULUS : CKA_EC_PARAMS);
  facts.publicKeyInfo = keptValue(CKA_PUBLIC_KEY_INFO);
  for (CK_OBJECT_HANDLE certificate : certificates) {
    TCP11BinAttr value(CKA_VALUE);
    // An unreadable or empty certificate is passed over, so it cannot hide a fitting one later in
    // the list.
    if (loadAttribute(value, certificate) != 0 || value.size() == 0) continue;
    const uint8_t* der = nullptr;
    const CK_ULONG length = value.getValue(der);
    *out = publicKeyOfCertificate(der, length, nid, facts);
    // The first certificate that agrees wins. If the token keeps neither fact, both comparisons
    // pass, and the choice rests on the equal CKA_ID and the key algorithm.
    if (*out != nullptr) return 0;
  }
  return vyrc::kKeyMissing;
}
