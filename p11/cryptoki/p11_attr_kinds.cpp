/*
 * Tells how the value of a PKCS#11 attribute type is to be read: as bytes, a boolean, a CK_ULONG
 * or text. One constant table holds the pairs; the lookup by type scans it from the top, while the
 * access by index and the row count let a caller walk it. Nothing here changes at run time, so the
 * functions can be called in any order.
 */
#include "p11/cryptoki/p11_attr_kinds.h"

namespace {

struct AttrKindRow {
  CK_ATTRIBUTE_TYPE type;
  int kind;
};

// The kind also steers storage: templates keep booleans and integers apart from byte buffers, so
// changing a row changes both the printed form and where a value lives. CKA_ECDSA_PARAMS and
// CKA_EC_PARAMS are the same number, so their rows must agree; the scan reaches only the first.
const AttrKindRow kAttrKindRows[] = {
    {CKA_CLASS, akBytes}, {CKA_TOKEN, akBool}, {CKA_PRIVATE, akBool}, {CKA_LABEL, akText},
    {CKA_APPLICATION, akText}, {CKA_VALUE, akBytes}, {CKA_OBJECT_ID, akBytes},
    {CKA_CERTIFICATE_TYPE, akULong}, {CKA_ISSUER, akBytes}, {CKA_SERIAL_NUMBER, akBytes},
    {CKA_AC_ISSUER, akBytes}, {CKA_OWNER, akBytes}, {CKA_ATTR_TYPES, akBytes}, {CKA_TRUSTED, akBool},
    {CKA_CERTIFICATE_CATEGORY, akULong}, {CKA_JAVA_MIDP_SECURITY_DOMAIN, akULong}, {CKA_URL, akText},
    {CKA_HASH_OF_SUBJECT_PUBLIC_KEY, akBytes}, {CKA_HASH_OF_ISSUER_PUBLIC_KEY, akBytes},
    {CKA_CHECK_VALUE, akBytes}, {CKA_KEY_TYPE, akULong}, {CKA_SUBJECT, akBytes}, {CKA_ID, akBytes},
    {CKA_SENSITIVE, akBool}, {CKA_ENCRYPT, akBool}, {CKA_DECRYPT, akBool}, {CKA_WRAP, akBool},
    {CKA_UNWRAP, akBool}, {CKA_SIGN, akBool}, {CKA_SIGN_RECOVER, akBool}, {CKA_VERIFY, akBool},
    {CKA_VERIFY_RECOVER, akBool}, {CKA_DERIVE, akBool}, {CKA_START_DATE, akBytes}, {CKA_END_DATE, akBytes},
    {CKA_MODULUS, akBytes}, {CKA_MODULUS_BITS, akULong}, {CKA_PUBLIC_EXPONENT, akBytes},
    {CKA_PRIVATE_EXPONENT, akBytes}, {CKA_PRIME_1, akBytes}, {CKA_PRIME_2, akBytes},
    {CKA_EXPONENT_1, akBytes}, {CKA_EXPONENT_2, akBytes}, {CKA_COEFFICIENT, akBytes}, {CKA_PRIME, akBytes},
    {CKA_SUBPRIME, akBytes}, {CKA_BASE, akBytes}, {CKA_PRIME_BITS, akULong}, {CKA_SUB_PRIME_BITS, akULong},
    {CKA_VALUE_BITS, akULong}, {CKA_VALUE_LEN, akULong}, {CKA_EXTRACTABLE, akBool}, {CKA_LOCAL, akBool},
    {CKA_NEVER_EXTRACTABLE, akBool}, {CKA_ALWAYS_SENSITIVE, akBool}, {CKA_KEY_GEN_MECHANISM, akULong},
    {CKA_MODIFIABLE, akBool}, {CKA_ECDSA_PARAMS, akBytes}, {CKA_EC_PARAMS, akBytes}, {CKA_EC_POINT, akBytes},
    {CKA_ALWAYS_AUTHENTICATE, akBool}, {CKA_WRAP_WITH_TRUSTED, akBool}, {CKA_WRAP_TEMPLATE, akBytes},
    {CKA_UNWRAP_TEMPLATE, akBytes}, {CKA_HW_FEATURE_TYPE, akULong}, {CKA_RESET_ON_INIT, akBool},
    {CKA_HAS_RESET, akBool}, {CKA_PIXEL_X, akULong}, {CKA_PIXEL_Y, akULong}, {CKA_RESOLUTION, akULong},
    {CKA_CHAR_ROWS, akULong}, {CKA_CHAR_COLUMNS, akULong}, {CKA_COLOR, akULong},
    {CKA_BITS_PER_PIXEL, akULong}, {CKA_CHAR_SETS, akText}, {CKA_ENCODING_METHODS, akText},
    {CKA_MIME_TYPES, akText}, {CKA_MECHANISM_TYPE, akULong}, {CKA_REQUIRED_CMS_ATTRIBUTES, akBytes},
    {CKA_DEFAULT_CMS_ATTRIBUTES, akBytes}, {CKA_ALLOWED_MECHANISMS, akBytes}, {CKA_VENDOR_DEFINED, akBytes},
};

constexpr int kCount = static_cast<int>(sizeof kAttrKindRows / sizeof kAttrKindRows[0]);
// A row added or removed stops the build until this number is adjusted.
static_assert(kCount == 82, "one row per attribute type, CKA_EC_PARAMS under both of its names");

}  // namespace

// Unlisted types, vendor ones included, count as bytes and so print as hex.
int attrValueTypeByID(CK_ATTRIBUTE_TYPE type) {
  for (const AttrKindRow& row : kAttrKindRows)
    if (row.type == type) return row.kind;
  return akBytes;
}

// 0 is also the value of CKA_CLASS, the type in row 0, so a loop must stop at attrKindRowCount()
// and not at a 0 result.
CK_ATTRIBUTE_TYPE attrTypeAt(int index) { return index >= 0 && index < kCount ? kAttrKindRows[index].type : 0; }

int attrKindRowCount() { return kCount; }
