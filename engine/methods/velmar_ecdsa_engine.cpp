#include "engine/methods/velmar_ecdsa_engine.h"

#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/err.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>

#include "cryptolib/common/constant_time.h"
#include "cryptolib/common/declassify.h"
#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"
#include "engine/bridges/velmar_dstu4145.h"
#include "engine/bridges/velmar_ec_key_cache.h"
#include "engine/bridges/velmar_ec_rows.h"
#include "engine/bridges/velmar_peer_point.h"
#include "engine/common/engine_log.h"
#include "engine/common/engine_rand.h"

namespace velmar {
namespace {

// Room for every value of the largest row (571 bits) several times over.
constexpr size_t kEcWork = 256;

struct EcCallCounters {
  std::atomic<uint64_t> keygen{0}, sign{0}, verify{0}, derive{0};
  std::atomic<uint64_t> ownKeygen{0}, ownSign{0}, ownVerify{0}, ownDerive{0};
} g_ecCounters;

// Releases a library object through its Release slot.
struct EcLibraryRelease {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <class T>
using EcHeld = std::unique_ptr<T, EcLibraryRelease>;

struct EcSigFree {
  void operator()(ECDSA_SIG* sig) const { ECDSA_SIG_free(sig); }
};
using EcSig = std::unique_ptr<ECDSA_SIG, EcSigFree>;

// Bytes that may hold a secret: the first `written` of them wiped when they
// go (all of them unless a caller knows how many it wrote).
struct EcSecretBytes {
  unsigned char bytes[kEcWork] = {};
  size_t written = sizeof bytes;
  ~EcSecretBytes() { OPENSSL_cleanse(bytes, written); }
};

// OpenSSL's own method, for everything without a row.
const EC_KEY_METHOD* OwnMethod() { return EC_KEY_OpenSSL(); }

size_t OrderBytes(const EC_GROUP* group) { return (static_cast<size_t>(EC_GROUP_order_bits(group)) + 7) / 8; }

// The library objects of each row, made once without a key: a call works on
// a clone, which shares the curve's parameters (and their fixed-base table)
// instead of building them again.
template <class Object>
class RowPrototypes {
 public:
  using Factory = int32_t (*)(uint32_t, cryptolib::IRNG*, uint32_t, uint32_t, uint32_t, Object**);
  explicit RowPrototypes(Factory factory) : factory_(factory) {}

  int32_t Clone(const EcRow& row, uint32_t code, Object** out) {
    const size_t index = static_cast<size_t>(&row - EcRows());
    Object* prototype = nullptr;
    {
      std::lock_guard<std::mutex> hold(lock_);
      if (prototypes_[index] == nullptr) {
        cryptolib::IRNG* generator = SharedGenerator();
        if (generator == nullptr) return cryptolib::kNotReady;
        const int32_t status = factory_(code, generator, row.bits, 0, 0, &prototypes_[index]);
        if (status != cryptolib::kOk) return status;
      }
      prototype = prototypes_[index];
    }
    return prototype->Clone(out);
  }

