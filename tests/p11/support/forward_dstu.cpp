// DSTU 4145 keys kept by the forwarding test module itself. SoftHSM2 takes
// no vendor key types, so objects of key type 0x80420131 and the vendor
// mechanisms (pair generation 0x80420042, signature 0x80420031) are served
// here and every other call goes on to the next layer (SoftHSM2).
//
// The objects of a token are kept in a file beside SOFTHSM2_CONF, named by
// the token's serial, so that pkcs11-tool run on this module in another
// process lists the same objects. The signatures come from the DSTU 4145
// key methods registered in the process (our engine): the bare signature
// form of dstu4145le keys, as a token's vendor mechanism answers it.
//
// The private value (CKA_VALUE) is taken as the little-endian scalar, or, after
// fwd_dstu_big_endian_values(1), as the big-endian one.
#include <openssl/asn1.h>
#include <openssl/bn.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "core/engine_contract/velmar_engine_contract.h"

namespace {

// A call stays in this layer when its template names this key type, its mechanism is
// kDstuKeyPairGen, or its object handle lies in the range above kOwnHandleBase; searches and
// mechanism lists join both layers. A served call reads the session and token state from the layer
// below, loads the token's objects from the file, works on that copy and saves it back if it
// changed. Between calls the process remembers just the handles it gave out, the running searches
// and the started operations.
constexpr CK_KEY_TYPE kDstuKeyType = 0x80420131ul;
constexpr CK_MECHANISM_TYPE kDstuSign = 0x80420031ul;
constexpr CK_MECHANISM_TYPE kDstuKeyPairGen = 0x80420042ul;
// Start of the handle range by which IsOwnHandle tells stored objects from those of the layer
// below. The routing holds as long as the layer below gives out no handles in this range.
constexpr CK_OBJECT_HANDLE kOwnHandleBase = 0x5D000000ul;
constexpr const char* kDstuLeOid = "1.2.804.2.1.1.1.1.3.1.1";

using Bytes = std::vector<uint8_t>;

struct Object {
  // Together with the token serial this identifies an object across processes. PKCS#11 handles are
  // made per process and are not stored.
  uint32_t number = 0;  // within the token's file
  std::map<CK_ATTRIBUTE_TYPE, Bytes> attributes;

  const Bytes* find(CK_ATTRIBUTE_TYPE type) const {
    auto it = attributes.find(type);
    return it == attributes.end() ? nullptr : &it->second;
  }
  // An absent or empty attribute gives the fallback, so a caller picks the strict answer for
  // damaged or partial objects, for example true for CKA_SENSITIVE and false for CKA_EXTRACTABLE.
  bool flag(CK_ATTRIBUTE_TYPE type, bool fallback) const {
    const Bytes* v = find(type);
    return v == nullptr || v->empty() ? fallback : (*v)[0] != 0;
  }
  // Gives 0 when the attribute is absent or has another size. Since 0 is CKO_DATA, an object
  // without CKA_CLASS passes for neither a private nor a public key.
  CK_ULONG number_of(CK_ATTRIBUTE_TYPE type) const {
    const Bytes* v = find(type);
    CK_ULONG out = 0;
    if (v != nullptr && v->size() == sizeof out) memcpy(&out, v->data(), sizeof out);
    return out;
  }
};

// What C_SignInit or C_VerifyInit leaves for the call that follows. It holds the handle and not
// the key, so the object is looked up afresh when the operation runs.
struct Operation {
  CK_OBJECT_HANDLE key = 0;
  bool sign = true;
};

// State of one search. The own handles are fixed when the search starts and handed out first;
// after that the search continues in the layer below if forwarded is set.
struct Find {
  std::vector<CK_OBJECT_HANDLE> own;
  size_t next = 0;
  bool forwarded = false;
};

// Guards the three maps below and each load, change and save of a token file. The mutex is not
// recursive, so helpers such as Locate, HandleOf and TakeOperation expect the caller to hold it
// and must not lock it themselves.
std::mutex g_lock;
// A copy of the entries as they were before fwd_dstu_install replaced them. Calling through it is
// what keeps a forwarded call from coming back into this layer.
CK_FUNCTION_LIST g_next;  // the layer below (SoftHSM2)
// Atomic because fwd_dstu_big_endian_values sets it without taking g_lock.
std::atomic<int> g_bigEndian{0};
std::map<CK_SESSION_HANDLE, Find> g_finds;
std::map<CK_SESSION_HANDLE, Operation> g_operations;
// Process handles of stored objects: (token serial, object number).
std::map<CK_OBJECT_HANDLE, std::pair<std::string, uint32_t>> g_handles;

// Attribute values are kept as PKCS#11 passes them, in the machine's byte order and the full width
// of CK_ULONG, so that Matches can compare them byte by byte with a caller's template.
Bytes FromUlong(CK_ULONG value) {
  Bytes b(sizeof value);
  memcpy(b.data(), &value, sizeof value);
  return b;
}
Bytes FromBool(bool value) { return Bytes{static_cast<uint8_t>(value ? 1 : 0)}; }

// The part of SOFTHSM2_CONF before its last slash: "/tmp/t1/softhsm2.conf" gives "/tmp/t1", and a
// bare "softhsm2.conf" gives the current folder ".".
std::string StoreFolder() {
  const char* conf = getenv("SOFTHSM2_CONF");
  if (conf == nullptr) return "";
  std::string folder(conf);
  const size_t slash = folder.rfind('/');
  return slash == std::string::npos ? "." : folder.substr(0, slash);
}

// PKCS#11 text fields have a fixed width, are padded with blanks and have no terminator, so the
// size must come from the caller. "ab12" followed by blanks becomes "ab12", which is then fit for
// a file name.
std::string Trimmed(const CK_UTF8CHAR* text, size_t size) {
  std::string s(reinterpret_cast<const char*>(text), size);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string SerialOfSlot(CK_SLOT_ID slot) {
  CK_TOKEN_INFO info{};
  if (g_next.C_GetTokenInfo(slot, &info) != CKR_OK) return "";
  return Trimmed(info.serialNumber, sizeof info.serialNumber);
}

struct SessionView {
  std::string serial;
  bool user = false;  // logged in as user
  bool writable = false;
};

// Asks the layer below on each call instead of remembering logins, because C_Login and C_Logout do
// not pass through this layer. An empty serial counts as failure, since the file could not be
// named without it.
bool ViewOf(CK_SESSION_HANDLE session, SessionView& view) {
  CK_SESSION_INFO info{};
  if (g_next.C_GetSessionInfo(session, &info) != CKR_OK) return false;
  view.serial = SerialOfSlot(info.slotID);
  // Only the two user states open private objects; a security officer's session is treated like a
  // public one.
  view.user = info.state == CKS_RO_USER_FUNCTIONS || info.state == CKS_RW_USER_FUNCTIONS;
  view.writable = (info.flags & CKF_RW_SESSION) != 0;
  return !view.serial.empty();
}

std::string StorePath(const std::string& serial) { return StoreFolder() + "/vy-dstu-" + serial + ".objects"; }

// The file: object count, then per object its number, attribute count and
// (type, length, bytes) triples, all numbers as 8-byte values.
std::vector<Object> Load(const std::string& serial) {
  // A missing file gives an empty list, which is the normal state of a token without such keys. A
  // file that ends early gives the objects read completely before the break; the object being read
  // is dropped.
  std::vector<Object> objects;
  std::ifstream in(StorePath(serial), std::ios::binary);
  auto read = [&in](uint64_t& v) { return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v)); };
  uint64_t count = 0;
  if (!read(count)) return objects;
  for (uint64_t i = 0; i < count && i < 100000; ++i) {
    Object o;
    uint64_t number = 0, attributes = 0;
    if (!read(number) || !read(attributes)) break;
    o.number = static_cast<uint32_t>(number);
    for (uint64_t a = 0; a < attributes && a < 1000; ++a) {
      uint64_t type = 0, length = 0;
      // The length is checked before the buffer is allocated, so a damaged file cannot ask for
      // more than 1048576 bytes for one value.
      if (!read(type) || !read(length) || length > (1u << 20)) return objects;
      Bytes value(length);
      if (length != 0 && !in.read(reinterpret_cast<char*>(value.data()), static_cast<std::streamsize>(length)))
        return objects;
      o.attributes[static_cast<CK_ATTRIBUTE_TYPE>(type)] = std::move(value);
    }
    objects.push_back(std::move(o));
  }
  return objects;
}

