/*
 * Encodes, decodes, prints and parses several certificate extensions through method tables handed
 * to OpenSSL. ASN.1 templates describe the encodings, and callbacks convert between decoded values
 * and text. registerCoreExtensionMethods must run before the library can find these methods; from
 * then on OpenSSL calls them through VyxCryptoGuarded, which turns an exception into a queued
 * error and a null or 0 result. The callbacks share their building steps with the public helpers,
 * so text parsed by the library and values built directly follow the same rules. The last part
 * maps bit names of two stock extensions to and from their translations.
 */
#include "core/ext/own_ext_methods.h"

#include <openssl/err.h>
#include <openssl/objects.h>

#include <atomic>
#include <cstring>
#include <mutex>

#include "core/common/core_translate.h"
#include "core/common/shared_texts.h"
#include "core/ext/guarded_callback.h"
#include "core/ext/token_info.h"
#include "core/oid/national_objects.h"
#include "core/oid/oid_table.h"
#include "core/routines/shared_routines.h"
#include "rtl/TCString.h"
#include "rtl/textutil.h"

// A bare SEQUENCE OF has no struct of its own, so the item is a template over the stack type. That
// is why the encode, decode and free functions are written by hand with casts to ASN1_VALUE.
ASN1_ITEM_TEMPLATE(SUBJECT_DIRECTORY_ATTRIBUTES) =
    ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, Attributes, X509_ATTRIBUTE)
ASN1_ITEM_TEMPLATE_END(SUBJECT_DIRECTORY_ATTRIBUTES)

SUBJECT_DIRECTORY_ATTRIBUTES* d2i_SUBJECT_DIRECTORY_ATTRIBUTES(SUBJECT_DIRECTORY_ATTRIBUTES** a,
                                                               const unsigned char** in, long len) {
  // On success the library moves *in past the bytes it consumed, so a caller that still needs the
  // start of the buffer must pass a copy of the pointer.
  return reinterpret_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(
      ASN1_item_d2i(reinterpret_cast<ASN1_VALUE**>(a), in, len, ASN1_ITEM_rptr(SUBJECT_DIRECTORY_ATTRIBUTES)));
}
int i2d_SUBJECT_DIRECTORY_ATTRIBUTES(const SUBJECT_DIRECTORY_ATTRIBUTES* a, unsigned char** out) {
  return ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(a), out, ASN1_ITEM_rptr(SUBJECT_DIRECTORY_ATTRIBUTES));
}
void SUBJECT_DIRECTORY_ATTRIBUTES_free(SUBJECT_DIRECTORY_ATTRIBUTES* a) {
  ASN1_item_free(reinterpret_cast<ASN1_VALUE*>(a), ASN1_ITEM_rptr(SUBJECT_DIRECTORY_ATTRIBUTES));
}

// The parameter is OPTIONAL ANY: it is null when absent, and which type it holds depends on the
// statement's identifier. Readers must check both for null and for the type before using it.
ASN1_SEQUENCE(QCStatement) = {
    ASN1_SIMPLE(QCStatement, QCSObject, ASN1_OBJECT),
    ASN1_OPT(QCStatement, parameter, ASN1_ANY),
} ASN1_SEQUENCE_END(QCStatement)
IMPLEMENT_ASN1_FUNCTIONS(QCStatement)

ASN1_ITEM_TEMPLATE(QCStatements) = ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, Statements, QCStatement)
ASN1_ITEM_TEMPLATE_END(QCStatements)

QCStatements* d2i_QCStatements(QCStatements** a, const unsigned char** in, long len) {
  return reinterpret_cast<QCStatements*>(
      ASN1_item_d2i(reinterpret_cast<ASN1_VALUE**>(a), in, len, ASN1_ITEM_rptr(QCStatements)));
}
int i2d_QCStatements(const QCStatements* a, unsigned char** out) {
  return ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(a), out, ASN1_ITEM_rptr(QCStatements));
}
QCStatements* QCStatements_new() { return sk_QCStatement_new_null(); }
// Releases the statements together with the stack, so a statement that was pushed must not be
// freed separately.
void QCStatements_free(QCStatements* a) { sk_QCStatement_pop_free(a, QCStatement_free); }

// Field order here is encoding order: URL first, then language. The text form handled by
// parseQCEuPDSList and qcsI2r is the other way round, language before URL.
ASN1_SEQUENCE(QCEuPDS) = {
    ASN1_SIMPLE(QCEuPDS, pdsURL, ASN1_IA5STRING),
    ASN1_SIMPLE(QCEuPDS, lang, ASN1_PRINTABLESTRING),
} ASN1_SEQUENCE_END(QCEuPDS)
IMPLEMENT_ASN1_FUNCTIONS(QCEuPDS)

