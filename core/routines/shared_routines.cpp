/*
 * Free helper functions shared across the program: they turn numbers and byte strings into text,
 * hash and scramble short texts, compare dates by day, pass OpenSSL errors to the log and handle
 * extension and attribute stacks. They are largely independent of each other. The C-style
 * formatters share hexOf and boundedCopy, which keep output within the caller's buffer, and text
 * is turned into bytes by hashedTextBytes before it is hashed. The error functions work on
 * OpenSSL's per-thread queue, so they must run before other code clears it.
 */
#include "core/routines/shared_routines.h"

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/sha.h>
#include <openssl/x509v3.h>

#include <cstring>
#include <vector>

#include "core/common/core_log.h"
#include "core/common/core_settings.h"
#include "core/common/hashed_text.h"
#include "core/common/result_codes.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/gost_cipher.h"
#include "core/velmar_engine/gost_mac.h"
#include "core/velmar_engine/ossl_binding.h"
#include "rtl/log.h"
#include "rtl/timeutil.h"

namespace {

constexpr int kScrambleBuffer = 1024;
// The cipher runs over this many bytes, four GOST 28147 blocks of 8. Text beyond 32 bytes is not
// carried through.
constexpr int kScrambledBytes = 32;

// Cuts text to size - 1 bytes and terminates it: with size 4, "ABCDEF" becomes "ABC".
void boundedCopy(char* out, int size, const std::string& text) {
  if (out == nullptr || size <= 0) return;
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Writes whole digit pairs only and leaves room for the terminator: with size 6 it stops after two
// bytes, four digits, because a third pair would need seven places.
std::string hexOf(const unsigned char* p, int n, int size) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < n && static_cast<int>(out.size()) + 2 < size; ++i) {
    out += kDigits[p[i] >> 4];
    out += kDigits[p[i] & 15];
  }
  return out;
}

}  // namespace

// In plain text each byte is followed by a separator, the last one too: 0x010203 with perLine 2
// gives "01:02", a line break and "03:". A perLine of zero or less means 16, and a null number
// gives "--".
TCString BN2TCString(const BIGNUM* bn, bool html, int perLine) {
  if (bn == nullptr) return TCString("--");
  if (perLine <= 0) perLine = 16;
  std::vector<unsigned char> bytes(static_cast<size_t>(BN_num_bytes(bn)));
  if (!bytes.empty()) BN_bn2bin(bn, bytes.data());
  TCString out;
  const int n = static_cast<int>(bytes.size());
  if (!html) {
    for (int i = 0; i < n; ++i) {
      out.cat_printf("%02X", bytes[static_cast<size_t>(i)]);
      out += ((i + 1) % perLine == 0) ? "\n" : ":";
    }
    return out;
  }
  out = "<table>";
  for (int i = 0; i < n; ++i) {
    if (i % perLine == 0) {
      if (i > 0) out += "</tr>";
      out += "<tr>";
    }
    out.cat_printf("<td>%02X</td>", bytes[static_cast<size_t>(i)]);
  }
  out += "</tr></table>";
  return out;
}

char* i2str_ASN1_OCTET_STRING(char* out, int size, const ASN1_OCTET_STRING* s) {
  if (out == nullptr || size <= 0) return out;
  if (s == nullptr) {
    out[0] = '\0';
    return out;
  }
  boundedCopy(out, size, hexOf(ASN1_STRING_get0_data(s), ASN1_STRING_length(s), size));
  return out;
}

char* i2str_ASN1_INTEGER(char* out, int size, const ASN1_INTEGER* a) {
  if (out == nullptr || size <= 0) return out;
  if (a == nullptr) {
    out[0] = '\0';
    return out;
  }
  // ASN1_INTEGER keeps the magnitude in its data and the sign in its type. The minus uses one
  // place of the buffer: -255 with size 4 leaves 3 for hexOf and gives "-FF".
  std::string text = ASN1_STRING_type(a) == V_ASN1_NEG_INTEGER ? "-" : "";
  const int n = ASN1_STRING_length(a);
  text += n == 0 ? "0" : hexOf(ASN1_STRING_get0_data(a), n, size - static_cast<int>(text.size()));
  boundedCopy(out, size, text);
  return out;
}

TCString str2_sha1(const char* text) {
  unsigned char digest[SHA_DIGEST_LENGTH];
  const TCSecret bytes = hashedTextBytes(text != nullptr ? text : "");
  SHA1(bytes.bytes(), bytes.size(), digest);
  TCString out;
  out.toBase64(digest, sizeof digest);
  return out;
}

// Reads the decimal number after the last dot: "abc.42" gives 42. Without a dot or a valid number
// the answer is -1.
int scanProfileID(const TCString& text) {
  const int dot = text.lastCharPos('.');
  if (text.empty() || dot < 0) return -1;
  int value = -1;
  return text.subString(dot + 1).asInt(value, -1, 10) ? value : -1;
}

