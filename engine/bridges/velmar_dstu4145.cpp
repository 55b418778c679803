#include "engine/bridges/velmar_dstu4145.h"

#include <openssl/crypto.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/obj_mac.h>

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>

#include "cryptolib/common/status.h"
#include "cryptolib/front/asym_dispatch.h"
#include "cryptolib/front/ids_keys.h"
#include "cryptolib/front/ikas_keys.h"
#include "engine/bridges/dstu_curves.h"
#include "engine/bridges/velmar_ec_key_cache.h"
#include "engine/bridges/velmar_public_affine.h"
#include "engine/common/engine_log.h"
#include "engine/common/engine_rand.h"

namespace velmar {
namespace {

constexpr uint32_t kSignatureCode = 0x04110020;
constexpr uint32_t kAgreementCode = 0x06110040;
// The row of groups built from explicit values.
constexpr int kExplicitRow = 10;
constexpr int kRowDegrees[kCurveTableSize] = {163, 167, 173, 179, 191, 233, 257, 307, 367, 431};
// Working buffers: the longest value of the largest curve fits many times.
constexpr size_t kWork = 256;

// Releases a crypto-library object through its Release slot.
struct ReleaseObject {
  template <class T>
  void operator()(T* object) const {
    if (object != nullptr) object->Release();
  }
};
template <class T>
using Held = std::unique_ptr<T, ReleaseObject>;

struct BnFree {
  void operator()(BIGNUM* bn) const { BN_free(bn); }
};
using Bn = std::unique_ptr<BIGNUM, BnFree>;
struct BnCtxFree {
  void operator()(BN_CTX* ctx) const { BN_CTX_free(ctx); }
};
using BnCtx = std::unique_ptr<BN_CTX, BnCtxFree>;

// A byte buffer wiped when it goes.
struct SecretBuffer {
  unsigned char bytes[kWork] = {};
  ~SecretBuffer() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// The row of the group's curve: 0-9 the named curves, kExplicitRow for
// explicit values, -1 for anything else.
int RowOf(const EC_GROUP* group) {
  if (group == nullptr) return -1;
  const int nid = EC_GROUP_get_curve_name(group);
  const int index = dstu_curve_index(nid);
  if (index >= 0) return index;
  return nid != 0 && nid == dstu_custom_curve_marker() ? kExplicitRow : -1;
}

// The two log lines of a curve no row serves: what was not found, with the
// group's curve identifier, then the function's closing line.
void LogUnknownCurve(const EC_GROUP* group, const char* notFound, const char* closing) {
  VELMAR_LOG() << notFound << (group != nullptr ? EC_GROUP_get_curve_name(group) : 0);
  VELMAR_LOG() << closing << 0;
}

// The row of the key's group, or -1 after LogUnknownCurve.
int RowOrLog(const EC_GROUP* group, const char* notFound, const char* closing) {
  const int row = RowOf(group);
  if (row < 0) LogUnknownCurve(group, notFound, closing);
  return row;
}

int RowOfDegree(int degree) {
  for (int i = 0; i < kCurveTableSize; ++i)
    if (kRowDegrees[i] == degree) return i;
  return -1;
}

size_t OrderBytes(const EC_GROUP* group) { return (static_cast<size_t>(EC_GROUP_order_bits(group)) + 7) / 8; }
size_t FieldBytes(const EC_GROUP* group) { return (static_cast<size_t>(EC_GROUP_get_degree(group)) + 7) / 8; }

int32_t SetNumber(cryptolib::ICommonSystemParams& params, uint32_t index, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  return params.SetParam(index, bytes, sizeof bytes, 0);
}

int32_t SetBigEndian(cryptolib::ICommonSystemParams& params, uint32_t index, const BIGNUM* value, uint32_t kind) {
  unsigned char bytes[kWork];
  const int n = BN_num_bytes(value);
  if (n > static_cast<int>(sizeof bytes)) return cryptolib::kBadLength;
  if (n == 0) {
    bytes[0] = 0;
    return params.SetParam(index, bytes, 1, kind);
  }
  BN_bn2bin(value, bytes);
  return params.SetParam(index, bytes, static_cast<uint32_t>(n), kind);
}

// The curve's true cofactor: the h whose h * n lies nearest 2^m + 1.
uint32_t TrueCofactor(const EC_GROUP* group, BN_CTX* ctx) {
  Bn q(BN_new()), h(BN_new()), half(BN_new());
  const BIGNUM* n = EC_GROUP_get0_order(group);
  if (!q || !h || !half || n == nullptr || BN_is_zero(n) || BN_set_bit(q.get(), EC_GROUP_get_degree(group)) != 1 ||
      BN_add_word(q.get(), 1) != 1 || BN_rshift1(half.get(), n) != 1 || BN_add(q.get(), q.get(), half.get()) != 1 ||
      BN_div(h.get(), nullptr, q.get(), n, ctx) != 1)
    return 0;
  const BN_ULONG value = BN_get_word(h.get());
  return value > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(value);
}

// A public parameter object holding the group's explicit values.
int32_t ParamsOfGroup(const EC_GROUP* group, cryptolib::ICommonSystemParams** out) {
  BnCtx ctx(BN_CTX_new());
  Bn p(BN_new()), a(BN_new()), b(BN_new()), x(BN_new()), y(BN_new());
  const EC_POINT* generator = EC_GROUP_get0_generator(group);
  int exponents[6] = {};
  if (!ctx || !p || !a || !b || !x || !y || generator == nullptr ||
      EC_GROUP_get_curve(group, p.get(), a.get(), b.get(), ctx.get()) != 1 ||
      EC_POINT_get_affine_coordinates(group, generator, x.get(), y.get(), ctx.get()) != 1)
    return cryptolib::kBadValue;
  // The count of nonzero terms; BN_GF2m_poly2arr also counts its end marker.
  const int terms = BN_GF2m_poly2arr(p.get(), exponents, 6) - 1;
  if (terms != 3 && terms != 5) return cryptolib::kBadValue;
  cryptolib::ICommonSystemParams* made = nullptr;
  int32_t status =
      cryptolib::CreateCommonSystemParams(kSignatureCode, static_cast<uint32_t>(EC_GROUP_get_degree(group)), &made);
  if (status != cryptolib::kOk) return status;
  Held<cryptolib::ICommonSystemParams> params(made);
  params->SetMode(0);
  params->SetOption(0);
  for (uint32_t i = 0; i < 4 && status == cryptolib::kOk; ++i) {
    const int exponent = static_cast<int>(i) < terms && exponents[i] > 0 ? exponents[i] : 0;
    status = SetNumber(*params, cryptolib::kParamDegree + i, static_cast<uint32_t>(exponent));
  }
  if (status == cryptolib::kOk) status = SetBigEndian(*params, cryptolib::kParamOrder, EC_GROUP_get0_order(group), 0);
  if (status == cryptolib::kOk) status = SetBigEndian(*params, cryptolib::kParamBasePoint, x.get(), cryptolib::kPointSetX);
  if (status == cryptolib::kOk) status = SetBigEndian(*params, cryptolib::kParamBasePoint, y.get(), cryptolib::kPointSetY);
  if (status == cryptolib::kOk) status = SetNumber(*params, cryptolib::kParamCofactor, TrueCofactor(group, ctx.get()));
  if (status == cryptolib::kOk) status = SetNumber(*params, cryptolib::kParamA, static_cast<uint32_t>(BN_get_word(a.get())));
  if (status == cryptolib::kOk) status = SetBigEndian(*params, cryptolib::kParamB, b.get(), 0);
  if (status == cryptolib::kOk) *out = params.release();
  return status;
}

// The signature object of the row's curve, or over the group's explicit values.
int32_t MakeSigner(const EC_GROUP* group, int row, cryptolib::IDSPrivateKey** out) {
  cryptolib::IRNG* generator = SharedGenerator();
  if (generator == nullptr) return cryptolib::kNotReady;
  if (row != kExplicitRow)
    return cryptolib::CreateECSignature(kSignatureCode, generator, static_cast<uint32_t>(kRowDegrees[row]), 0, 0, out);
  cryptolib::ICommonSystemParams* made = nullptr;
  const int32_t status = ParamsOfGroup(group, &made);
  if (status != cryptolib::kOk) return status;
  Held<cryptolib::ICommonSystemParams> params(made);
  return cryptolib::CreateECSignatureFromCommon(kSignatureCode, generator, params.get(), out);
}

// Named curves are told apart by their identifier; groups of explicit
// values by all their values.
VelmarEcGroupMatch GroupMatchOf(int row) {
  return row == kExplicitRow ? VelmarEcGroupMatch::kByValues : VelmarEcGroupMatch::kByName;
}

// The private scalar, when it is in [1, n), as L little-endian bytes (L the
// order's byte length): a fixed length, whatever the scalar's size.
bool PrivateScalarLe(const EC_KEY* key, SecretBuffer& out, size_t* length) {
  const EC_GROUP* group = EC_KEY_get0_group(key);
  const BIGNUM* d = EC_KEY_get0_private_key(key);
  if (group == nullptr || d == nullptr || BN_is_zero(d) || BN_is_negative(d) ||
      BN_cmp(d, EC_GROUP_get0_order(group)) >= 0)
    return false;
  *length = OrderBytes(group);
  return *length <= sizeof out.bytes &&
         BN_bn2lebinpad(d, out.bytes, static_cast<int>(*length)) == static_cast<int>(*length);
}

// The affine (x, y) of a public point. A point of a prime-field group that
// is already affine (Z = 1, as every point set from coordinates or decoded
// from bytes) is read as it is stored: OpenSSL's P-256 method inverts Z
// on every affine read, one field inversion for each peer point of an
// agreement. A computed point (Z != 1) of a named curve the library has a
// fast path for is made affine there, by a variable-time inversion; other
// points by OpenSSL. ctx may be null for a binary-field group (see
// velmar_ec_point_le).
bool AffineCoordinates(const EC_GROUP* group, const EC_POINT* point, BIGNUM* x, BIGNUM* y, BN_CTX* ctx) {
  if (EC_GROUP_get_field_type(group) == NID_X9_62_prime_field) {
    BN_CTX_start(ctx);
    BIGNUM* z = BN_CTX_get(ctx);
    const bool affine = z != nullptr && EC_POINT_get_Jprojective_coordinates_GFp(group, point, x, y, z, ctx) == 1 &&
                        (BN_is_one(z) || velmar_public_affine(group, x, y, z, x, y));
    BN_CTX_end(ctx);
    if (affine) return true;
  }
  return EC_POINT_get_affine_coordinates(group, point, x, y, ctx) == 1;
}

// The key's public point as the library reads it (X then Y, little-endian).
// The key's point with each coordinate in a field-sized half: the library
// reads an input of fewer than m/4 bytes as x alone, so on some curves a
// point whose coordinates both have a zero top byte must not be shortened.
bool PublicPointLe(const EC_KEY* key, unsigned char* out, size_t capacity, size_t* length) {
  const EC_POINT* point = EC_KEY_get0_public_key(key);
  return point != nullptr && velmar_ec_point_le(EC_KEY_get0_group(key), point, out, capacity, length) == 1;
}

// A little-endian number of the library into a right-aligned big-endian field.
bool LeToBe(const unsigned char* le, size_t length, unsigned char* be, size_t size) {
  Bn value(BN_lebin2bn(le, static_cast<int>(length), nullptr));
  return value && BN_bn2binpad(value.get(), be, static_cast<int>(size)) == static_cast<int>(size);
}

}  // namespace

int velmar_ec_private_key_le(const EC_KEY* key, unsigned char* buffer, size_t* length) {
  const BIGNUM* d = key != nullptr ? EC_KEY_get0_private_key(key) : nullptr;
  if (d == nullptr || length == nullptr) return 0;
  const size_t needed = static_cast<size_t>(BN_num_bytes(d));
  if (buffer == nullptr || *length < needed) {
    *length = needed;
    return 1;
  }
  if (BN_bn2lebinpad(d, buffer, static_cast<int>(needed)) != static_cast<int>(needed)) return 0;
  *length = needed;
  return 1;
}

int velmar_ec_public_key_le(const EC_KEY* key, unsigned char* buffer, size_t* length) {
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  const EC_POINT* point = key != nullptr ? EC_KEY_get0_public_key(key) : nullptr;
  if (group == nullptr || point == nullptr || length == nullptr) return 0;
  BnCtx ctx(BN_CTX_new());
  Bn x(BN_new()), y(BN_new());
  if (!ctx || !x || !y || EC_POINT_get_affine_coordinates(group, point, x.get(), y.get(), ctx.get()) != 1) return 0;
  const size_t half = static_cast<size_t>(std::max(BN_num_bytes(x.get()), BN_num_bytes(y.get())));
  if (buffer == nullptr || *length < 2 * half) {
    *length = 2 * half;
    return 1;
  }
  const int n = static_cast<int>(half);
  return BN_bn2lebinpad(x.get(), buffer, n) == n && BN_bn2lebinpad(y.get(), buffer + half, n) == n ? 1 : 0;
}

int velmar_ec_point_le(const EC_GROUP* group, const EC_POINT* point, unsigned char* out, size_t capacity,
                       size_t* length) {
  if (group == nullptr || point == nullptr || out == nullptr || length == nullptr) return 0;
  const size_t half = FieldBytes(group);
  if (2 * half > capacity) return 0;
  // Only a prime-field point needs a BN_CTX (its Z read, or the inversion
  // that makes it affine). OpenSSL keeps binary-field points affine and
  // copies their coordinates out without one, so the DSTU 4145 curves'
  // points, read on every verification and agreement, skip its allocation.
  const bool primeField = EC_GROUP_get_field_type(group) == NID_X9_62_prime_field;
  BnCtx ctx(primeField ? BN_CTX_new() : nullptr);
  Bn x(BN_new()), y(BN_new());
  const int n = static_cast<int>(half);
  if ((primeField && !ctx) || !x || !y || !AffineCoordinates(group, point, x.get(), y.get(), ctx.get()) ||
      BN_bn2lebinpad(x.get(), out, n) != n || BN_bn2lebinpad(y.get(), out + half, n) != n)
    return 0;
  *length = 2 * half;
  return 1;
}

int velmar_ec_set_public_key_le(const unsigned char* bytes, size_t length, EC_KEY* key) {
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  if (group == nullptr || bytes == nullptr || length < 2 || length > 2 * kWork) return 0;
  const int half = static_cast<int>(length / 2);
  BnCtx ctx(BN_CTX_new());
  Bn x(BN_lebin2bn(bytes, half, nullptr)), y(BN_lebin2bn(bytes + half, static_cast<int>(length) - half, nullptr));
  EC_POINT* point = group != nullptr ? EC_POINT_new(group) : nullptr;
  const bool ok = ctx && x && y && point != nullptr &&
                  EC_POINT_set_affine_coordinates(group, point, x.get(), y.get(), ctx.get()) == 1 &&
                  EC_KEY_set_public_key(key, point) == 1;
  EC_POINT_free(point);
  return ok ? 1 : 0;
}

int32_t velmar_ec_take_key_pair(const cryptolib::IDSPrivateKey& signer, EC_KEY* key) {
  // Each value is read into a buffer of room for it: no size query first.
  SecretBuffer scalar;
  uint32_t length = sizeof scalar.bytes;
  int32_t status = signer.GetPrivateKey(scalar.bytes, &length, 0);
  if (status == cryptolib::kOk) {
    BIGNUM* d = BN_secure_new();
    const bool set = d != nullptr && BN_lebin2bn(scalar.bytes, static_cast<int>(length), d) != nullptr &&
                     EC_KEY_set_private_key(key, d) == 1;
    BN_clear_free(d);
    if (!set) status = cryptolib::kNotCreated;
  }
  cryptolib::IDSPublicKey* publicMade = nullptr;
  if (status == cryptolib::kOk) status = signer.GetPublicKey(&publicMade);
  Held<cryptolib::IDSPublicKey> publicKey(publicMade);
  unsigned char point[2 * kWork];
  uint32_t pointLength = sizeof point;
  if (status == cryptolib::kOk) status = publicKey->GetPublicKey(point, &pointLength, 0);
  if (status == cryptolib::kOk && velmar_ec_set_public_key_le(point, pointLength, key) != 1)
    status = cryptolib::kNotCreated;
  return status;
}

int velmar_dstu_4145_keygen(EC_KEY* key) {
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  const int row = RowOrLog(group, "Not supported DSTU curve name -> ", "keygen finished error ret->");
  if (row < 0) return 0;
  cryptolib::IDSPrivateKey* made = nullptr;
  int32_t status = MakeSigner(group, row, &made);
  Held<cryptolib::IDSPrivateKey> signer(made);
  if (status == cryptolib::kOk) status = signer->GenerateKeyPair();
  if (status == cryptolib::kOk) status = velmar_ec_take_key_pair(*signer, key);
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "keygen finished error ret->" << status;
    return 0;
  }
  return 1;
}

int velmar_dstu_4145_sign(const EC_KEY* key, const unsigned char* hash, size_t hashLength, unsigned char* output,
                          size_t capacity) {
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  const int row = RowOrLog(group, "Not supported algorithm name -> ", "sign finished error ret->");
  if (row < 0) return 0;
  const size_t size = OrderBytes(group);
  SecretBuffer scalar;
  size_t scalarLength = 0;
  int32_t status = cryptolib::kOk;
  if (hash == nullptr || hashLength > kWork || output == nullptr || capacity < 2 * size) status = cryptolib::kBadLength;
  if (status == cryptolib::kOk && !PrivateScalarLe(key, scalar, &scalarLength)) status = cryptolib::kMissingKey;
  cryptolib::IDSPrivateKey* made = nullptr;
  if (status == cryptolib::kOk) {
    const auto make = [&](cryptolib::IDSPrivateKey** fresh) -> int32_t {
      const int32_t madeStatus = MakeSigner(group, row, fresh);
      return madeStatus != cryptolib::kOk
                 ? madeStatus
                 : (*fresh)->SetPrivateKey(scalar.bytes, static_cast<uint32_t>(scalarLength), 0, 0);
    };
    status = velmar_ec_kept_signer(key, VelmarEcPurpose::kDstuSign, GroupMatchOf(row), make, &made);
  }
  Held<cryptolib::IDSPrivateKey> signer(made);
  cryptolib::ISignature* value = nullptr;
  if (status == cryptolib::kOk) status = signer->CreateSignature(&value);
  Held<cryptolib::ISignature> signature(value);
  if (status == cryptolib::kOk) status = signer->PreSign(nullptr);
  if (status == cryptolib::kOk) status = signer->Sign(hash, static_cast<uint32_t>(hashLength), signature.get());
  unsigned char encoded[2 * kWork];
  uint32_t length = sizeof encoded;
  if (status == cryptolib::kOk) status = signature->GetEncoded(encoded, &length, 0, 0);
  if (status == cryptolib::kOk && (length > sizeof encoded || length % 2 != 0)) status = cryptolib::kBadLength;
  // r then s little-endian become s then r big-endian.
  const size_t half = length / 2;
  if (status == cryptolib::kOk &&
      (!LeToBe(encoded + half, half, output, size) || !LeToBe(encoded, half, output + size, size)))
    status = cryptolib::kBadLength;
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "sign finished error ret->" << status;
    return 0;
  }
  return 1;
}