ASN1_ITEM_TEMPLATE(QCEuPDSList) = ASN1_EX_TEMPLATE_TYPE(ASN1_TFLG_SEQUENCE_OF, 0, PDSList, QCEuPDS)
ASN1_ITEM_TEMPLATE_END(QCEuPDSList)

QCEuPDSList* d2i_QCEuPDSList(QCEuPDSList** a, const unsigned char** in, long len) {
  return reinterpret_cast<QCEuPDSList*>(
      ASN1_item_d2i(reinterpret_cast<ASN1_VALUE**>(a), in, len, ASN1_ITEM_rptr(QCEuPDSList)));
}
int i2d_QCEuPDSList(const QCEuPDSList* a, unsigned char** out) {
  return ASN1_item_i2d(reinterpret_cast<const ASN1_VALUE*>(a), out, ASN1_ITEM_rptr(QCEuPDSList));
}
void QCEuPDSList_free(QCEuPDSList* a) { sk_QCEuPDS_pop_free(a, QCEuPDS_free); }

ASN1_SEQUENCE(QCType) = {
    ASN1_SIMPLE(QCType, qcType, ASN1_OBJECT),
} ASN1_SEQUENCE_END(QCType)
IMPLEMENT_ASN1_FUNCTIONS(QCType)

ASN1_SEQUENCE(QCSemanticsInfo) = {
    ASN1_SIMPLE(QCSemanticsInfo, id, ASN1_OBJECT),
    ASN1_SEQUENCE_OF_OPT(QCSemanticsInfo, nameRegistrationAuthorities, GENERAL_NAMES),
} ASN1_SEQUENCE_END(QCSemanticsInfo)
IMPLEMENT_ASN1_FUNCTIONS(QCSemanticsInfo)

ASN1_SEQUENCE(VPKIX_PROFILE) = {
    ASN1_SIMPLE(VPKIX_PROFILE, profileObject, ASN1_OBJECT),
} ASN1_SEQUENCE_END(VPKIX_PROFILE)
IMPLEMENT_ASN1_FUNCTIONS(VPKIX_PROFILE)