// Writes the whole list to a temporary file and then renames it over the old one. A reader in
// another process thus opens either the old list or the new one, and a failed write leaves the old
// file in place.
bool Save(const std::string& serial, const std::vector<Object>& objects) {
  const std::string path = StorePath(serial), temporary = path + ".new";
  {
    // The inner block closes the stream, and so flushes it, before the rename.
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    auto write = [&out](uint64_t v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); };
    write(objects.size());
    for (const Object& o : objects) {
      write(o.number);
      write(o.attributes.size());
      for (const auto& [type, value] : o.attributes) {
        write(type);
        write(value.size());
        out.write(reinterpret_cast<const char*>(value.data()), static_cast<std::streamsize>(value.size()));
      }
    }
    if (!out) return false;
  }
  return rename(temporary.c_str(), path.c_str()) == 0;
}

// Returns the same handle for the same object throughout the process, so that repeated searches
// agree with each other and with the handle given at creation.
CK_OBJECT_HANDLE HandleOf(const std::string& serial, uint32_t number) {
  for (const auto& [handle, where] : g_handles)
    if (where.first == serial && where.second == number) return handle;
  // The first object gets 0x5D000001, the second 0x5D000002. This is unique because entries are
  // never removed from g_handles; erasing one would shrink the size and make the next handle
  // collide with one in use.
  const CK_OBJECT_HANDLE handle = kOwnHandleBase + g_handles.size() + 1;
  g_handles[handle] = {serial, number};
  return handle;
}

// Both ends are excluded: the base itself is never given out, as HandleOf starts one above it. A
// handle in the range still has to pass Locate, which rejects those this process did not give out.
bool IsOwnHandle(CK_OBJECT_HANDLE handle) { return handle > kOwnHandleBase && handle < kOwnHandleBase + 0x1000000; }

// An object without CKA_PRIVATE counts as private, so it is hidden until the user logs in.
bool Visible(const Object& o, const SessionView& view) { return view.user || !o.flag(CKA_PRIVATE, true); }

// The stored object of a handle, seen from the session: its index in objects, or -1.
int Locate(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE handle, SessionView& view, std::vector<Object>& objects) {
  auto it = g_handles.find(handle);
  // ViewOf runs here and fills view as a side effect. The serial check then refuses a handle that
  // belongs to another token than the session's.
  if (it == g_handles.end() || !ViewOf(session, view) || it->second.first != view.serial) return -1;
  // The freshly loaded list is left with the caller, who may change the entry at the returned
  // index and pass the same list to Save. The index means nothing for another load.
  objects = Load(view.serial);
  for (size_t i = 0; i < objects.size(); ++i)
    if (objects[i].number == it->second.second) return Visible(objects[i], view) ? static_cast<int>(i) : -1;
  return -1;
}

// One above the highest number in use, without filling gaps: objects 1 and 3 give 4, and an empty
// list gives 1.
uint32_t NextNumber(const std::vector<Object>& objects) {
  uint32_t top = 0;
  for (const Object& o : objects) top = std::max(top, o.number);
  return top + 1;
}