 private:
  Factory factory_;
  std::mutex lock_;
  // Kept for the life of the process, as the shared generator they use.
  Object* prototypes_[kEcRowCount] = {};
};

int32_t MakeSigner(const EcRow& row, cryptolib::IDSPrivateKey** out) {
  static auto* const signers = new RowPrototypes<cryptolib::IDSPrivateKey>(cryptolib::CreateECSignature);
  return signers->Clone(row, row.signatureCode, out);
}

// The rows agree by ECKAS-DH1 alone: the DH1 factory links no other scheme.
int32_t MakeAgreement(const EcRow& row, cryptolib::IKASPrivateKey** out) {
  static auto* const agreements = new RowPrototypes<cryptolib::IKASPrivateKey>(cryptolib::CreateDH1KeyAgreement);
  return agreements->Clone(row, row.agreementCode, out);
}

// The private scalar, little-endian in the order's full length whatever its
// own size.
bool ScalarLe(const EC_KEY* key, EcSecretBytes& out, size_t* length) {
  const BIGNUM* d = EC_KEY_get0_private_key(key);
  const size_t bytes = OrderBytes(EC_KEY_get0_group(key));
  if (d == nullptr || bytes > sizeof out.bytes ||
      BN_bn2lebinpad(d, out.bytes, static_cast<int>(bytes)) != static_cast<int>(bytes))
    return false;
  *length = bytes;
  return true;
}

// The digest as the library takes it; an EC error entry when it fails.
bool HashForLibrary(const EC_GROUP* group, const unsigned char* digest, int digestLength, unsigned char* out,
                    uint32_t* length) {
  if (EC_GROUP_get0_order(group) == nullptr || EC_GROUP_order_bits(group) <= 0) {
    ERR_raise(ERR_LIB_EC, ERR_R_EC_LIB);
    return false;
  }
  size_t written = kEcWork;
  if (digestLength < 0 ||
      velmar_ecdsa_hash_le(group, digest, static_cast<size_t>(digestLength), out, &written) != 1) {
    ERR_raise(ERR_LIB_EC, ERR_R_PASSED_INVALID_ARGUMENT);
    return false;
  }
  *length = static_cast<uint32_t>(written);
  return true;
}

// r (first half) and s (second half), little-endian, as an ECDSA_SIG.
ECDSA_SIG* SigOfHalves(const unsigned char* encoded, uint32_t length) {
  const int half = static_cast<int>(length / 2);
  EcSig sig(ECDSA_SIG_new());
  BIGNUM* r = BN_lebin2bn(encoded, half, nullptr);
  BIGNUM* s = BN_lebin2bn(encoded + half, half, nullptr);
  if (!sig || r == nullptr || s == nullptr || ECDSA_SIG_set0(sig.get(), r, s) != 1) {
    BN_free(r);
    BN_free(s);
    return nullptr;
  }
  return sig.release();
}

// The row's signer holding the key's scalar (checked to lie in [1, n)),
// kept with the key between calls.
int32_t KeySigner(const EcRow& row, const EC_KEY* key, cryptolib::IDSPrivateKey** out) {
  const auto make = [&](cryptolib::IDSPrivateKey** made) -> int32_t {
    EcSecretBytes scalar;
    size_t scalarBytes = 0;
    if (!ScalarLe(key, scalar, &scalarBytes)) return cryptolib::kMissingKey;
    const int32_t status = MakeSigner(row, made);
    return status != cryptolib::kOk ? status
                                    : (*made)->SetPrivateKey(scalar.bytes, static_cast<uint32_t>(scalarBytes), 1, 0);
  };
  return velmar_ec_kept_signer(key, VelmarEcPurpose::kEcdsaSign, VelmarEcGroupMatch::kByName, make, out);
}

ECDSA_SIG* LibrarySignSig(const EcRow& row, const unsigned char* digest, int digestLength, const EC_KEY* key) {
  const EC_GROUP* group = EC_KEY_get0_group(key);
  cryptolib::IDSPrivateKey* made = nullptr;
  int32_t status = KeySigner(row, key, &made);
  EcHeld<cryptolib::IDSPrivateKey> signer(made);
  cryptolib::ISignature* value = nullptr;
  if (status == cryptolib::kOk) status = signer->CreateSignature(&value);
  EcHeld<cryptolib::ISignature> signature(value);
  EcSecretBytes hash;
  uint32_t hashLength = 0;
  if (status == cryptolib::kOk && !HashForLibrary(group, digest, digestLength, hash.bytes, &hashLength))
    status = cryptolib::kBadValue;
  if (status == cryptolib::kOk) status = signer->Sign(hash.bytes, hashLength, signature.get());
  unsigned char encoded[2 * kEcWork];
  uint32_t length = sizeof encoded;
  if (status == cryptolib::kOk) status = signature->GetEncoded(encoded, &length, 0, 0);
  ECDSA_SIG* sig = status == cryptolib::kOk ? SigOfHalves(encoded, length) : nullptr;
  if (status == cryptolib::kOk && sig == nullptr) status = cryptolib::kNotCreated;
  if (status != cryptolib::kOk) VELMAR_LOG() << "ECDSA sign sig failed ret->" << status;
  return sig;
}

// The row's verifier holding the key's public point (validated on the
// curve and in the group), kept with the key between calls.
int32_t KeyVerifier(const EcRow& row, const EC_KEY* key, cryptolib::IDSPublicKey** out) {
  const auto make = [&](cryptolib::IDSPublicKey** made) -> int32_t {
    unsigned char point[2 * kEcWork];
    size_t pointLength = 0;
    const EC_POINT* publicPoint = EC_KEY_get0_public_key(key);
    if (publicPoint == nullptr ||
        velmar_ec_point_le(EC_KEY_get0_group(key), publicPoint, point, sizeof point, &pointLength) != 1)
      return cryptolib::kMissingKey;
    cryptolib::IDSPrivateKey* signerMade = nullptr;
    int32_t status = MakeSigner(row, &signerMade);
    EcHeld<cryptolib::IDSPrivateKey> signer(signerMade);
    if (status == cryptolib::kOk) status = signer->CreatePublicKey(made);
    if (status == cryptolib::kOk) status = (*made)->SetPublicKey(point, static_cast<uint32_t>(pointLength), 1, 0);
    return status;
  };
  return velmar_ec_kept_verifier(key, VelmarEcPurpose::kEcdsaVerify, VelmarEcGroupMatch::kByName, make, out);
}

// 1 valid, 0 otherwise (every failure included).
int LibraryVerifySig(const EcRow& row, const unsigned char* digest, int digestLength, const ECDSA_SIG* sig,
                     const EC_KEY* key) {
  const EC_GROUP* group = EC_KEY_get0_group(key);
  const size_t half = OrderBytes(group);
  const BIGNUM *r = nullptr, *s = nullptr;
  ECDSA_SIG_get0(sig, &r, &s);
  // Negative halves, or halves longer than the order, are no signature.
  if (r == nullptr || s == nullptr || BN_is_negative(r) || BN_is_negative(s) ||
      static_cast<size_t>(BN_num_bytes(r)) > half || static_cast<size_t>(BN_num_bytes(s)) > half ||
      half > kEcWork)
    return 0;
  cryptolib::IDSPublicKey* publicMade = nullptr;
  int32_t status = KeyVerifier(row, key, &publicMade);
  EcHeld<cryptolib::IDSPublicKey> publicKey(publicMade);
  cryptolib::ISignature* value = nullptr;
  if (status == cryptolib::kOk) status = publicKey->CreateSignature(&value);
  EcHeld<cryptolib::ISignature> signature(value);
  unsigned char encoded[2 * kEcWork] = {};
  const int n = static_cast<int>(half);
  if (status == cryptolib::kOk &&
      (BN_bn2lebinpad(r, encoded, n) != n || BN_bn2lebinpad(s, encoded + half, n) != n))
    status = cryptolib::kBadLength;
  if (status == cryptolib::kOk) status = signature->SetEncoded(encoded, static_cast<uint32_t>(2 * half), 0, 0);
  unsigned char hash[kEcWork];
  uint32_t hashLength = 0;
  if (status == cryptolib::kOk && !HashForLibrary(group, digest, digestLength, hash, &hashLength))
    status = cryptolib::kBadValue;
  if (status == cryptolib::kOk) status = publicKey->Verify(hash, hashLength, signature.get());
  if (status == cryptolib::kOk) return 1;
  VELMAR_LOG() << "ECDSA verify sig error ret-> " << status;
  return 0;
}

int LibraryKeygen(const EcRow& row, EC_KEY* key) {
  cryptolib::IDSPrivateKey* made = nullptr;
  int32_t status = MakeSigner(row, &made);
  EcHeld<cryptolib::IDSPrivateKey> signer(made);
  if (status == cryptolib::kOk) status = signer->GenerateKeyPair();
  if (status == cryptolib::kOk) status = velmar_ec_take_key_pair(*signer, key);
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "keygen failed ret->" << status;
    return 0;
  }
  return 1;
}

// The row's ECKAS-DH1 private side holding the key's scalar (checked to lie
// in [1, n)), kept with the key between calls.
int32_t KeyAgreement(const EcRow& row, const EC_KEY* key, cryptolib::IKASPrivateKey** out) {
  const auto make = [&](cryptolib::IKASPrivateKey** made) -> int32_t {
    EcSecretBytes scalar;
    size_t scalarBytes = 0;
    if (!ScalarLe(key, scalar, &scalarBytes)) return cryptolib::kMissingKey;
    const int32_t status = MakeAgreement(row, made);
    return status != cryptolib::kOk ? status
                                    : (*made)->SetPrivateKey(scalar.bytes, static_cast<uint32_t>(scalarBytes), 1);
  };
  return velmar_ec_kept_agreement(key, VelmarEcPurpose::kEcdhAgree, VelmarEcGroupMatch::kByName, make, out);
}

// The shared x of the key's scalar and a peer point the library's public
// keys take (affine, validated there: on the curve, of the group's order),
// by the kept ECKAS-DH1 private side: little-endian into shared. The
// cofactor step runs only for keys flagged EC_FLAG_COFACTOR_ECDH, as in
// OpenSSL's own method.
int32_t AgreeAffine(cryptolib::IKASPrivateKey& own, const VelmarPeerPoint& peer, const EC_KEY* key,
                    EcSecretBytes& shared, uint32_t* sharedLength) {
  cryptolib::IKASPublicKey* peerMade = nullptr;
  int32_t status = own.NewPublicKey(&peerMade);
  EcHeld<cryptolib::IKASPublicKey> peerKey(peerMade);
  // Switch 0 set to 1 leaves the cofactor out; the key's flag is read on
  // every call, as the kept copy carries no options.
  const uint32_t noCofactor = (EC_KEY_get_flags(key) & EC_FLAG_COFACTOR_ECDH) != 0 ? 0 : 1;
  const unsigned char noCofactorLe[4] = {static_cast<unsigned char>(noCofactor), 0, 0, 0};
  if (status == cryptolib::kOk) status = own.SetParam(0, noCofactorLe, sizeof noCofactorLe, 0);
  if (status == cryptolib::kOk)
    status = peerKey->SetPublicKey(peer.affine, static_cast<uint32_t>(peer.affineLength), 1, 0);
  if (status == cryptolib::kOk) status = own.Agree(peerKey.get());
  if (status == cryptolib::kOk) status = own.GetKeyMaterial(0, shared.bytes, sharedLength);
  return status;
}

// The shared x of the key's scalar and a peer point in Jacobian form on a
// fast curve (cofactor 1, so the cofactor flag changes nothing), by the
// curve's multiplication, which checks the point (on the curve, not at
// infinity; the group's order is prime) and never inverts its Z: little-
// endian into shared. The scalar is the key's, which the kept private side
// checked to lie in [1, n).
int32_t AgreeJacobian(const VelmarPeerPoint& peer, const EC_KEY* key, EcSecretBytes& shared,
                      uint32_t* sharedLength) {
  const int words = peer.curve->Words();
  EcSecretBytes scalar;
  size_t scalarBytes = 0;
  if (!ScalarLe(key, scalar, &scalarBytes) || scalarBytes > 4 * static_cast<size_t>(words))
    return cryptolib::kMissingKey;
  struct SecretWords {
    uint32_t k[kFastCurveMaxWords] = {}, x[kFastCurveMaxWords] = {}, y[kFastCurveMaxWords] = {};
    ~SecretWords() { OPENSSL_cleanse(this, sizeof *this); }
  } held;
  for (size_t i = 0; i < scalarBytes; ++i) held.k[i / 4] |= static_cast<uint32_t>(scalar.bytes[i]) << (8 * (i % 4));
  if (!peer.curve->MultiplySecretAtJacobian(peer.X, peer.Y, peer.Z, held.k, held.x, held.y))
    return cryptolib::kPublicKeyRejected;
  // k*P is never the point at infinity for k in [1, n) and P of order n;
  // the library's agreement refuses that result, and so does this one,
  // only the verdict leaving the secret.
  if (cryptolib::PublicVerdict(::ZeroMask(held.x, words) & ::ZeroMask(held.y, words)))
    return cryptolib::kResultNotAvailable;
  for (int i = 0; i < 4 * words; ++i) shared.bytes[i] = static_cast<unsigned char>(held.x[i / 4] >> (8 * (i % 4)));
  *sharedLength = static_cast<uint32_t>(4 * words);
  return cryptolib::kOk;
}

// ECDH of the key's scalar and the peer's point: the x-coordinate,
// big-endian in the field's byte length, in a buffer of OpenSSL's
// allocator.
int LibraryComputeKey(const EcRow& row, unsigned char** secret, size_t* secretLength, const EC_POINT* peer,
                      const EC_KEY* key) {
  const EC_GROUP* group = EC_KEY_get0_group(key);
  const size_t fieldBytes = (static_cast<size_t>(EC_GROUP_get_degree(group)) + 7) / 8;
  VelmarPeerPoint peerPoint;
  velmar_read_peer_point(group, peer, &peerPoint);
  int32_t status =
      peerPoint.form != VelmarPeerPoint::Form::kRefused ? cryptolib::kOk : cryptolib::kPublicKeyRejected;
  cryptolib::IKASPrivateKey* made = nullptr;
  if (status == cryptolib::kOk) status = KeyAgreement(row, key, &made);
  EcHeld<cryptolib::IKASPrivateKey> own(made);
  EcSecretBytes shared;
  uint32_t sharedLength = sizeof shared.bytes;
  if (status == cryptolib::kOk)
    status = peerPoint.form == VelmarPeerPoint::Form::kJacobian
                 ? AgreeJacobian(peerPoint, key, shared, &sharedLength)
                 : AgreeAffine(*own, peerPoint, key, shared, &sharedLength);
  if (status == cryptolib::kOk && sharedLength <= sizeof shared.bytes) shared.written = sharedLength;
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << status;
    return 0;
  }
  // The value is an x-coordinate: it fits the field's bytes; its zero bytes
  // at the high end stay as leading zeros of the big-endian form.
  for (size_t i = fieldBytes; i < sharedLength; ++i) {
    if (shared.bytes[i] != 0) {
      ERR_raise(ERR_LIB_EC, ERR_R_INTERNAL_ERROR);
      return 0;
    }
  }
  auto* out = static_cast<unsigned char*>(OPENSSL_malloc(fieldBytes));
  if (out == nullptr) {
    ERR_raise(ERR_LIB_EC, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  std::memset(out, 0, fieldBytes);
  const size_t used = std::min<size_t>(sharedLength, fieldBytes);
  std::reverse_copy(shared.bytes, shared.bytes + used, out + (fieldBytes - used));
  *secret = out;
  *secretLength = fieldBytes;
  return 1;
}

// The row of the key's group, when the key has one.
const EcRow* RowOfKey(const EC_KEY* key) { return key != nullptr ? EcRowOf(EC_KEY_get0_group(key)) : nullptr; }

// No exception leaves a callback: it is logged and answered as a failure.
template <class Result, class Call>
Result EcGuarded(const char* what, Result failure, Call&& call) {
  try {
    return call();
  } catch (...) {
    VELMAR_LOG() << what << " failed: exception";
    return failure;
  }
}

}  // namespace

void velmar_ec_counts(VelmarEcCounts* out) {
  if (out == nullptr) return;
  const EcCallCounters& c = g_ecCounters;
  *out = {c.keygen.load(),    c.sign.load(),    c.verify.load(),    c.derive.load(),
          c.ownKeygen.load(), c.ownSign.load(), c.ownVerify.load(), c.ownDerive.load(),
          velmar_ec_key_conversions()};
}

int velmar_ecdsa_keygen(EC_KEY* key) {
  const EcRow* row = RowOfKey(key);
  if (row == nullptr) {
    ++g_ecCounters.ownKeygen;
    int (*own)(EC_KEY*) = nullptr;
    EC_KEY_METHOD_get_keygen(OwnMethod(), &own);
    return own != nullptr ? own(key) : 0;
  }
  ++g_ecCounters.keygen;
  return EcGuarded("keygen", 0, [&] { return LibraryKeygen(*row, key); });
}

ECDSA_SIG* velmar_ecdsa_sign_sig(const unsigned char* digest, int digestLength, const BIGNUM* kinv,
                                 const BIGNUM* r, EC_KEY* key) {
  const EcRow* row = RowOfKey(key);
  if (row == nullptr) {
    ++g_ecCounters.ownSign;
    ECDSA_SIG* (*own)(const unsigned char*, int, const BIGNUM*, const BIGNUM*, EC_KEY*) = nullptr;
    EC_KEY_METHOD_get_sign(OwnMethod(), nullptr, nullptr, &own);
    return own != nullptr ? own(digest, digestLength, kinv, r, key) : nullptr;
  }
  // Precomputed values are never used: the library draws its own nonce.
  ++g_ecCounters.sign;
  return EcGuarded("ECDSA sign sig", static_cast<ECDSA_SIG*>(nullptr),
                   [&] { return LibrarySignSig(*row, digest, digestLength, key); });
}

int velmar_ecdsa_sign(int, const unsigned char* digest, int digestLength, unsigned char* signature,
                      unsigned int* signatureLength, const BIGNUM* kinv, const BIGNUM* r, EC_KEY* key) {
  if (signatureLength == nullptr) return 0;
  // As OpenSSL's own method: the signature pair, then its DER form.
  EcSig sig(velmar_ecdsa_sign_sig(digest, digestLength, kinv, r, key));
  if (!sig) {
    *signatureLength = 0;
    return 0;
  }
  unsigned char* out = signature;
  const int length = i2d_ECDSA_SIG(sig.get(), signature != nullptr ? &out : nullptr);
  if (length <= 0) {
    VELMAR_LOG() << "ECDSA sign finished error ret-> " << length;
    *signatureLength = 0;
    return 0;
  }
  *signatureLength = static_cast<unsigned int>(length);
  return 1;
}

int velmar_ecdsa_verify_sig(const unsigned char* digest, int digestLength, const ECDSA_SIG* signature,
                            EC_KEY* key) {
  const EcRow* row = RowOfKey(key);
  if (row == nullptr) {
    ++g_ecCounters.ownVerify;
    int (*own)(const unsigned char*, int, const ECDSA_SIG*, EC_KEY*) = nullptr;
    EC_KEY_METHOD_get_verify(OwnMethod(), nullptr, &own);
    return own != nullptr ? own(digest, digestLength, signature, key) : -1;
  }
  ++g_ecCounters.verify;
  if (signature == nullptr) return 0;
  return EcGuarded("ECDSA verify sig", 0, [&] { return LibraryVerifySig(*row, digest, digestLength, signature, key); });
}

int velmar_ecdsa_verify(int, const unsigned char* digest, int digestLength, const unsigned char* signature,
                        int signatureLength, EC_KEY* key) {
  if (signature == nullptr || signatureLength <= 0) return 0;
  // Only the one DER form of a pair is a signature: it must decode whole and
  // encode back to the same bytes.
  const unsigned char* in = signature;
  EcSig sig(d2i_ECDSA_SIG(nullptr, &in, signatureLength));
  if (!sig || in != signature + signatureLength) return 0;
  unsigned char* der = nullptr;
  const int derLength = i2d_ECDSA_SIG(sig.get(), &der);
  const bool same = derLength == signatureLength && std::memcmp(der, signature, static_cast<size_t>(derLength)) == 0;
  OPENSSL_free(der);
  if (!same) return 0;
  return velmar_ecdsa_verify_sig(digest, digestLength, sig.get(), key) == 1 ? 1 : 0;
}

int velmar_ecdh_compute_key(unsigned char** secret, size_t* secretLength, const EC_POINT* peer,
                            const EC_KEY* key) {
  const EcRow* row = RowOfKey(key);
  if (row == nullptr || row->agreementCode == 0) {
    ++g_ecCounters.ownDerive;
    int (*own)(unsigned char**, size_t*, const EC_POINT*, const EC_KEY*) = nullptr;
    EC_KEY_METHOD_get_compute_key(OwnMethod(), &own);
    return own != nullptr ? own(secret, secretLength, peer, key) : 0;
  }
  ++g_ecCounters.derive;
  if (secret == nullptr || secretLength == nullptr || peer == nullptr) return 0;
  return EcGuarded("ECDH", 0, [&] { return LibraryComputeKey(*row, secret, secretLength, peer, key); });
}

EC_KEY_METHOD* velmar_ec_key_method() {
  static EC_KEY_METHOD* const method = [] {
    EC_KEY_METHOD* made = EC_KEY_METHOD_new(EC_KEY_OpenSSL());
    if (made == nullptr) return made;
    // OpenSSL's own sign_setup stays: its values are valid for OpenSSL's
    // signing and ignored by the library's.
    int (*ownSetup)(EC_KEY*, BN_CTX*, BIGNUM**, BIGNUM**) = nullptr;
    EC_KEY_METHOD_get_sign(EC_KEY_OpenSSL(), nullptr, &ownSetup, nullptr);
    EC_KEY_METHOD_set_keygen(made, velmar_ecdsa_keygen);
    EC_KEY_METHOD_set_sign(made, velmar_ecdsa_sign, ownSetup, velmar_ecdsa_sign_sig);
    EC_KEY_METHOD_set_verify(made, velmar_ecdsa_verify, velmar_ecdsa_verify_sig);
    EC_KEY_METHOD_set_compute_key(made, velmar_ecdh_compute_key);
    return made;
  }();
  return method;
}

}  // namespace velmar