namespace {

// Null fields are replaced by empty strings because the values go to a %s format; a list item
// without a value has v->value null.
void raiseWithConf(int reason, const CONF_VALUE* v) {
  ERR_raise_data(ERR_LIB_X509V3, reason, "section:%s,name:%s,value:%s", v->section ? v->section : "",
                 v->name ? v->name : "", v->value ? v->value : "");
}

// ---- subjectDirectoryAttributes ----

std::string attributeName(const ASN1_OBJECT* obj) {
  char buf[81];
  const int n = i2t_ASN1_OBJECT(buf, sizeof buf, obj);
  // i2t_ASN1_OBJECT returns the length of the whole text, which may exceed the buffer. Clamping to
  // 80 keeps the copy inside buf: a 100-character name returns 100, and its first 80 characters
  // are used.
  return n <= 0 ? std::string() : std::string(buf, static_cast<size_t>(std::min<int>(n, 80)));
}

// The text of one value, or false for types that have none.
bool valueText(const ASN1_TYPE* value, std::string& out) {
  // The union member that may be read depends on the type, so each case touches only its own.
  // Octet strings become colon-separated hex (bytes 0A 1B give "0A:1B"), and objects become their
  // name or, if unregistered, dotted digits.
  switch (value->type) {
    case V_ASN1_OCTET_STRING: {
      char* hex = OPENSSL_buf2hexstr(value->value.octet_string->data, value->value.octet_string->length);
      out = hex == nullptr ? std::string() : hex;
      OPENSSL_free(hex);
      return true;
    }
    case V_ASN1_OBJECT: {
      char buf[128];
      OBJ_obj2txt(buf, sizeof buf, value->value.object, 0);
      out = buf;
      return true;
    }
    case V_ASN1_UTF8STRING:
      // Reverses the utf8_encode that makeDirectoryAttribute applies when it stores a UTF8String,
      // so that text written there reads back in the same form.
      out = utf8_decode(reinterpret_cast<const char*>(value->value.asn1_string->data),
                        value->value.asn1_string->length)
                .str();
      return true;
    default:
      // ASN1_STRING data is counted by length, not by a terminator, hence the assign with an
      // explicit size. The bytes are copied without conversion.
      if (!isAsn1BytesTextType(value->type)) return false;
      out.assign(reinterpret_cast<const char*>(value->value.asn1_string->data),
                 static_cast<size_t>(value->value.asn1_string->length));
      return true;
  }
}

// The types makeDirectoryAttribute agrees to build from text. This is narrower than what valueText
// can print: octet strings and objects are readable but cannot be entered as text.
bool isTextType(int type) {
  switch (type) {
    case V_ASN1_PRINTABLESTRING:
    case V_ASN1_UTF8STRING:
    case V_ASN1_IA5STRING:
    case V_ASN1_NUMERICSTRING:
    case V_ASN1_T61STRING:
    case V_ASN1_VISIBLESTRING:
    case V_ASN1_BMPSTRING:
    case V_ASN1_UNIVERSALSTRING:
      return true;
    default:
      return false;
  }
}

bool unnamedType(int type) { return type == V_ASN1_OCTET_STRING || type == V_ASN1_OBJECT; }

// Appends to the list it is given, or starts one when that is null. An attribute with one value
// gives a "name: value" pair. With two or more, the name stands on a line of its own and the
// values follow without names: values a and b give three entries. Values without a text form are
// left out.
STACK_OF(CONF_VALUE)* sdaI2v(const X509V3_EXT_METHOD*, void* ext, STACK_OF(CONF_VALUE)* list) {
  auto* attrs = static_cast<SUBJECT_DIRECTORY_ATTRIBUTES*>(ext);
  if (list == nullptr) list = sk_CONF_VALUE_new_null();
  if (list == nullptr) return nullptr;
  for (int i = 0; i < sk_X509_ATTRIBUTE_num(attrs); ++i) {
    X509_ATTRIBUTE* attr = sk_X509_ATTRIBUTE_value(attrs, i);
    const std::string name = attributeName(X509_ATTRIBUTE_get0_object(attr));
    const int count = X509_ATTRIBUTE_count(attr);
    if (count >= 2) X509V3_add_value(nullptr, name.c_str(), &list);
    for (int j = 0; j < count; ++j) {
      const ASN1_TYPE* value = X509_ATTRIBUTE_get0_type(attr, j);
      std::string text;
      if (value == nullptr || !valueText(value, text)) continue;
      // A single octet string or object is listed without the attribute name; the other printable
      // types carry it.
      const bool named = count == 1 && !unnamedType(value->type);
      X509V3_add_value(named ? name.c_str() : nullptr, text.c_str(), &list);
    }
  }
  return list;
}

void* sdaV2i(const X509V3_EXT_METHOD*, X509V3_CTX*, STACK_OF(CONF_VALUE)* values) {
  SUBJECT_DIRECTORY_ATTRIBUTES* attrs = sk_X509_ATTRIBUTE_new_null();
  bool failed = attrs == nullptr;
  for (int i = 0; !failed && i < sk_CONF_VALUE_num(values); ++i) {
    const CONF_VALUE* v = sk_CONF_VALUE_value(values, i);
    // Null alone does not mean failure here: an unknown name or a type without text form also
    // gives null and the pair is skipped. Only the `failed` flag stops the loop.
    X509_ATTRIBUTE* attr = makeDirectoryAttribute(v->name, v->value, failed);
    // A successful push hands the attribute to the stack; after a failed one it is still owned
    // here and must be freed before the stack is.
    if (attr != nullptr && sk_X509_ATTRIBUTE_push(attrs, attr) <= 0) {
      X509_ATTRIBUTE_free(attr);
      failed = true;
    }
  }
  if (failed) {
    sk_X509_ATTRIBUTE_pop_free(attrs, X509_ATTRIBUTE_free);
    ERR_raise(ERR_LIB_X509V3, ERR_R_MALLOC_FAILURE);
    return nullptr;
  }
  return attrs;
}

// ---- qcStatements ----

int sdaNid() { return NID_subject_directory_attributes; }

// Prints one line start per statement: the indent, the identifier and, where the parameter has the
// type expected for that identifier, its value. A parameter of another type is passed over and
// only the identifier appears.
int qcsI2r(const X509V3_EXT_METHOD*, void* ext, BIO* out, int indent) {
  auto* statements = static_cast<QCStatements*>(ext);
  for (int i = 0; i < sk_QCStatement_num(statements); ++i) {
    const QCStatement* st = sk_QCStatement_value(statements, i);
    BIO_printf(out, "%*s", indent, "");
    i2a_ASN1_OBJECT(out, st->QCSObject);
    const int nid = OBJ_obj2nid(st->QCSObject);
    const ASN1_TYPE* p = st->parameter;
    if (p != nullptr && vyIs(nid, VyObj::QcsRetentionPeriod) && p->type == V_ASN1_INTEGER) {
      BIO_printf(out, ": %ld", ASN1_INTEGER_get(p->value.integer));
    } else if (p != nullptr && p->type == V_ASN1_SEQUENCE &&
               (vyIs(nid, VyObj::QcsPds) || vyIs(nid, VyObj::QcsType) || vyIs(nid, VyObj::QcsSemanticsV2))) {
      // An ANY that holds a SEQUENCE keeps the complete encoding, tag and length included, so it
      // can be decoded again as a whole. The local pointer is needed because d2i advances it; the
      // statement's own data pointer must stay put.
      const unsigned char* der = p->value.sequence->data;
      const long len = p->value.sequence->length;
      BIO_puts(out, ": ");
      if (vyIs(nid, VyObj::QcsPds)) {
        QCEuPDSList* list = d2i_QCEuPDSList(nullptr, &der, len);
        // A parameter that does not decode gives a null list, whose count is -1, so the loop body
        // is not entered.
        for (int j = 0; j < sk_QCEuPDS_num(list); ++j) {
          const QCEuPDS* item = sk_QCEuPDS_value(list, j);
          if (j > 0) BIO_puts(out, ";");
          BIO_printf(out, "%.*s: %.*s", item->lang->length, item->lang->data, item->pdsURL->length,
                     item->pdsURL->data);
        }
        BIO_puts(out, "\n");
        QCEuPDSList_free(list);
      } else if (vyIs(nid, VyObj::QcsType)) {
        QCType* type = d2i_QCType(nullptr, &der, len);
        if (type != nullptr) i2a_ASN1_OBJECT(out, type->qcType);
        QCType_free(type);
      } else {
        QCSemanticsInfo* info = d2i_QCSemanticsInfo(nullptr, &der, len);
        if (info != nullptr) i2a_ASN1_OBJECT(out, info->id);
        QCSemanticsInfo_free(info);
      }
    }
    BIO_puts(out, "\n");
  }
  return 1;
}

// Accepts a comma-separated list of bare statement names. An item with a value ("name:value") is
// refused, and the first bad item discards the whole result, so no partial list is returned.
void* qcsR2i(const X509V3_EXT_METHOD*, X509V3_CTX*, const char* text) {
  STACK_OF(CONF_VALUE)* items = X509V3_parse_list(text);
  if (items == nullptr) {
    ERR_raise(ERR_LIB_X509V3, ERR_R_X509V3_LIB);
    return nullptr;
  }
  QCStatements* statements = QCStatements_new();
  bool ok = statements != nullptr;
  for (int i = 0; ok && i < sk_CONF_VALUE_num(items); ++i) {
    const CONF_VALUE* v = sk_CONF_VALUE_value(items, i);
    if (v->name == nullptr || v->value != nullptr) {
      raiseWithConf(X509V3_R_INVALID_POLICY_IDENTIFIER, v);
      ok = false;
      break;
    }
    // No text is passed, so a QcsType statement, which needs one, makes the conversion fail, while
    // a retention period is stored as 0. With keepExisting false, a name given twice leaves a
    // single statement.
    ok = addQCStatement(statements, v->name, nullptr, false) == 1;
  }
  sk_CONF_VALUE_pop_free(items, X509V3_conf_free);
  if (!ok) {
    QCStatements_free(statements);
    return nullptr;
  }
  return statements;
}

// ---- certificate profile ----

std::atomic<TVyXProfileCaptionLookup>& profileCaptionLookup() {
  // Atomic, so the look-up can be installed while another thread prints an extension. Until it is
  // set it is null, and profileI2s falls back to the dotted identifier.
  static std::atomic<TVyXProfileCaptionLookup> lookup{nullptr};
  return lookup;
}

// The library frees the returned text with OPENSSL_free, so each text returned is a fresh
// OPENSSL_strdup copy. A registered identifier prints its long name; the caption look-up is
// consulted only for unregistered ones.
char* profileI2s(const X509V3_EXT_METHOD*, void* ext) {
  const auto* value = static_cast<const VPKIX_PROFILE*>(ext);
  if (value == nullptr || value->profileObject == nullptr) return nullptr;
  const int nid = OBJ_obj2nid(value->profileObject);
  if (nid != NID_undef) {
    const char* ln = VyX_OBJ_nid2ln(nid);
    return OPENSSL_strdup(ln != nullptr ? ln : "???");
  }
  char oid[128];
  OBJ_obj2txt(oid, sizeof oid, value->profileObject, 1);
  const int n = profileNumberOf(value);
  const TVyXProfileCaptionLookup lookup = profileCaptionLookup().load();
  // Only the remainder by 256 selects the caption, and the full number is appended when it is 256
  // or more. An identifier ending in .300 looks up caption 44 and adds 300 after it; one ending in
  // .44 shows the caption alone.
  const char* caption = n != 0 && lookup != nullptr ? lookup(n % 256) : nullptr;
  if (caption == nullptr || *caption == '\0') return OPENSSL_strdup(oid);
  TCString text(caption);
  if (n >= 256) text.cat_printf("%s%d", vyxTr(", ID шаблона:"), n);
  return OPENSSL_strdup(text.c_str());
}

void* profileS2i(const X509V3_EXT_METHOD*, X509V3_CTX*, const char* text) {
  if (text == nullptr) return nullptr;
  // The flag 1 accepts dotted digits only, so names are tried separately below, short name first
  // and then long name.
  ASN1_OBJECT* obj = OBJ_txt2obj(text, 1);
  if (obj == nullptr) {
    int nid = OBJ_sn2nid(text);
    if (nid == NID_undef) nid = OBJ_ln2nid(text);
    if (nid != NID_undef) obj = OBJ_dup(OBJ_nid2obj(nid));
  }
  if (obj == nullptr) {
    ERR_clear_error();
    return nullptr;
  }
  VPKIX_PROFILE* value = VPKIX_PROFILE_new();
  if (value == nullptr) {
    ASN1_OBJECT_free(obj);
    return nullptr;
  }
  // A new value already holds a placeholder object, released before obj takes its place. From here
  // the value owns obj, and freeing the value frees both.
  ASN1_OBJECT_free(value->profileObject);
  value->profileObject = obj;
  return value;
}

// ---- private-certificate mark ----

char* markI2s(const X509V3_EXT_METHOD*, void* ext) {
  const auto* value = static_cast<const ASN1_INTEGER*>(ext);
  // Any nonzero integer counts as yes, including one too large for a long, for which
  // ASN1_INTEGER_get returns -1. A null value prints as no.
  const bool yes = value != nullptr && ASN1_INTEGER_get(value) != 0;
  return OPENSSL_strdup(vyxTr(yes ? "Да" : "Нет"));
}

void* markS2i(const X509V3_EXT_METHOD*, X509V3_CTX*, const char* text) {
  TCString t(text != nullptr ? text : "");
  t.lower();
  // Only the first letter of the lowercased text decides: "Yes" and "true" give 1, "No" gives 0.
  // Null, empty and unrecognised text is not an error and also gives 0.
  const bool yes = t.startsWith("y") || t.startsWith("t") || t.startsWith("д") || t.startsWith("т");
  ASN1_INTEGER* value = ASN1_INTEGER_new();
  if (value != nullptr) ASN1_INTEGER_set(value, yes ? 1 : 0);
  return value;
}

// The methods, made once; the crypto library keeps pointers to them.
struct CoreMethods {
  X509V3_EXT_METHOD sda{}, qcs{}, profile{}, mark{};
};

// Function-local static storage gives the methods the lifetime the library needs, and their
// addresses stay the same when they are registered again. Each method sets one pair of converters
// matching its text form: name/value lists, raw printing and parsing, or a plain string. ext_nid
// stays 0 until add() fills it.
CoreMethods& coreMethods() {
  static CoreMethods methods = [] {
    CoreMethods m;
    m.sda.it = ASN1_ITEM_ref(SUBJECT_DIRECTORY_ATTRIBUTES);
    m.sda.i2v = VyxCryptoGuarded<sdaI2v>::call;
    m.sda.v2i = VyxCryptoGuarded<sdaV2i>::call;
    m.qcs.it = ASN1_ITEM_ref(QCStatements);
    m.qcs.i2r = VyxCryptoGuarded<qcsI2r>::call;
    m.qcs.r2i = VyxCryptoGuarded<qcsR2i>::call;
    m.profile.it = ASN1_ITEM_ref(VPKIX_PROFILE);
    m.profile.i2s = VyxCryptoGuarded<profileI2s>::call;
    m.profile.s2i = VyxCryptoGuarded<profileS2i>::call;
    m.mark.it = ASN1_ITEM_ref(ASN1_INTEGER);
    m.mark.i2s = VyxCryptoGuarded<markI2s>::call;
    m.mark.s2i = VyxCryptoGuarded<markS2i>::call;
    return m;
  }();
  return methods;
}

void add(X509V3_EXT_METHOD& method, int nid) {
  // A method already in the table is left alone, which makes repeated registration harmless. An
  // identifier that has no number is skipped.
  if (nid == NID_undef || X509V3_EXT_get_nid(nid) != nullptr) return;
  // Must be set before X509V3_EXT_add, because the library finds and orders methods by this
  // number.
  method.ext_nid = nid;
  X509V3_EXT_add(&method);
}

}  // namespace