// The first well-formed CKA_KEY_TYPE decides. A template without one is not ours and goes to the
// layer below.
bool IsOwnKeyTemplate(const CK_ATTRIBUTE* t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    if (t[i].type == CKA_KEY_TYPE && t[i].pValue != nullptr && t[i].ulValueLen == sizeof(CK_KEY_TYPE)) {
      CK_KEY_TYPE type = 0;
      // Copied with memcpy because the caller's pointer need not be aligned for a CK_KEY_TYPE.
      memcpy(&type, t[i].pValue, sizeof type);
      return type == kDstuKeyType;
    }
  }
  return false;
}

// Copies the bytes, since a template belongs to the caller and may vanish after the call. An
// existing attribute is overwritten, and when a type occurs twice the last one stays; a null value
// is kept as empty.
void Take(Object& o, const CK_ATTRIBUTE* t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    const auto* p = static_cast<const uint8_t*>(t[i].pValue);
    o.attributes[t[i].type] = p == nullptr ? Bytes() : Bytes(p, p + t[i].ulValueLen);
  }
}

// Attributes a token sets itself on a key it keeps.
void AddDefaults(Object& o, CK_OBJECT_CLASS objectClass, bool generated) {
  // emplace leaves an existing entry alone, so what the caller's template said wins. This is why
  // Take has to run before AddDefaults.
  auto setDefault = [&o](CK_ATTRIBUTE_TYPE type, Bytes value) { o.attributes.emplace(type, std::move(value)); };
  setDefault(CKA_CLASS, FromUlong(objectClass));
  setDefault(CKA_KEY_TYPE, FromUlong(kDstuKeyType));
  setDefault(CKA_TOKEN, FromBool(false));
  setDefault(CKA_PRIVATE, FromBool(objectClass == CKO_PRIVATE_KEY));
  setDefault(CKA_MODIFIABLE, FromBool(true));
  setDefault(CKA_LABEL, Bytes());
  setDefault(CKA_ID, Bytes());
  setDefault(CKA_DERIVE, FromBool(false));
  setDefault(CKA_LOCAL, FromBool(generated));
  if (objectClass == CKO_PRIVATE_KEY) {
    setDefault(CKA_SENSITIVE, FromBool(true));
    setDefault(CKA_EXTRACTABLE, FromBool(false));
    setDefault(CKA_SIGN, FromBool(true));
    setDefault(CKA_DECRYPT, FromBool(false));
    setDefault(CKA_SIGN_RECOVER, FromBool(false));
    setDefault(CKA_UNWRAP, FromBool(false));
    setDefault(CKA_ALWAYS_AUTHENTICATE, FromBool(false));
    // Assigned rather than defaulted, so a template cannot claim them. Both are true just for a
    // key generated here: an imported key was known outside the token, whatever its present flags
    // say.
    o.attributes[CKA_ALWAYS_SENSITIVE] = FromBool(generated && o.flag(CKA_SENSITIVE, true));
    o.attributes[CKA_NEVER_EXTRACTABLE] = FromBool(generated && !o.flag(CKA_EXTRACTABLE, false));
  } else {
    setDefault(CKA_VERIFY, FromBool(true));
    setDefault(CKA_ENCRYPT, FromBool(false));
    setDefault(CKA_VERIFY_RECOVER, FromBool(false));
    setDefault(CKA_WRAP, FromBool(false));
  }
}

// --- DSTU 4145 through the key methods registered in the process

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, PkeyFree>;

// The algorithm's SEQUENCE parameter from a CKA_EC_PARAMS value (its DER).
ASN1_STRING* ParamsSequence(const Bytes& params) {
  const unsigned char* p = params.data();
  ASN1_TYPE* type = d2i_ASN1_TYPE(nullptr, &p, static_cast<long>(params.size()));
  ASN1_STRING* out = nullptr;
  if (type != nullptr && type->type == V_ASN1_SEQUENCE) {
    out = type->value.sequence;
    // Takes the string out of its wrapper, otherwise ASN1_TYPE_free would free it too. The caller
    // owns the result, which is null for parameters that are not a SEQUENCE, such as a named
    // curve's OID.
    type->value.sequence = nullptr;
  }
  ASN1_TYPE_free(type);
  return out;
}

// A dstu4145le key of the parameters and the little-endian private scalar.
PkeyPtr PrivateKeyOf(const Bytes& params, const Bytes& littleEndian) {
  // Builds a PKCS#8 structure in memory and has OpenSSL decode it, so the key methods registered
  // for the OID make the key, as they would for a key read from a file.
  ASN1_STRING* sequence = ParamsSequence(params);
  if (sequence == nullptr || littleEndian.empty()) {
    ASN1_STRING_free(sequence);
    return nullptr;
  }
  PKCS8_PRIV_KEY_INFO* info = PKCS8_PRIV_KEY_INFO_new();
  // A separate copy from OpenSSL's allocator is needed because PKCS8_pkey_set0 takes over the
  // buffer and info frees it later.
  auto* octets = static_cast<unsigned char*>(OPENSSL_memdup(littleEndian.data(), littleEndian.size()));
  EVP_PKEY* key = nullptr;
  if (info != nullptr && octets != nullptr &&
      PKCS8_pkey_set0(info, OBJ_txt2obj(kDstuLeOid, 1), 0, V_ASN1_SEQUENCE, sequence, octets,
                      static_cast<int>(littleEndian.size())) == 1) {
    key = EVP_PKCS82PKEY(info);
  } else {
    // When the set0 call did not succeed, the scalar and the parameters still belong to this
    // function. The scalar is wiped as well as freed. After success, freeing them here would be a
    // double free.
    OPENSSL_clear_free(octets, littleEndian.size());
    ASN1_STRING_free(sequence);
  }
  PKCS8_PRIV_KEY_INFO_free(info);
  return PkeyPtr(key);
}

