/*
 * Turns a token name into the ASN.1 token-information value and such a value back into display
 * text, and offers both conversions to the crypto library as one extension method. Building splits
 * the name into a three-character prefix and a serial and adds the API version. Printing takes the
 * prefix from the numeric type, not from the stored manufacturer text. The library can decode or
 * print the extension by its NID once registerTokenInfoMethod() has run.
 */
#include "core/ext/token_info.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

#include "core/csp_contract/csp_contract.h"
#include "core/ext/guarded_callback.h"
#include "core/oid/national_objects.h"

ASN1_CHOICE(TOKEN_ENTRY) = {
    ASN1_SIMPLE(TOKEN_ENTRY, value.str, ASN1_IA5STRING),
    ASN1_SIMPLE(TOKEN_ENTRY, value.stNull, ASN1_NULL),
} ASN1_CHOICE_END(TOKEN_ENTRY)
IMPLEMENT_ASN1_FUNCTIONS(TOKEN_ENTRY)

ASN1_SEQUENCE(TOKEN_INFO) = {
    ASN1_SIMPLE(TOKEN_INFO, tokenType, LONG),
    ASN1_SIMPLE(TOKEN_INFO, Manfr, TOKEN_ENTRY),
    ASN1_SIMPLE(TOKEN_INFO, serial, TOKEN_ENTRY),
    ASN1_OPT(TOKEN_INFO, generatedBy, ASN1_IA5STRING),
} ASN1_SEQUENCE_END(TOKEN_INFO)
IMPLEMENT_ASN1_FUNCTIONS(TOKEN_INFO)

namespace {

// Selector and union member are set together, because the ASN.1 templates use the selector to pick
// what to encode and free.
bool setNull(TOKEN_ENTRY* e) {
  e->type = TOKEN_ENTRY_NULL;
  e->value.stNull = ASN1_NULL_new();
  return e->value.stNull != nullptr;
}

bool setText(TOKEN_ENTRY* e, const char* text, size_t len) {
  e->type = TOKEN_ENTRY_STR;
  e->value.str = ASN1_IA5STRING_new();
  return e->value.str != nullptr && ASN1_STRING_set(e->value.str, text, static_cast<int>(len)) == 1;
}

}  // namespace

TOKEN_INFO* s2i_TOKEN_INFO(const X509V3_EXT_METHOD*, X509V3_CTX*, const char* text) {
  if (text == nullptr) return nullptr;
  const int type = VyX_GetTokenType(text);
  if (type == 0) return nullptr;
  TOKEN_INFO* info = TOKEN_INFO_new();
  if (info == nullptr) return nullptr;
  info->tokenType = type;
  TOKEN_ENTRY* manfr = TOKEN_ENTRY_new();
  TOKEN_ENTRY* serial = TOKEN_ENTRY_new();
  bool ok = manfr != nullptr && serial != nullptr;
  const size_t len = strlen(text);
  // A serial needs at least one character after the prefix: "ABC" (3) gives two NULL entries,
  // "ABC7" (4) gives "ABC" and "7".
  if (ok && len < 4)
    ok = setNull(manfr) && setNull(serial);
  else if (ok)
    ok = setText(manfr, text, 3) && setText(serial, text + 3, len - 3);
  // The selectors were left at their first alternative by TOKEN_INFO_new;
  // replace the entries wholesale.
  TOKEN_ENTRY_free(info->Manfr);
  TOKEN_ENTRY_free(info->serial);
  // The entries are attached before ok is tested, so TOKEN_INFO_free() releases them on the
  // failure path too.
  info->Manfr = manfr;
  info->serial = serial;
  const char* version = VyX_GetAPIVersionStr();
  info->generatedBy = ASN1_IA5STRING_new();
  if (info->generatedBy == nullptr || ASN1_STRING_set(info->generatedBy, version, -1) != 1) ok = false;
  if (!ok) {
    TOKEN_INFO_free(info);
    return nullptr;
  }
  return info;
}

char* i2s_TOKEN_INFO(const X509V3_EXT_METHOD*, TOKEN_INFO* value) {
  if (value == nullptr) return nullptr;
  const bool noManufacturer = value->Manfr == nullptr || value->Manfr->type == TOKEN_ENTRY_NULL;
  std::string text = VyX_GetTokenPfx(static_cast<int>(value->tokenType), noManufacturer);
  if (value->serial != nullptr && value->serial->type == TOKEN_ENTRY_STR && value->serial->value.str != nullptr) {
    const ASN1_STRING* s = value->serial->value.str;
    // Prefix and serial share 127 characters: a 3-character prefix leaves room for 124, so a
    // 130-character serial is cut to 124.
    const size_t room = text.size() >= 127 ? 0 : 127 - text.size();
    const size_t take = std::min({static_cast<size_t>(ASN1_STRING_length(s)), size_t{125}, room});
    for (size_t i = 0; i < take; ++i)
      text += static_cast<char>(toupper(ASN1_STRING_get0_data(s)[i]));
  }
  return OPENSSL_strdup(text.c_str());
}

namespace {

// The method's conversions with the exact types the crypto library calls.
char* tokenInfoI2s(const X509V3_EXT_METHOD* method, void* value) {
  return i2s_TOKEN_INFO(method, static_cast<TOKEN_INFO*>(value));
}

void* tokenInfoS2i(const X509V3_EXT_METHOD* method, X509V3_CTX* ctx, const char* text) {
  return s2i_TOKEN_INFO(method, ctx, text);
}

}  // namespace

void registerTokenInfoMethod() {
  // X509V3_EXT_add() stores the pointer, not a copy, so the method has to be static.
  static X509V3_EXT_METHOD method = [] {
    X509V3_EXT_METHOD m{};
    m.it = ASN1_ITEM_ref(TOKEN_INFO);
    m.i2s = VyxCryptoGuarded<tokenInfoI2s>::call;
    m.s2i = VyxCryptoGuarded<tokenInfoS2i>::call;
    return m;
  }();
  const int nid = vyNid(VyObj::ExtTokenInfo);
  if (nid == 0 || X509V3_EXT_get_nid(nid) != nullptr) return;
  method.ext_nid = nid;
  X509V3_EXT_add(&method);
}
