// A test-only engine offering GOST 28147 in ECB mode under the system's
// object, with the S-box control of the velmar engine's contract. It stands in
// for the velmar engine until that engine has its national ciphers; its
// output is checked against published vectors and Debian's GOST engine.
#include <openssl/engine.h>
#include <openssl/evp.h>
#include <openssl/objects.h>

#include <cstdint>
#include <cstring>

#include "core/velmar_engine/velmar_engine_contract.h"

namespace {

constexpr const char* kId = "vy_gost_ecb_test";

// The state of one cipher context. OpenSSL hands it out zeroed, so sboxSet starts as false. The
// S-box is kept unpacked, one 4-bit value per byte, as eight rows of 16.
struct EcbData {
  uint32_t key[8];
  unsigned char sbox[128];
  bool sboxSet;
};

// Both are filled in by bind and read by ciphers. The cipher object is not freed, because the
// engine and the library's name table keep referring to it.
EVP_CIPHER* g_cipher = nullptr;
int g_nid = 0;

uint32_t load32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void store32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Row g of the S-box replaces nibble g, counted from the lowest: for x = 0x21 the first two
// lookups are s[1] and s[16 + 2]. The result is then rotated left by 11 bits, and 21 is the other
// half of 32.
uint32_t f(uint32_t x, const unsigned char* s) {
  uint32_t y = 0;
  for (int g = 0; g < 8; ++g) y |= uint32_t(s[16 * g + ((x >> (4 * g)) & 15)] & 15) << (4 * g);
  return (y << 11) | (y >> 21);
}

// Encryption runs through the key words 0 to 7 three times and then once from 7 down to 0;
// decryption goes up once and down three times. Round 24 of encryption and round 8 of decryption
// both use word 7. Both input halves are loaded before anything is stored, so in and out may be
// the same buffer.
void block(const EcbData& d, bool encrypt, const unsigned char* in, unsigned char* out) {
  uint32_t n1 = load32(in), n2 = load32(in + 4);
  for (int i = 0; i < 32; ++i) {
    const int k = encrypt ? (i < 24 ? i % 8 : 7 - i % 8) : (i < 8 ? i : 7 - i % 8);
    const uint32_t t = n2 ^ f(n1 + d.key[k], d.sbox);
    n2 = n1;
    n1 = t;
  }
  // The halves are stored swapped, which undoes the exchange of the last round and lets the same
  // loop decrypt.
  store32(out, n2);
  store32(out + 4, n1);
}

// The high nibble comes first: 0xA9 becomes 10, 9. 64 packed bytes fill 128.
void unpack(const unsigned char* packed, unsigned char* out) {
  for (int i = 0; i < 64; ++i) {
    out[2 * i] = packed[i] >> 4;
    out[2 * i + 1] = packed[i] & 15;
  }
}

// DSTU 4145-2002 DKE No. 1, the default S-box.
constexpr unsigned char kDke1[64] = {
    0xA9, 0xD6, 0xEB, 0x45, 0xF1, 0x3C, 0x70, 0x82, 0x80, 0xC4, 0x96, 0x7B, 0x23, 0x1F, 0x5E, 0xAD,
    0xF6, 0x58, 0xEB, 0xA4, 0xC0, 0x37, 0x29, 0x1D, 0x38, 0xD9, 0x6B, 0xF0, 0x25, 0xCA, 0x4E, 0x17,
    0xF8, 0xE9, 0x72, 0x0D, 0xC6, 0x15, 0xB4, 0x3A, 0x28, 0x97, 0x5F, 0x0B, 0xC1, 0xDE, 0xA3, 0x64,
    0x38, 0xB5, 0x64, 0xEA, 0x2C, 0x17, 0x9F, 0xD0, 0x12, 0x3E, 0x6D, 0xB8, 0xFA, 0xC5, 0x79, 0x04};

int ecbInit(EVP_CIPHER_CTX* ctx, const unsigned char* key, const unsigned char*, int) {
  auto* d = static_cast<EcbData*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  // The default applies only if no S-box was chosen, so one installed through ecbCtrl before the
  // key is kept.
  if (!d->sboxSet) {
    unpack(kDke1, d->sbox);
    d->sboxSet = true;
  }
  if (key != nullptr)
    for (int i = 0; i < 8; ++i) d->key[i] = load32(key + 4 * i);
  return 1;
}

int ecbDo(EVP_CIPHER_CTX* ctx, unsigned char* out, const unsigned char* in, size_t len) {
  // The cipher is declared with block size 1, so EVP does not collect partial blocks and this
  // check has to refuse them.
  if (len % 8 != 0) return 0;
  const auto* d = static_cast<const EcbData*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  const bool encrypt = EVP_CIPHER_CTX_encrypting(ctx) != 0;
  for (size_t i = 0; i < len; i += 8) block(*d, encrypt, in + i, out + i);
  return 1;
}

int ecbCtrl(EVP_CIPHER_CTX* ctx, int type, int arg, void* ptr) {
  // -1 tells EVP that the control is unknown, while 0 reports a known control with a wrong size or
  // a null pointer.
  if (type != velmar_contract::kCtrlSetPackedSbox) return -1;
  if (arg != velmar_contract::kPackedSboxSize || ptr == nullptr) return 0;
  auto* d = static_cast<EcbData*>(EVP_CIPHER_CTX_get_cipher_data(ctx));
  unpack(static_cast<const unsigned char*>(ptr), d->sbox);
  d->sboxSet = true;
  return 1;
}

// OpenSSL calls this in two ways: with a null cipher it asks for the list of identifiers and their
// count, otherwise for the cipher of one identifier.
int ciphers(ENGINE*, const EVP_CIPHER** cipher, const int** nids, int nid) {
  // Static, because the caller keeps reading the list after the return.
  static int list[1];
  if (cipher == nullptr) {
    list[0] = g_nid;
    *nids = list;
    return 1;
  }
  *cipher = (nid == g_nid) ? g_cipher : nullptr;
  return *cipher != nullptr ? 1 : 0;
}

int bind(ENGINE* e, const char* id) {
  if (id != nullptr && std::strcmp(id, kId) != 0) return 0;
  const auto& obj = velmar_contract::kGost28147Ecb;
  // The object may already have been registered elsewhere in the process; creating it twice would
  // fail, so an existing identifier is reused.
  g_nid = OBJ_txt2nid(obj.oid);
  if (g_nid == NID_undef) g_nid = OBJ_create(obj.oid, obj.shortName, obj.longName);
  if (g_nid == NID_undef) return 0;
  // Block size 1 and a 32-byte key. With a block size of 1 EVP neither buffers nor pads, so the
  // output is as long as the input.
  g_cipher = EVP_CIPHER_meth_new(g_nid, 1, 32);
  if (g_cipher == nullptr || !EVP_CIPHER_meth_set_flags(g_cipher, EVP_CIPH_ECB_MODE) ||
      !EVP_CIPHER_meth_set_init(g_cipher, ecbInit) || !EVP_CIPHER_meth_set_do_cipher(g_cipher, ecbDo) ||
      !EVP_CIPHER_meth_set_ctrl(g_cipher, ecbCtrl) ||
      !EVP_CIPHER_meth_set_impl_ctx_size(g_cipher, sizeof(EcbData)))
    return 0;
  // Found by name like the velmar engine's ciphers: the name table knows it.
  EVP_add_cipher(g_cipher);
  return ENGINE_set_id(e, kId) && ENGINE_set_name(e, "GOST 28147 ECB for tests") &&
         ENGINE_set_ciphers(e, ciphers);
}

}  // namespace

extern "C" {
// These macros export the entry points that OpenSSL's dynamic engine loader looks up by name,
// hence the C linkage around them.
IMPLEMENT_DYNAMIC_CHECK_FN()
IMPLEMENT_DYNAMIC_BIND_FN(bind)
}