PkeyPtr PublicKeyOf(const Bytes& params, const Bytes& point) {
  ASN1_STRING* sequence = ParamsSequence(params);
  X509_PUBKEY* pub = X509_PUBKEY_new();
  // As in PrivateKeyOf, the set0 call takes over bits and sequence on success, and the other
  // branch frees them on failure.
  auto* bits = static_cast<unsigned char*>(OPENSSL_memdup(point.data(), point.size()));
  EVP_PKEY* key = nullptr;
  if (sequence != nullptr && pub != nullptr && bits != nullptr &&
      X509_PUBKEY_set0_param(pub, OBJ_txt2obj(kDstuLeOid, 1), V_ASN1_SEQUENCE, sequence, bits,
                             static_cast<int>(point.size())) == 1) {
    // Decoded from its DER: a public key built in memory is never decoded.
    unsigned char* der = nullptr;
    const int length = i2d_X509_PUBKEY(pub, &der);
    const unsigned char* p = der;
    if (length > 0) key = d2i_PUBKEY(nullptr, &p, length);
    OPENSSL_free(der);
  } else {
    ASN1_STRING_free(sequence);
    OPENSSL_free(bits);
  }
  X509_PUBKEY_free(pub);
  return PkeyPtr(key);
}

// The stored value as the little-endian scalar.
Bytes ScalarOf(const Object& privateKey) {
  // Turns the value around on use, not on storage, so a key has to be used with the same setting
  // of fwd_dstu_big_endian_values under which its value was stored. The copy holds the secret, and
  // SignWith wipes it.
  const Bytes* value = privateKey.find(CKA_VALUE);
  if (value == nullptr) return {};
  Bytes scalar = *value;
  if (g_bigEndian.load() != 0) std::reverse(scalar.begin(), scalar.end());
  return scalar;
}

// A new pair on the parameters: the scalar as stored (see ScalarOf) and CKA_EC_POINT.
bool Generate(const Bytes& params, Bytes& value, Bytes& point) {
  const unsigned char* p = params.data();
  ASN1_TYPE* check = d2i_ASN1_TYPE(nullptr, &p, static_cast<long>(params.size()));
  // Refuses parameters that are not DER before any key work starts.
  if (check == nullptr) return false;
  ASN1_TYPE_free(check);
  // The order of the curve comes from a key of the parameters.
  const int nid = OBJ_txt2nid(kDstuLeOid);
  ASN1_STRING* sequence = ParamsSequence(params);
  if (sequence == nullptr) return false;
  const unsigned char* der = ASN1_STRING_get0_data(sequence);
  // The string of a SEQUENCE holds its complete DER, tag and length included, so it can be handed
  // on to the parameter decoder as it is.
  EVP_PKEY* shape = d2i_KeyParams(nid, nullptr, &der, ASN1_STRING_length(sequence));
  ASN1_STRING_free(sequence);
  if (shape == nullptr) return false;
  const auto* dstu = static_cast<const velmar_contract::DSTU_KEY*>(EVP_PKEY_get0(shape));
  // The group belongs to shape, so shape may be freed only after the random scalar has been drawn
  // from the group's order.
  const EC_GROUP* group = dstu != nullptr ? EC_KEY_get0_group(dstu->ec) : nullptr;
  // A new BIGNUM is zero, so the loop below draws at least once. It draws again on zero because
  // BN_priv_rand_range covers 0 to order - 1 and zero is not a usable private key.
  BIGNUM* d = BN_secure_new();
  bool ok = group != nullptr && d != nullptr;
  while (ok && BN_is_zero(d)) ok = BN_priv_rand_range(d, EC_GROUP_get0_order(group)) == 1;
  Bytes scalar;
  if (ok) {
    // Uses the shortest length that holds the number, so a scalar with a zero top byte is stored
    // shorter. For example 0x0102 becomes the bytes 02 01, or 01 02 with big-endian values on.
    scalar.resize(static_cast<size_t>(BN_num_bytes(d)));
    ok = BN_bn2lebinpad(d, scalar.data(), static_cast<int>(scalar.size())) == static_cast<int>(scalar.size());
  }
  BN_clear_free(d);
  EVP_PKEY_free(shape);
  // Builds the key exactly as SignWith will later, so parameters and scalar that the key methods
  // refuse fail here and not at the first signature.
  PkeyPtr key = ok ? PrivateKeyOf(params, scalar) : nullptr;
  if (!key) return false;
  X509_PUBKEY* pub = nullptr;
  const unsigned char* bits = nullptr;
  int length = 0;
  // The public half is derived from the private key by encoding it as a SubjectPublicKeyInfo; the
  // content of its bit string becomes CKA_EC_POINT, the form PublicKeyOf puts back.
  ok = X509_PUBKEY_set(&pub, key.get()) == 1 && X509_PUBKEY_get0_param(nullptr, &bits, &length, nullptr, pub) == 1;
  // Copied before pub is freed, because bits points into pub.
  if (ok) point.assign(bits, bits + length);
  X509_PUBKEY_free(pub);
  value = scalar;
  if (g_bigEndian.load() != 0) std::reverse(value.begin(), value.end());
  OPENSSL_cleanse(scalar.data(), scalar.size());
  return ok;
}