X509_ATTRIBUTE* makeDirectoryAttribute(const char* name, const char* value, bool& failed) {
  if (name == nullptr) return nullptr;
  ASN1_OBJECT* obj = OBJ_txt2obj(name, 0);
  if (obj == nullptr) {
    ERR_clear_error();
    return nullptr;
  }
  const int nid = OBJ_obj2nid(obj);
  ASN1_OBJECT_free(obj);
  if (value == nullptr) value = "";
  int type = getAttrTypeByNid(nid);
  // Checked before ruCheckAttrType, so a type without text form is skipped without setting
  // `failed`.
  if (!isTextType(type)) return nullptr;
  // The type may change according to the text, so the stored bytes are prepared only afterwards:
  // encoded for UTF8String, unchanged for the rest.
  type = ruCheckAttrType(type, value);
  const std::string stored = type == V_ASN1_UTF8STRING ? utf8_encode(value).str() : std::string(value);
  ASN1_STRING* s = ASN1_STRING_type_new(type);
  X509_ATTRIBUTE* attr = nullptr;
  if (s != nullptr && ASN1_STRING_set(s, stored.data(), static_cast<int>(stored.size())) == 1)
    attr = X509_ATTRIBUTE_create(nid, type, s);
  if (attr == nullptr) {
    // X509_ATTRIBUTE_create takes over the string only when it succeeds. Without an attribute the
    // string still belongs to this function; freeing null is allowed if its allocation was what
    // failed.
    ASN1_STRING_free(s);
    failed = true;
  }
  return attr;
}