int velmar_dstu_4145_do_verify(const EC_KEY* key, const unsigned char* hash, size_t hashLength,
                               const unsigned char* signature, size_t signatureLength) {
  const EC_GROUP* group = key != nullptr ? EC_KEY_get0_group(key) : nullptr;
  const int row = RowOrLog(group, "Not supported algorithm name -> ", "verify finished error ret->");
  if (row < 0) return 0;
  const size_t fieldBytes = FieldBytes(group);
  unsigned char point[2 * kWork];
  size_t pointLength = 0;
  int32_t status = cryptolib::kOk;
  if (hash == nullptr || hashLength > kWork || signature == nullptr || signatureLength > 2 * kWork ||
      2 * fieldBytes > 2 * kWork)
    status = cryptolib::kBadLength;
  cryptolib::IDSPublicKey* publicMade = nullptr;
  if (status == cryptolib::kOk) {
    const auto make = [&](cryptolib::IDSPublicKey** fresh) -> int32_t {
      if (!PublicPointLe(key, point, sizeof point, &pointLength)) return cryptolib::kMissingKey;
      cryptolib::IDSPrivateKey* made = nullptr;
      int32_t madeStatus = MakeSigner(group, row, &made);
      Held<cryptolib::IDSPrivateKey> signer(made);
      if (madeStatus == cryptolib::kOk) madeStatus = signer->CreatePublicKey(fresh);
      if (madeStatus == cryptolib::kOk)
        madeStatus = (*fresh)->SetPublicKey(point, static_cast<uint32_t>(pointLength), 0, 0);
      return madeStatus;
    };
    status = velmar_ec_kept_verifier(key, VelmarEcPurpose::kDstuVerify, GroupMatchOf(row), make, &publicMade);
  }
  Held<cryptolib::IDSPublicKey> publicKey(publicMade);
  cryptolib::ISignature* value = nullptr;
  if (status == cryptolib::kOk) status = publicKey->CreateSignature(&value);
  Held<cryptolib::ISignature> rs(value);
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << "verify finished error ret->" << status;
    return 0;
  }
  // s then r big-endian become r then s little-endian, each in a field-sized
  // half; a half too large for the field cannot be a valid signature.
  const size_t half = signatureLength / 2;
  unsigned char encoded[2 * kWork] = {};
  Bn s(BN_bin2bn(signature, static_cast<int>(half), nullptr));
  Bn r(BN_bin2bn(signature + half, static_cast<int>(half), nullptr));
  const int n = static_cast<int>(fieldBytes);
  if (!s || !r || BN_bn2lebinpad(r.get(), encoded, n) != n || BN_bn2lebinpad(s.get(), encoded + fieldBytes, n) != n)
    return 0;
  status = rs->SetEncoded(encoded, static_cast<uint32_t>(2 * fieldBytes), 0, 0);
  if (status == cryptolib::kOk) status = publicKey->Verify(hash, static_cast<uint32_t>(hashLength), rs.get());
  if (status == cryptolib::kOk) return 1;
  return status == cryptolib::kCheckFailed || status == cryptolib::kBadValue ? 0 : status;
}