// Serves the size query, the short buffer and the real signature in one path. In the first two
// cases the needed size goes to outLength and nothing is signed, so dstuSign can keep the
// operation open.
CK_RV SignWith(const Object& privateKey, const uint8_t* data, size_t length, uint8_t* out, CK_ULONG* outLength) {
  const Bytes* params = privateKey.find(CKA_EC_PARAMS);
  Bytes scalar = ScalarOf(privateKey);
  PkeyPtr key = params != nullptr ? PrivateKeyOf(*params, scalar) : nullptr;
  // The key holds its own copy by now, so the scalar is wiped before any return.
  OPENSSL_cleanse(scalar.data(), scalar.size());
  if (!key) return CKR_KEY_HANDLE_INVALID;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
  size_t needed = 0;
  CK_RV rv = CKR_FUNCTION_FAILED;
  // The bare form is chosen before the size is asked for, so that the reported size and the
  // signature made below belong to the same form.
  if (ctx != nullptr && EVP_PKEY_sign_init(ctx) == 1 && EVP_PKEY_CTX_ctrl_str(ctx, "plain_on", "") > 0 &&
      EVP_PKEY_sign(ctx, nullptr, &needed, data, length) == 1) {
    if (out == nullptr) {
      *outLength = needed;
      rv = CKR_OK;
    } else if (*outLength < needed) {
      *outLength = needed;
      rv = CKR_BUFFER_TOO_SMALL;
    } else if (EVP_PKEY_sign(ctx, out, &needed, data, length) == 1) {
      *outLength = needed;
      rv = CKR_OK;
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return rv;
}

CK_RV VerifyWith(const Object& publicKey, const uint8_t* data, size_t length, const uint8_t* signature,
                 size_t signatureLength) {
  const Bytes* params = publicKey.find(CKA_EC_PARAMS);
  const Bytes* point = publicKey.find(CKA_EC_POINT);
  PkeyPtr key = params != nullptr && point != nullptr ? PublicKeyOf(*params, *point) : nullptr;
  if (!key) return CKR_KEY_HANDLE_INVALID;
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key.get(), nullptr);
  // The result 1 is a good signature, 0 a wrong one, and a negative value an error. They are kept
  // apart so that a broken setup is not reported as CKR_SIGNATURE_INVALID.
  const int ok = ctx != nullptr && EVP_PKEY_verify_init(ctx) == 1
                     ? EVP_PKEY_verify(ctx, signature, signatureLength, data, length)
                     : -1;
  EVP_PKEY_CTX_free(ctx);
  return ok == 1 ? CKR_OK : ok == 0 ? CKR_SIGNATURE_INVALID : CKR_FUNCTION_FAILED;
}

// --- the layer's entries

CK_RV dstuCreateObject(CK_SESSION_HANDLE session, CK_ATTRIBUTE* t, CK_ULONG n, CK_OBJECT_HANDLE* out) {
  if (!IsOwnKeyTemplate(t, n)) return g_next.C_CreateObject(session, t, n, out);
  std::lock_guard<std::mutex> hold(g_lock);
  SessionView view;
  if (!ViewOf(session, view)) return CKR_SESSION_HANDLE_INVALID;
  Object o;
  Take(o, t, n);
  const CK_OBJECT_CLASS objectClass = o.number_of(CKA_CLASS);
  // Checked before AddDefaults, which would otherwise fill in the class. A template without
  // CKA_CLASS reads as 0 and is refused here.
  if (objectClass != CKO_PRIVATE_KEY && objectClass != CKO_PUBLIC_KEY) return CKR_TEMPLATE_INCONSISTENT;
  AddDefaults(o, objectClass, false);
  // Comes after AddDefaults because the default of CKA_PRIVATE depends on the class: without the
  // attribute, a public key can be created before login and a private key cannot.
  if (o.flag(CKA_PRIVATE, true) && !view.user) return CKR_USER_NOT_LOGGED_IN;
  if (o.find(CKA_EC_PARAMS) == nullptr) return CKR_TEMPLATE_INCOMPLETE;
  if (objectClass == CKO_PRIVATE_KEY && o.find(CKA_VALUE) == nullptr) return CKR_TEMPLATE_INCOMPLETE;
  std::vector<Object> objects = Load(view.serial);
  o.number = NextNumber(objects);
  objects.push_back(o);
  if (!Save(view.serial, objects)) return CKR_DEVICE_ERROR;
  *out = HandleOf(view.serial, o.number);
  return CKR_OK;
}

CK_RV dstuGenerateKeyPair(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_ATTRIBUTE* pubT, CK_ULONG pubN,
                          CK_ATTRIBUTE* privT, CK_ULONG privN, CK_OBJECT_HANDLE* pubOut, CK_OBJECT_HANDLE* privOut) {
  // Here the mechanism decides and not the key type in the templates, so a null mechanism is left
  // for the layer below to answer.
  if (mechanism == nullptr || mechanism->mechanism != kDstuKeyPairGen)
    return g_next.C_GenerateKeyPair(session, mechanism, pubT, pubN, privT, privN, pubOut, privOut);
  std::lock_guard<std::mutex> hold(g_lock);
  SessionView view;
  if (!ViewOf(session, view)) return CKR_SESSION_HANDLE_INVALID;
  if (!view.user) return CKR_USER_NOT_LOGGED_IN;
  Object publicKey, privateKey;
  Take(publicKey, pubT, pubN);
  Take(privateKey, privT, privN);
  // The parameters may stand in either template, and the private one is asked first. Both keys
  // then get the same value, replacing what their own templates had.
  const Bytes* params = privateKey.find(CKA_EC_PARAMS);
  if (params == nullptr) params = publicKey.find(CKA_EC_PARAMS);
  if (params == nullptr) return CKR_TEMPLATE_INCOMPLETE;
  const Bytes domain = *params;
  Bytes value, point;
  if (!Generate(domain, value, point)) return CKR_DOMAIN_PARAMS_INVALID;
  privateKey.attributes[CKA_EC_PARAMS] = domain;
  privateKey.attributes[CKA_VALUE] = value;
  // Wipes the local copy; the value lives on in the private object and is written to the file with
  // it.
  OPENSSL_cleanse(value.data(), value.size());
  publicKey.attributes[CKA_EC_PARAMS] = domain;
  publicKey.attributes[CKA_EC_POINT] = point;
  AddDefaults(privateKey, CKO_PRIVATE_KEY, true);
  AddDefaults(publicKey, CKO_PUBLIC_KEY, true);
  for (Object* o : {&privateKey, &publicKey}) o->attributes[CKA_KEY_GEN_MECHANISM] = FromUlong(kDstuKeyPairGen);
  std::vector<Object> objects = Load(view.serial);
  // The private key is appended before the next number is taken, so the pair gets two different
  // numbers: with 4 as the highest, 5 for the private and 6 for the public key.
  privateKey.number = NextNumber(objects);
  objects.push_back(privateKey);
  publicKey.number = NextNumber(objects);
  objects.push_back(publicKey);
  // The two objects are saved in one write, so a failure does not leave half a pair in the file,
  // and no handle is given out for keys that were not stored.
  if (!Save(view.serial, objects)) return CKR_DEVICE_ERROR;
  *privOut = HandleOf(view.serial, privateKey.number);
  *pubOut = HandleOf(view.serial, publicKey.number);
  return CKR_OK;
}

CK_RV dstuDestroyObject(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object) {
  if (!IsOwnHandle(object)) return g_next.C_DestroyObject(session, object);
  std::lock_guard<std::mutex> hold(g_lock);
  SessionView view;
  std::vector<Object> objects;
  const int at = Locate(session, object, view, objects);
  if (at < 0) return CKR_OBJECT_HANDLE_INVALID;
  // The handle's entry in g_handles stays behind on purpose of HandleOf's numbering; a later
  // Locate finds no object with that number and answers -1.
  objects.erase(objects.begin() + at);
  return Save(view.serial, objects) ? CKR_OK : CKR_DEVICE_ERROR;
}

CK_RV dstuGetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* t, CK_ULONG n) {
  if (!IsOwnHandle(object)) return g_next.C_GetAttributeValue(session, object, t, n);
  std::lock_guard<std::mutex> hold(g_lock);
  SessionView view;
  std::vector<Object> objects;
  const int at = Locate(session, object, view, objects);
  if (at < 0) return CKR_OBJECT_HANDLE_INVALID;
  const Object& o = objects[static_cast<size_t>(at)];
  CK_RV rv = CKR_OK;
  // Goes through the whole template even after an error, as PKCS#11 asks, so the caller gets the
  // readable attributes and sees the others marked as unavailable.
  for (CK_ULONG i = 0; i < n; ++i) {
    const Bytes* value = o.find(t[i].type);
    // The private value is withheld if it is sensitive or not extractable, and missing flags count
    // as the strict case. Even its length is not told, because this test comes before the one for
    // a size query.
    if (t[i].type == CKA_VALUE && o.number_of(CKA_CLASS) == CKO_PRIVATE_KEY &&
        (o.flag(CKA_SENSITIVE, true) || !o.flag(CKA_EXTRACTABLE, false))) {
      t[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
      // Replaces an error noted earlier, while the other branches set theirs only if none was
      // noted. With an unknown type first and a withheld value second, the call returns
      // CKR_ATTRIBUTE_SENSITIVE.
      rv = CKR_ATTRIBUTE_SENSITIVE;
    } else if (value == nullptr) {
      t[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
      if (rv == CKR_OK) rv = CKR_ATTRIBUTE_TYPE_INVALID;
    } else if (t[i].pValue == nullptr) {
      t[i].ulValueLen = value->size();
    } else if (t[i].ulValueLen < value->size()) {
      t[i].ulValueLen = CK_UNAVAILABLE_INFORMATION;
      if (rv == CKR_OK) rv = CKR_BUFFER_TOO_SMALL;
    } else {
      if (!value->empty()) memcpy(t[i].pValue, value->data(), value->size());
      t[i].ulValueLen = value->size();
    }
  }
  return rv;
}

CK_RV dstuSetAttributeValue(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE object, CK_ATTRIBUTE* t, CK_ULONG n) {
  if (!IsOwnHandle(object)) return g_next.C_SetAttributeValue(session, object, t, n);
  std::lock_guard<std::mutex> hold(g_lock);
  SessionView view;
  std::vector<Object> objects;
  const int at = Locate(session, object, view, objects);
  if (at < 0) return CKR_OBJECT_HANDLE_INVALID;
  Object& o = objects[static_cast<size_t>(at)];
  // The checks on the object and on the whole template come before Take, so a refused call changes
  // nothing.
  if (!o.flag(CKA_MODIFIABLE, true)) return CKR_ATTRIBUTE_READ_ONLY;
  for (CK_ULONG i = 0; i < n; ++i)
    if (t[i].type == CKA_CLASS || t[i].type == CKA_KEY_TYPE || t[i].type == CKA_VALUE) return CKR_ATTRIBUTE_READ_ONLY;
  Take(o, t, n);
  return Save(view.serial, objects) ? CKR_OK : CKR_DEVICE_ERROR;
}

// Each attribute of the template must be present with the same length and bytes. An empty template
// therefore matches any object.
bool Matches(const Object& o, const CK_ATTRIBUTE* t, CK_ULONG n) {
  for (CK_ULONG i = 0; i < n; ++i) {
    const Bytes* value = o.find(t[i].type);
    if (value == nullptr || value->size() != t[i].ulValueLen) return false;
    if (t[i].ulValueLen != 0 && memcmp(value->data(), t[i].pValue, t[i].ulValueLen) != 0) return false;
  }
  return true;
}

CK_RV dstuFindObjectsInit(CK_SESSION_HANDLE session, CK_ATTRIBUTE* t, CK_ULONG n) {
  std::lock_guard<std::mutex> hold(g_lock);
  Find find;
  SessionView view;
  // Failure to view the session is not reported here; own results just stay empty and the layer
  // below gives the answer for a bad session.
  if (ViewOf(session, view))
    for (const Object& o : Load(view.serial))
      if (Visible(o, view) && Matches(o, t, n)) find.own.push_back(HandleOf(view.serial, o.number));
  const CK_RV rv = g_next.C_FindObjectsInit(session, t, n);
  find.forwarded = rv == CKR_OK;
  // An error from below is passed on only when nothing was found here. Otherwise the search runs
  // on the own handles alone, with forwarded false so that the later calls leave the layer below
  // out.
  if (rv != CKR_OK && find.own.empty()) return rv;
  g_finds[session] = std::move(find);
  return CKR_OK;
}

CK_RV dstuFindObjects(CK_SESSION_HANDLE session, CK_OBJECT_HANDLE* out, CK_ULONG max, CK_ULONG* count) {
  std::unique_lock<std::mutex> hold(g_lock);
  auto it = g_finds.find(session);
  if (it == g_finds.end()) {
    hold.unlock();
    return g_next.C_FindObjects(session, out, max, count);
  }
  Find& find = it->second;
  // Own handles first, then the rest of the buffer from below. With three own objects and max 2,
  // the first call gives two; the second gives the third and asks below for one more.
  CK_ULONG filled = 0;
  while (filled < max && find.next < find.own.size()) out[filled++] = find.own[find.next++];
  // Copied while the lock is held, because find refers into g_finds and may not be used after the
  // unlock.
  const bool forwarded = find.forwarded;
  hold.unlock();
  if (filled < max && forwarded) {
    CK_ULONG more = 0;
    const CK_RV rv = g_next.C_FindObjects(session, out + filled, max - filled, &more);
    if (rv != CKR_OK) return rv;
    filled += more;
  }
  *count = filled;
  return CKR_OK;
}

CK_RV dstuFindObjectsFinal(CK_SESSION_HANDLE session) {
  std::unique_lock<std::mutex> hold(g_lock);
  auto it = g_finds.find(session);
  if (it == g_finds.end()) {
    hold.unlock();
    return g_next.C_FindObjectsFinal(session);
  }
  // The layer below is closed only if its search was opened; otherwise it would answer that no
  // search is active.
  const bool forwarded = it->second.forwarded;
  g_finds.erase(it);
  hold.unlock();
  return forwarded ? g_next.C_FindObjectsFinal(session) : CKR_OK;
}

CK_RV StartOperation(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key, bool sign) {
  std::lock_guard<std::mutex> hold(g_lock);
  SessionView view;
  std::vector<Object> objects;
  // The key is checked before the mechanism, so an unknown or hidden key gives
  // CKR_KEY_HANDLE_INVALID whatever the mechanism is.
  const int at = Locate(session, key, view, objects);
  if (at < 0) return CKR_KEY_HANDLE_INVALID;
  if (mechanism == nullptr || mechanism->mechanism != kDstuSign) return CKR_MECHANISM_INVALID;
  const Object& o = objects[static_cast<size_t>(at)];
  if (o.number_of(CKA_CLASS) != (sign ? CKO_PRIVATE_KEY : CKO_PUBLIC_KEY)) return CKR_KEY_TYPE_INCONSISTENT;
  // The fallback is false, but AddDefaults sets CKA_SIGN or CKA_VERIFY to true, so this refuses
  // keys whose template or later change turned the use off.
  if (!o.flag(sign ? CKA_SIGN : CKA_VERIFY, false)) return CKR_KEY_FUNCTION_NOT_PERMITTED;
  g_operations[session] = Operation{key, sign};
  return CKR_OK;
}

CK_RV dstuSignInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
  if (!IsOwnHandle(key)) return g_next.C_SignInit(session, mechanism, key);
  return StartOperation(session, mechanism, key, true);
}

CK_RV dstuVerifyInit(CK_SESSION_HANDLE session, CK_MECHANISM* mechanism, CK_OBJECT_HANDLE key) {
  if (!IsOwnHandle(key)) return g_next.C_VerifyInit(session, mechanism, key);
  return StartOperation(session, mechanism, key, false);
}

// The object of the session's operation of that kind; false when there is none.
bool TakeOperation(CK_SESSION_HANDLE session, bool sign, Object& key, bool keep) {
  auto it = g_operations.find(session);
  if (it == g_operations.end() || it->second.sign != sign) return false;
  // Read before the erase, which makes the iterator invalid.
  const CK_OBJECT_HANDLE handle = it->second.key;
  if (!keep) g_operations.erase(it);
  SessionView view;
  std::vector<Object> objects;
  // Looks the key up again, so a key destroyed or hidden by a logout since the init call is not
  // used.
  const int at = Locate(session, handle, view, objects);
  if (at < 0) return false;
  key = objects[static_cast<size_t>(at)];
  return true;
}

CK_RV dstuSign(CK_SESSION_HANDLE session, CK_BYTE* data, CK_ULONG length, CK_BYTE* out, CK_ULONG* outLength) {
  std::unique_lock<std::mutex> hold(g_lock);
  // The count is tested first so that the index operator cannot insert an empty operation. A
  // session without a signature started here may have one started below, so the call goes on.
  if (g_operations.count(session) == 0 || !g_operations[session].sign) {
    hold.unlock();
    return g_next.C_Sign(session, data, length, out, outLength);
  }
  Object key;
  // Kept for now, since whether the operation ends depends on the result of SignWith.
  if (!TakeOperation(session, true, key, true)) {
    g_operations.erase(session);
    return CKR_KEY_HANDLE_INVALID;
  }
  const CK_RV rv = SignWith(key, data, length, out, outLength);
  // A size query or a short buffer keeps the operation, as the standard says.
  if (!(rv == CKR_BUFFER_TOO_SMALL || (rv == CKR_OK && out == nullptr))) g_operations.erase(session);
  return rv;
}

CK_RV dstuVerify(CK_SESSION_HANDLE session, CK_BYTE* data, CK_ULONG length, CK_BYTE* signature,
                 CK_ULONG signatureLength) {
  std::unique_lock<std::mutex> hold(g_lock);
  if (g_operations.count(session) == 0 || g_operations[session].sign) {
    hold.unlock();
    return g_next.C_Verify(session, data, length, signature, signatureLength);
  }
  Object key;
  // Unlike signing, verification has no size query, so the operation is ended before the check and
  // any result, good or bad, needs a new C_VerifyInit.
  if (!TakeOperation(session, false, key, false)) return CKR_KEY_HANDLE_INVALID;
  return VerifyWith(key, data, length, signature, signatureLength);
}

CK_RV dstuGetMechanismList(CK_SLOT_ID slot, CK_MECHANISM_TYPE* list, CK_ULONG* count) {
  if (count == nullptr) return CKR_ARGUMENTS_BAD;
  CK_ULONG below = 0;
  CK_RV rv = g_next.C_GetMechanismList(slot, nullptr, &below);
  if (rv != CKR_OK) return rv;
  // Room for the two vendor mechanisms appended here. If the layer below has 70, the caller is
  // told 72, and a buffer for 71 is refused with 72 in count.
  const CK_ULONG total = below + 2;
  if (list == nullptr) {
    *count = total;
    return CKR_OK;
  }
  if (*count < total) {
    *count = total;
    return CKR_BUFFER_TOO_SMALL;
  }
  // below goes in as the room left for the other layer and comes back as the number written, which
  // places the two own entries right after them.
  rv = g_next.C_GetMechanismList(slot, list, &below);
  if (rv != CKR_OK) return rv;
  list[below] = kDstuSign;
  list[below + 1] = kDstuKeyPairGen;
  *count = below + 2;
  return CKR_OK;
}

CK_RV dstuGetMechanismInfo(CK_SLOT_ID slot, CK_MECHANISM_TYPE type, CK_MECHANISM_INFO* info) {
  if (type != kDstuSign && type != kDstuKeyPairGen) return g_next.C_GetMechanismInfo(slot, type, info);
  if (info == nullptr) return CKR_ARGUMENTS_BAD;
  info->ulMinKeySize = 163;
  info->ulMaxKeySize = 509;
  info->flags = CKF_HW | (type == kDstuSign ? CKF_SIGN | CKF_VERIFY : CKF_GENERATE_KEY_PAIR);
  return CKR_OK;
}

// A token initialised again loses the keys kept here.
CK_RV dstuInitToken(CK_SLOT_ID slot, CK_UTF8CHAR* pin, CK_ULONG pinLength, CK_UTF8CHAR* label) {
  // Read before the call, because the file bears the serial the token had until now and
  // initialising may give it another.
  const std::string before = SerialOfSlot(slot);
  const CK_RV rv = g_next.C_InitToken(slot, pin, pinLength, label);
  if (rv == CKR_OK && !before.empty()) {
    std::lock_guard<std::mutex> hold(g_lock);
    remove(StorePath(before).c_str());
  }
  return rv;
}

CK_RV dstuCloseSession(CK_SESSION_HANDLE session) {
  {
    std::lock_guard<std::mutex> hold(g_lock);
    // Dropped so that a later session that gets the same handle number does not inherit a search
    // or an operation. The lock is released before the layer below is called.
    g_finds.erase(session);
    g_operations.erase(session);
  }
  return g_next.C_CloseSession(session);
}

}  // namespace