bool directoryAttributeText(const X509_ATTRIBUTE* attr, std::string& out) {
  // An attribute with an empty value set has no value at index 0, so the result is null and the
  // function returns false.
  const ASN1_TYPE* value = attr == nullptr ? nullptr : X509_ATTRIBUTE_get0_type(const_cast<X509_ATTRIBUTE*>(attr), 0);
  return value != nullptr && valueText(value, out);
}

int addQCStatement(QCStatements* statements, const char* shortName, const char* text, bool keepExisting) {
  if (statements == nullptr || shortName == nullptr) return 0;
  int nid = OBJ_sn2nid(shortName);
  // Short names go first; OBJ_txt2nid then also accepts long names and the dotted form of a
  // registered identifier.
  if (nid == NID_undef) nid = OBJ_txt2nid(shortName);
  if (nid == NID_undef) return 0;
  // A type statement whose type is unknown fails before anything is removed.
  ASN1_OBJECT* type = nullptr;
  if (vyIs(nid, VyObj::QcsType)) {
    type = text == nullptr ? nullptr : OBJ_txt2obj(text, 0);
    if (type == nullptr) {
      ERR_clear_error();
      return 0;
    }
  }
  // Runs from the end so that a deletion does not shift entries still to be visited. Without
  // keepExisting it removes each statement with this identifier, duplicates included, before the
  // new one is appended.
  for (int i = sk_QCStatement_num(statements) - 1; i >= 0; --i) {
    if (OBJ_obj2nid(sk_QCStatement_value(statements, i)->QCSObject) != nid) continue;
    if (keepExisting) {
      // The type object has not been handed to a statement yet, so this early return must release
      // it.
      ASN1_OBJECT_free(type);
      return 1;
    }
    QCStatement_free(sk_QCStatement_delete(statements, i));
  }
  QCStatement* st = QCStatement_new();
  if (st == nullptr) {
    ASN1_OBJECT_free(type);
    return 0;
  }
  ASN1_OBJECT_free(st->QCSObject);
  st->QCSObject = OBJ_dup(OBJ_nid2obj(nid));
  // Packs a structure into its full encoding and stores it as a SEQUENCE parameter, the form
  // qcsI2r decodes. ASN1_TYPE_set passes ownership of the string to the parameter; the packed
  // structure itself remains the caller's to free.
  auto sequenceOf = [&](const ASN1_ITEM* item, void* value) {
    ASN1_STRING* seq = nullptr;
    if (ASN1_item_pack(value, item, &seq) == nullptr) return false;
    st->parameter = ASN1_TYPE_new();
    if (st->parameter == nullptr) {
      ASN1_STRING_free(seq);
      return false;
    }
    ASN1_TYPE_set(st->parameter, V_ASN1_SEQUENCE, seq);
    return true;
  };
  // Identifiers outside the three branches below, QcsSemanticsV2 among them, are appended without
  // a parameter.
  bool ok = true;
  if (vyIs(nid, VyObj::QcsRetentionPeriod)) {
    ASN1_INTEGER* years = ASN1_INTEGER_new();
    ASN1_INTEGER_set(years, text != nullptr ? TCString(text).toInt(0) : 0);
    st->parameter = ASN1_TYPE_new();
    if (st->parameter != nullptr && years != nullptr)
      ASN1_TYPE_set(st->parameter, V_ASN1_INTEGER, years);
    else
      ASN1_INTEGER_free(years);
  } else if (vyIs(nid, VyObj::QcsPds)) {
    QCEuPDSList* list = parseQCEuPDSList(text);
    // An empty list is not a failure: the statement is then added with its optional parameter
    // absent.
    if (sk_QCEuPDS_num(list) > 0) ok = sequenceOf(ASN1_ITEM_rptr(QCEuPDSList), list);
    QCEuPDSList_free(list);
  } else if (vyIs(nid, VyObj::QcsType)) {
    QCType* qt = QCType_new();
    ASN1_OBJECT_free(qt->qcType);
    // Ownership of the type object moves into qt, so QCType_free below releases it and it must not
    // be freed again.
    qt->qcType = type;
    ok = sequenceOf(ASN1_ITEM_rptr(QCType), qt);
    QCType_free(qt);
  }
  if (!ok || sk_QCStatement_push(statements, st) <= 0) {
    // Also releases whatever parameter was attached, since the statement owns it until the push
    // succeeds.
    QCStatement_free(st);
    ERR_raise(ERR_LIB_X509V3, ERR_R_MALLOC_FAILURE);
    return 0;
  }
  return 1;
}