// Scrambles a short text to Base64, or back when encrypt is false, under a key that is the 32-byte
// hash of keyText. An empty result stands for failure.
TCString enlp(const TCString& keyText, const TCString& input, bool encrypt) {
  const EVP_MD* md = dstu34311_md();
  unsigned char key[32];
  unsigned keyLen = 0;
  const TCSecret keyBytes = hashedTextBytes(keyText.str());
  if (md == nullptr || EVP_Digest(keyBytes.bytes(), keyBytes.size(), key, &keyLen, md, nullptr) != 1 ||
      keyLen != sizeof key) {
    OPENSSL_cleanse(key, sizeof key);
    return {};
  }
  // Zero filling pads short input to the full 32 bytes, and after decoding those zeros end the
  // text. The extra byte leaves room for a terminator.
  std::vector<unsigned char> buffer(kScrambleBuffer + 1, 0);
  if (encrypt) {
    std::memcpy(buffer.data(), input.c_str(), static_cast<size_t>(std::min(input.length(), kScrambleBuffer)));
  } else {
    // A text longer than the buffer is not one of ours: nothing is decoded.
    if (input.fromBase64(buffer.data(), kScrambleBuffer) < 0) {
      OPENSSL_cleanse(key, sizeof key);
      return {};
    }
  }
  TVyXG28147Cipher cipher(static_cast<unsigned>(vyNid(VyObj::Gost28147Ecb)), key, encrypt ? 1 : 0, nullptr, nullptr);
  // The key is wiped before the cipher runs, which relies on the constructor having taken it over.
  OPENSSL_cleanse(key, sizeof key);
  TCString out;
  if (cipher.cipher(buffer.data(), kScrambledBytes) < vyrc::kErrorBase) {
    if (encrypt) {
      out.toBase64(buffer.data(), kScrambledBytes);
    } else {
      buffer[kScrambledBytes] = 0;
      out = reinterpret_cast<const char*>(buffer.data());
    }
  }
  OPENSSL_cleanse(buffer.data(), buffer.size());
  return out;
}

// Rounds down to midnight in steps of 86400 seconds: 100000 gives 86400. Division truncates toward
// zero, so negative times need one more day off: -1 first gives 0, then -86400.
time_t roundDate(time_t t) {
  time_t r = t - t % 86400;
  if (t < 0 && t % 86400 != 0) r -= 86400;
  return r;
}

// Zero means the same day; otherwise the result is a multiple of 86400 whose sign tells which date
// is later.
time_t cmpDate(time_t a, time_t b) { return roundDate(a) - roundDate(b); }

// True for today and for any later time, not for today alone.
bool isNowDate(time_t t, bool localTime) { return t >= roundDate(u_time(localTime)); }

void clearSSLErrors() { ERR_clear_error(); }

// ERR_get_error removes each entry as it reads it, oldest first, so the queue is empty afterwards.
// The low 20 bits of the error go into the logged code.
int logLastSSLErrors() {
  unsigned long e;
  while ((e = ERR_get_error()) != 0) {
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    vyxLog(vyrc::kCryptoLibraryError | static_cast<unsigned>(e & 0xFFFFF), "Внутренняя ошибка: %s!", text);
  }
  return 0;
}

void logSignDigest(const char* what, const EVP_MD* md) {
  if (md != nullptr)
    csOutDbgText(0x20000, "%s by digest: %s", what, OBJ_nid2ln(EVP_MD_type(md)));
  else
    csOutDbgText(0x20000, "%s by default digest", what);
}

// Removes the first match only and returns how many were removed, 0 or 1, so repeated extensions
// need repeated calls. X509v3_delete_ext merely detaches the entry, hence the free.
int delV3ExtByNid(int nid, STACK_OF(X509_EXTENSION) * extensions) {
  if (extensions == nullptr) return 0;
  const int i = X509v3_get_ext_by_NID(extensions, nid, -1);
  if (i < 0) return 0;
  X509_EXTENSION_free(X509v3_delete_ext(extensions, i));
  return 1;
}

// A deep copy, or null; a partly built stack is released.
STACK_OF(X509_ATTRIBUTE) * dupX509Attrs(const STACK_OF(X509_ATTRIBUTE) * attributes) {
  if (attributes == nullptr) return nullptr;
  STACK_OF(X509_ATTRIBUTE)* out = sk_X509_ATTRIBUTE_new_null();
  if (out == nullptr) return nullptr;
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attributes); ++i) {
    X509_ATTRIBUTE* copy = X509_ATTRIBUTE_dup(sk_X509_ATTRIBUTE_value(attributes, i));
    if (copy == nullptr || sk_X509_ATTRIBUTE_push(out, copy) == 0) {
      // A copy that could not be pushed is not yet owned by the stack, so it is freed separately;
      // freeing null is harmless.
      X509_ATTRIBUTE_free(copy);
      sk_X509_ATTRIBUTE_pop_free(out, X509_ATTRIBUTE_free);
      return nullptr;
    }
  }
  return out;
}

// Takes the first four bytes of a keyed MAC, lowest first: 01 02 03 04 gives 0x04030201 on any
// host. Null gives 0, and the result depends on dmmKey().
uint32_t idFromText(const char* text) {
  if (text == nullptr) return 0;
  unsigned char mac[8] = {};
  const TCSecret bytes = hashedTextBytes(text);
  VyX_makeImitDS(bytes.bytes(), static_cast<unsigned>(bytes.size()), dmmKey().bytes(), mac);
  return uint32_t(mac[0]) | uint32_t(mac[1]) << 8 | uint32_t(mac[2]) << 16 | uint32_t(mac[3]) << 24;
}

// UTF8String and BMPString fall to the default and must be handled by the caller.
bool isAsn1BytesTextType(int type) {
  switch (type) {
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_UTCTIME:
    case V_ASN1_GENERALIZEDTIME:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_GENERALSTRING:
    case V_ASN1_UNIVERSALSTRING:
      return true;
    default:
      return false;
  }
}