extern "C" {

// Puts the layer over the function list: entries it serves call the saved
// ones below for everything that is not a DSTU 4145 key of its own.
void fwd_dstu_install(CK_FUNCTION_LIST* list) {
  // The copy must be taken before the entries are replaced, and a list must not be passed in
  // twice: g_next would then hold this layer's own functions, and a forwarded call would call
  // itself without end. Entries not replaced here, such as C_Login, keep leading straight to the
  // layer below.
  g_next = *list;
  list->C_CreateObject = dstuCreateObject;
  list->C_GenerateKeyPair = dstuGenerateKeyPair;
  list->C_DestroyObject = dstuDestroyObject;
  list->C_GetAttributeValue = dstuGetAttributeValue;
  list->C_SetAttributeValue = dstuSetAttributeValue;
  list->C_FindObjectsInit = dstuFindObjectsInit;
  list->C_FindObjects = dstuFindObjects;
  list->C_FindObjectsFinal = dstuFindObjectsFinal;
  list->C_SignInit = dstuSignInit;
  list->C_Sign = dstuSign;
  list->C_VerifyInit = dstuVerifyInit;
  list->C_Verify = dstuVerify;
  list->C_GetMechanismList = dstuGetMechanismList;
  list->C_GetMechanismInfo = dstuGetMechanismInfo;
  list->C_InitToken = dstuInitToken;
  list->C_CloseSession = dstuCloseSession;
}

// 1: CKA_VALUE of DSTU 4145 private keys is the big-endian scalar; 0: little-endian.
__attribute__((visibility("default"))) void fwd_dstu_big_endian_values(int on) { g_bigEndian = on; }

}  // extern "C"