// The caller owns the result; null text gives an empty list. For example "en:u1; ru: u2;;de:"
// gives two items, en with u1 and ru with u2: the empty piece and the one without a URL are
// dropped.
QCEuPDSList* parseQCEuPDSList(const char* text) {
  QCEuPDSList* list = sk_QCEuPDS_new_null();
  if (list == nullptr || text == nullptr) return list;
  std::string all(text);
  size_t start = 0;
  // The comparison includes the end position, so text ending in ';' yields one last empty piece,
  // which is skipped. The loop then ends because start becomes size + 1.
  while (start <= all.size()) {
    size_t end = all.find(';', start);
    if (end == std::string::npos) end = all.size();
    std::string item = all.substr(start, end - start);
    start = end + 1;
    const size_t first = item.find_first_not_of(" \t");
    if (first == std::string::npos) continue;
    item.erase(0, first);
    const size_t colon = item.find(':');
    if (colon == std::string::npos || item.size() < 2) continue;
    std::string url = item.substr(colon + 1);
    // For a URL of blanks only, the search returns npos; min turns that into the full length,
    // leaving an empty string that the next check drops.
    url.erase(0, std::min(url.find_first_not_of(" \t"), url.size()));
    if (url.empty()) continue;
    QCEuPDS* pds = QCEuPDS_new();
    if (pds == nullptr) break;
    // Exactly the first two bytes are stored as the language, so "eng:u" is kept as "en". The
    // split at the colon affects only the URL.
    ASN1_STRING_set(pds->lang, item.data(), 2);
    ASN1_STRING_set(pds->pdsURL, url.data(), static_cast<int>(url.size()));
    sk_QCEuPDS_push(list, pds);
  }
  return list;
}