int velmar_dstu4145_compute_key(unsigned char* output, size_t* length, const EC_POINT* peer, const EC_KEY* own) {
  const EC_GROUP* group = own != nullptr ? EC_KEY_get0_group(own) : nullptr;
  const int row = RowOf(group);
  if (row < 0) {
    LogUnknownCurve(group, "Not supported algorithm name -> ", "");
    return 0;
  }
  int32_t status = output == nullptr || length == nullptr || peer == nullptr ? cryptolib::kNullPointer : cryptolib::kOk;
  unsigned char point[2 * kWork];
  size_t pointLength = 0;
  if (status == cryptolib::kOk && velmar_ec_point_le(group, peer, point, sizeof point, &pointLength) != 1)
    status = cryptolib::kBadValue;
  // The agreement object runs on the named curve: explicit values take the
  // one of their degree, and only when they are that curve (checked when the
  // object is made; a kept one was made for the same values).
  const auto make = [&](cryptolib::IKASPrivateKey** made) -> int32_t {
    int named = row;
    if (row == kExplicitRow) {
      named = RowOfDegree(EC_GROUP_get_degree(group));
      if (named >= 0 && !dstu_group_is_table_curve(group, named)) named = -1;
    }
    if (named < 0) {
      LogUnknownCurve(group, "Not supported algorithm name -> ", "");
      return cryptolib::kBadValue;
    }
    cryptolib::IRNG* generator = SharedGenerator();
    if (generator == nullptr) return cryptolib::kNotReady;
    SecretBuffer scalar;
    size_t scalarLength = 0;
    if (!PrivateScalarLe(own, scalar, &scalarLength)) return cryptolib::kMissingKey;
    const auto m = static_cast<uint32_t>(kRowDegrees[named]);
    const int32_t madeStatus = cryptolib::CreateDH1KeyAgreement(kAgreementCode, generator, m, 0, 0, made);
    return madeStatus != cryptolib::kOk ? madeStatus
                                        : (*made)->SetPrivateKey(scalar.bytes, static_cast<uint32_t>(scalarLength), 0);
  };
  cryptolib::IKASPrivateKey* ownMade = nullptr;
  if (status == cryptolib::kOk)
    status = velmar_ec_kept_agreement(own, VelmarEcPurpose::kDstuAgree, GroupMatchOf(row), make, &ownMade);
  Held<cryptolib::IKASPrivateKey> ownSide(ownMade);
  cryptolib::IKASPublicKey* peerMade = nullptr;
  if (status == cryptolib::kOk) status = ownSide->NewPublicKey(&peerMade);
  Held<cryptolib::IKASPublicKey> peerKey(peerMade);
  if (status == cryptolib::kOk) status = peerKey->SetPublicKey(point, static_cast<uint32_t>(pointLength), 1, 0);
  if (status == cryptolib::kOk) status = ownSide->Agree(peerKey.get());
  SecretBuffer shared;
  uint32_t sharedLength = sizeof shared.bytes;
  if (status == cryptolib::kOk) status = ownSide->GetKeyMaterial(0, shared.bytes, &sharedLength);
  if (status != cryptolib::kOk) {
    VELMAR_LOG() << status;
    return 0;
  }
  // The library gives the value in (m + 7) / 8 bytes; no byte of it is examined.
  if (sharedLength > FieldBytes(group) || *length < sharedLength) {
    ERR_raise(ERR_LIB_EC, ERR_R_INTERNAL_ERROR);
    return 0;
  }
  std::memcpy(output, shared.bytes, sharedLength);
  *length = sharedLength;
  return 1;
}

int velmar_dstu4145_check_group(const EC_GROUP* group) {
  if (RowOf(group) != kExplicitRow || RowOfDegree(EC_GROUP_get_degree(group)) < 0) return 0;
  cryptolib::IDSPrivateKey* made = nullptr;
  const int32_t status = MakeSigner(group, kExplicitRow, &made);
  Held<cryptolib::IDSPrivateKey> signer(made);
  return status == cryptolib::kOk ? 1 : 0;
}

}  // namespace velmar