void setProfileCaptionLookup(TVyXProfileCaptionLookup lookup) { profileCaptionLookup().store(lookup); }

int profileNumberOf(const VPKIX_PROFILE* value) {
  if (value == nullptr || value->profileObject == nullptr) return 0;
  char oid[128];
  // The flag 1 forces dotted digits even for a registered identifier; a name would have no last
  // arc to read. An identifier ending in .300 gives 300.
  OBJ_obj2txt(oid, sizeof oid, value->profileObject, 1);
  const char* dot = strrchr(oid, '.');
  return dot == nullptr ? 0 : atoi(dot + 1);
}

void registerCoreExtensionMethods() {
  // Each call adds what the crypto library's table lacks: after the table
  // was emptied (crypto-library cleanup) the next start fills it again.
  static std::mutex lock;
  // Keeps the look-up and the insertion in add() together, so two concurrent calls cannot both
  // find a method lacking and add it twice.
  std::lock_guard<std::mutex> hold(lock);
  CoreMethods& m = coreMethods();
  // Runs when the library loads: only the errors raised here are dropped,
  // the host's stay in its queue.
  ERR_set_mark();
  add(m.sda, sdaNid());
  add(m.qcs, NID_qcStatements);
  add(m.profile, vyNid(VyObj::ExtCertProfile));
  add(m.mark, vyNid(VyObj::ExtPrivateCertMark));
  registerTokenInfoMethod();
  ERR_pop_to_mark();
}

// ---- translated bit names ----

namespace {

const BIT_STRING_BITNAME* bitTable(int nid) {
  // The meaning of usr_data depends on the method. Only for these two extensions is it read as a
  // bit-name table, so the number must be checked before the cast.
  if (nid != NID_key_usage && nid != NID_netscape_cert_type) return nullptr;
  const X509V3_EXT_METHOD* m = X509V3_EXT_get_nid(nid);
  return m == nullptr ? nullptr : static_cast<const BIT_STRING_BITNAME*>(m->usr_data);
}

}  // namespace

// Names come in table order, which ends at an entry with a null lname. Other extensions and null
// bits give an empty result.
std::vector<std::string> translatedBitNames(int nid, const ASN1_BIT_STRING* bits) {
  std::vector<std::string> out;
  const BIT_STRING_BITNAME* table = bitTable(nid);
  if (table == nullptr || bits == nullptr) return out;
  for (const BIT_STRING_BITNAME* b = table; b->lname != nullptr; ++b)
    if (ASN1_BIT_STRING_get_bit(bits, b->bitnum)) out.emplace_back(vyxTr(b->lname));
  return out;
}

bool untranslateBitNames(int nid, const char* text, std::string& out) {
  out.clear();
  const BIT_STRING_BITNAME* table = bitTable(nid);
  if (table == nullptr || text == nullptr) {
    out = text == nullptr ? "" : text;
    // For an extension without a bit table the text passes through unchanged and the call
    // succeeds. With a table, null text is a failure.
    return table == nullptr;
  }
  STACK_OF(CONF_VALUE)* items = X509V3_parse_list(text);
  if (items == nullptr) return false;
  bool ok = true;
  for (int i = 0; i < sk_CONF_VALUE_num(items) && ok; ++i) {
    const CONF_VALUE* v = sk_CONF_VALUE_value(items, i);
    const char* name = v->name != nullptr ? v->name : "";
    // The "critical" marker is not a bit name, so it is carried over instead of being looked up.
    if (strcmp(name, "critical") == 0) {
      out += out.empty() ? "critical" : ",critical";
      continue;
    }
    const BIT_STRING_BITNAME* match = nullptr;
    // Short names are compared across the whole table first, so an exact short name wins over any
    // translation. The second pass accepts the stock long name as well as its translation:
    // "Digital Signature, keyCertSign" becomes "digitalSignature,keyCertSign".
    for (const BIT_STRING_BITNAME* b = table; b->lname != nullptr && match == nullptr; ++b)
      if (strcmp(b->sname, name) == 0) match = b;
    for (const BIT_STRING_BITNAME* b = table; b->lname != nullptr && match == nullptr; ++b)
      if (strcmp(vyxTr(name), vyxTr(b->lname)) == 0 || strcmp(name, vyxTr(b->lname)) == 0) match = b;
    if (match == nullptr) {
      raiseWithConf(X509V3_R_UNKNOWN_BIT_STRING_ARGUMENT, v);
      ok = false;
      break;
    }
    if (!out.empty()) out += ',';
    out += match->sname;
  }
  sk_CONF_VALUE_pop_free(items, X509V3_conf_free);
  // Names already converted are dropped on failure, so a caller cannot build an extension from
  // only some of the requested bits.
  if (!ok) out.clear();
  return ok;
}
