/*
 * Turns public keys, algorithm parameters, signatures and status into HTML fragments that are
 * appended to the caller's string, plus one plain-text form of a DSTU 4145 key. getX509PubKeyView
 * picks a renderer by algorithm; for DSTU 4145 it shows the raw key bytes and then goes through
 * getX509AlgParsView, which decodes the parameters and hands them to dstuParamsView. Byte dumps in
 * the HTML views go through htmlHexTable. The tables share one cell padding setting, read as each
 * table is written, so setDefHTMLCellPadding must run before the views it should affect.
 */
#include "core/x509/x509_html.h"

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/err.h>
#include <openssl/rsa.h>

#include "core/common/core_translate.h"
#include "core/common/html_view_settings.h"
#include "core/common/shared_texts.h"
#include "core/ext/x509v3_ext.h"
#include "core/keys/dstu_domain_pars.h"
#include "core/oid/national_objects.h"
#include "core/velmar_engine/nid_predicates.h"
#include "core/x509/x509_cert.h"
#include "rtl/timeutil.h"

namespace {

// Upper bound on the bytes of the library's EC printout that are copied; a longer printout is cut
// at this length.
constexpr int kEcPrintLimit = 16383;

TCString escaped(const char* text) { return htmlEscape(text); }

TCString hexText(const unsigned char* data, int length) {
  TCString out;
  if (data != nullptr && length > 0) out.assignBufferEx(data, length, 1, 0);
  return out;
}

// The system's own name table is asked first, and the crypto library's table is the fallback for
// NIDs it does not name.
const char* longName(int nid) {
  const char* ln = VyX_OBJ_nid2ln(nid);
  return ln != nullptr ? ln : OBJ_nid2ln(nid);
}

// A big number: a hex dump of its bytes when longer than 4, else "±0x...".
void bigNumberView(TCString& out, const char* label, const BIGNUM* bn) {
  if (bn == nullptr) return;
  const int n = BN_num_bytes(bn);
  // Up to 4 bytes fit in an unsigned long on every platform, so the value can be printed as one
  // word. The exponent 65537 takes 3 bytes and prints as " 0x10001", with a space in place of a
  // plus sign.
  if (n > 4) {
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    BN_bn2bin(bn, bytes.data());
    TCString table;
    htmlHexTable(table, bytes.data(), n, 32);
    htmlLabelValueTable(out, label, table.c_str());
    return;
  }
  TCString value;
  value.printf("%c0x%lx", BN_is_negative(bn) ? '-' : ' ', static_cast<unsigned long>(BN_get_word(bn)));
  htmlLabelValueTable(out, label, value.c_str());
}

void rsaKeyView(TCString& out, EVP_PKEY* key) {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  // Each call allocates a new number that is freed below. On failure the pointer stays null, which
  // leaves that row out, and BN_free accepts null.
  EVP_PKEY_get_bn_param(key, "n", &n);
  EVP_PKEY_get_bn_param(key, "e", &e);
  TCString label;
  // The bit count in this label is taken from the modulus n, so a 2048-bit key shows 2048 here.
  label.printf(vyxTr("Экспонента (%d бит):"), n == nullptr ? 0 : BN_num_bits(n));
  bigNumberView(out, label.c_str(), e);
  bigNumberView(out, vyxTr("Модуль:"), n);
  BN_free(n);
  BN_free(e);
}

// The crypto library's printout of an EC key, folded onto few lines.
void ecKeyView(TCString& out, EVP_PKEY* key) {
  BIO* bio = BIO_new(BIO_s_mem());
  if (bio == nullptr) return;
  EVP_PKEY_print_public(bio, key, 2, nullptr);
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  if (len > kEcPrintLimit) len = kEcPrintLimit;
  // The data pointer refers to the BIO's own buffer, so the text must be copied before BIO_free.
  TCString text(data, static_cast<int>(len));
  BIO_free(bio);
  // The first line indented by four or more spaces marks the start of the key bytes. Skipping 5
  // characters, the line break and four spaces, drops the heading before it; without such a line
  // the whole printout is shown as it is.
  const int at = text.pos("\n    ");
  if (at < 0) {
    out += escaped(text.c_str());
    return;
  }
  text = text.subString(at + 5);
  text.replace("\n    ", " ");
  text.substChar(':', ' ');
  text.upper();
  // Escaping comes after upper(), which would otherwise change the case of the entities, and
  // before the <br> is inserted, which would otherwise be escaped itself.
  text = escaped(text.c_str());
  text.replace("ASN1", "<br>ASN1");
  out += text;
}

void dstuKeyView(TCString& out, X509_PUBKEY* pub, bool noParams) {
  // The returned string belongs to this function and is freed below, while alg further down points
  // into pub and must not be freed.
  ASN1_OCTET_STRING* key = getX509PublicKey(pub);
  if (key != nullptr)
    htmlHexTable(out, ASN1_STRING_get0_data(key), ASN1_STRING_length(key), 34);
  else
    out += vyxTr("<br><b><font color =red>Ошибка декодирования открытого ключа!</font></b>");
  ASN1_OCTET_STRING_free(key);
  X509_ALGOR* alg = nullptr;
  X509_PUBKEY_get0_param(nullptr, nullptr, nullptr, &alg, pub);
  if (!noParams) getX509AlgParsView(out, alg, false);
}

void sboxRow(TCString& out, const DSTU_AlgorithmParameters* params, bool noSBox) {
  if (noSBox) return;
  // A missing and an empty substitution table are treated alike: the row says that the default one
  // is used.
  if (params->sbox == nullptr || ASN1_STRING_length(params->sbox) == 0) {
    out += vyxTr("<tr><td width=20>&nbsp;<td>ДКЕ: <font color=green>по-умолчанию</font><td></tr></td>");
    return;
  }
  TCString table;
  htmlHexTable(table, ASN1_STRING_get0_data(params->sbox), ASN1_STRING_length(params->sbox), 32);
  out += "<tr><td width=50>&nbsp;<td>";
  htmlLabelValueTable(out, vyxTr("ДКЕ:"), table.c_str());
  out += "</tr></td>";
}

void hexRow(TCString& out, const char* label, const TCSBaseKey& value) {
  if (value.getSize() == 0) return;
  TCString table;
  htmlHexTable(table, value.buffPtr(), value.getSize(), 32);
  htmlLabelValueRow(out, label, table.c_str());
}

void numberRow(TCString& out, const char* label, int value) {
  htmlLabelValueRow(out, label, TCString::format("%d", value).c_str());
}

void dstuParamsView(TCString& out, const DSTU_AlgorithmParameters* params, int nid, bool noSBox) {
  if (params == nullptr || params->curve == nullptr) return;
  TCDSTUDomainPars pars;
  // Parameters that cannot be converted leave out untouched, because this check comes before the
  // first tag is written.
  if (pars.fromDSTU_KEYS(params, nid) != 0) return;
  out.cat_printf(vyxTr("<table width = 600 cellspacing=0 cellpadding=%d ><tr><td width=20>&nbsp;<td><b>Параметры "
                       "алгоритма</b></td></tr>"),
                 getHtmlCellPadding());
  // A custom curve has its parameters listed one by one; otherwise only the name of the curve is
  // shown.
  if (params->curve->type == DSTU_CURVE_CUSTOM) {
    out.cat_printf("<table cellspacing=0 cellpadding=%d>", getHtmlCellPadding());
    numberRow(out, "M:", pars.m);
    numberRow(out, "A:", pars.a);
    hexRow(out, "B:", pars.b);
    hexRow(out, "N:", pars.n);
    // A nonzero e3 means three middle exponents, shown as J, K and L. With e3 zero, e1 is the only
    // one and is labelled K: e1 = 9 gives the single row "K: 9".
    if (pars.e3 != 0) {
      numberRow(out, "J:", pars.e1);
      numberRow(out, "K:", pars.e2);
      numberRow(out, "L:", pars.e3);
    } else if (pars.e1 != 0) {
      numberRow(out, "K:", pars.e1);
    }
    hexRow(out, "BP:", pars.basePoint);
    sboxRow(out, params, noSBox);
    out += "</table></blockquote>";
    return;
  }
  out += "<tr><td width=20>&nbsp;</td>";
  out.cat_printf(vyxTr("<td>Именованная кривая :%s</td>"),
                 escaped(longName(OBJ_obj2nid(params->curve->curve.named_curve))).c_str());
  out += "</tr></td>";
  sboxRow(out, params, noSBox);
  out += "</table>";
}

// The result is placed unquoted after "color =" in the status row, so the hexadecimal colour
// carries its own quotes.
const char* statusColour(unsigned status) {
  switch (status) {
    case 0x1001:
    case 0x1003:
    case 0x1005: return "\"083B7A\"";
    case 0x1002: return "teal";
    case 0x1006:
    case 0x1008: return "green";
    case 0x2001: return "teal";
    case 0x2002: return "green";
    case 0x2004: return "gray";
    case 0x2005:
    case 0x2006: return "maroon";
    case 0x2007: return "purple";
    case 0x2102: return "gray";
    default: return vyIsError(status) ? "red" : "black";
  }
}

}  // namespace

// The old padding is returned so that a caller can change it for one view and put it back
// afterwards.
int setDefHTMLCellPadding(int padding) {
  const int old = getHtmlCellPadding();
  setHtmlCellPadding(padding);
  return old;
}

void htmlAddSectionHeader(TCString& out, const char* title) {
  out.cat_printf("<blockquote><font color=\"#083B7A\"><b><u>%s</u></b></font></blockquote>", title);
}

void htmlHexTable(TCString& out, const unsigned char* data, int length, int perRow) {
  out.cat_printf("<table cellspacing=0 cellpadding=%d>", getHtmlCellPadding());
  // The perRow check also keeps the loop from running forever, as a step of 0 would never advance.
  // With 70 bytes and 34 per row the rows hold 34, 34 and 2 bytes; null data gives an empty table.
  for (int at = 0; data != nullptr && perRow > 0 && at < length; at += perRow) {
    const int n = std::min(perRow, length - at);
    TCString row;
    // The row is first written as comma-separated hex and then split at the commas, which yields
    // one cell per byte.
    row.assignBufferEx(data + at, n, 1, ',');
    out += "<tr>";
    TCStringList cells(row.c_str(), ',');
    for (int i = 0; i < cells.count(); ++i) out.cat_printf("<td>%s</td>", cells.textAt(i));
    out += "</tr>";
  }
  out += "</table>";
}

void htmlLabelValueTable(TCString& out, const char* label, const char* value) {
  out.cat_printf("<table cellspacing=0 cellpadding=%d><tr><td>%s</td><td>%s</td></tr></table>", getHtmlCellPadding(),
                 label, value);
}

// The row has no table of its own, so the caller must have one open.
void htmlLabelValueRow(TCString& out, const char* label, const char* value) {
  out.cat_printf("<tr><td>%s</td><td>%s</td></tr>", label, value);
}

void htmlStatusRow(TCString& out, TVyX509Base* object, bool forPrint, time_t localTime) {
  if (forPrint || object == nullptr || object->status() == 0) return;
  unsigned status = static_cast<unsigned>(object->status());
  // The blocked mark overrides the status it was added to: 0x2102, which is valid plus the mark,
  // is shown as 0x2004, blocked.
  if (status & kXStatusBlockedMark) status = kXStatusBlocked;
  TCString date;
  if (localTime != 0) date.printf(vyxTr("<td>дата - %s</td>"), dateTimeStr(localTime, true).c_str());
  out.cat_printf(vyxTr("<tr><td><b>Cтатус:</b></td><td><font color = %s><b>&nbsp;&nbsp;%s</b></font></td>%s</tr>"),
                 statusColour(status), escaped(getXStatusText(status)).c_str(), date.c_str());
}

void getX509PubKeyView(TCString& out, X509_PUBKEY* pub, bool noParams) {
  EVP_PKEY* key = pub == nullptr ? nullptr : X509_PUBKEY_get(pub);
  // Errors left by a failed decode are dropped so that later code does not find them in the
  // thread's error queue.
  ERR_clear_error();
  const ASN1_OBJECT* obj = nullptr;
  if (pub != nullptr) X509_PUBKEY_get0_param(const_cast<ASN1_OBJECT**>(&obj), nullptr, nullptr, nullptr, pub);
  // The algorithm is read from the key's identifier and not from the decoded key. For a null pub
  // obj stays null, which gives NID_undef.
  const int nid = OBJ_obj2nid(obj);
  const bool dstu = vyIs(nid, VyObj::Dstu4145le) || vyIs(nid, VyObj::Dstu4145be);
  if (key == nullptr) {
    out += "<br><b><font color=red>\?\?\?\?</font></b><br>";
    return;
  }
  if (dstu)
    dstuKeyView(out, pub, noParams);
  else if (EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA)
    rsaKeyView(out, key);
  else if (EVP_PKEY_get_base_id(key) == EVP_PKEY_EC)
    ecKeyView(out, key);
  else
    out.cat_printf(vyxTr("<br><b><font color =red>Неподдерживаемый агоритм ключа: %s!</font></b>"),
                   escaped(longName(nid)).c_str());
  EVP_PKEY_free(key);
}

void getX509AlgParsView(TCString& out, const X509_ALGOR* alg, bool noSBox) {
  const int nid = getX509_ALGOR_nid(alg);
  if (nid == NID_undef) return;
  out.cat_printf(vyxTr("<table cellspacing=\"0\" cellpadding=\"%d\"><tr><td><b>Алгоритм :</b></td><td>%s</td></tr>"),
                 getHtmlCellPadding(), escaped(longName(nid)).c_str());
  if (nid == NID_rsaEncryption) {
    const ASN1_OBJECT* obj = nullptr;
    int type = 0;
    const void* value = nullptr;
    X509_ALGOR_get0(&obj, &type, &value, alg);
    // For RSA, an integer parameter is shown as the key length in bits. With any other parameter
    // type the table is closed without that row.
    if (type == V_ASN1_INTEGER)
      out.cat_printf(vyxTr("<tr><td><b>Длина ключа,бит :</b></td><td>%ld</td></tr></table>"),
                     ASN1_INTEGER_get(static_cast<const ASN1_INTEGER*>(value)));
    else
      out += "</table>";
    return;
  }
  out += "</table>";
  if (!isDSTU4145_nid(nid)) return;
  // The decoded structure is owned here; dstuParamsView only reads its params, so it is freed
  // after that call. A failed decode leaves just the algorithm name on the page.
  DSTU_KEYS* keys = dstu_alg_decode(alg);
  ERR_clear_error();
  if (keys == nullptr) return;
  dstuParamsView(out, keys->params, nid, noSBox);
  DSTU_KEYS_free(keys);
}

void getX509PubPlainView(TCString& out, const DSTU_KEYS* key) {
  if (key == nullptr || key->params == nullptr || key->params->curve == nullptr) return;
  TCDSTUDomainPars pars;
  // The conversion is checked before anything is appended, so a key with unusable parameters
  // produces no text at all, not even its public key bytes.
  if (pars.fromDSTU_KEYS(key->params, key->nid) != 0) return;
  if (key->publicKey != nullptr)
    out.cat_printf(vyxTr("Открытый ключ:\n  %s\n"),
                   hexText(ASN1_STRING_get0_data(key->publicKey), ASN1_STRING_length(key->publicKey)).c_str());
  out += vyxTr("Параметры алгоритма:\n");
  const ASN1_OCTET_STRING* sbox = key->params->sbox;
  // Computed once because both the custom and the named curve branches need it, each ending with
  // either the key's own table or the default notice.
  const bool ownSbox = sbox != nullptr && ASN1_STRING_length(sbox) > 0;
  const TCString sboxText = ownSbox ? hexText(ASN1_STRING_get0_data(sbox), ASN1_STRING_length(sbox)) : TCString();
  if (key->params->curve->type == DSTU_CURVE_CUSTOM) {
    out.cat_printf(" M: %d\n", pars.m);
    out.cat_printf(" A: %d\n", pars.a);
    if (pars.b.getSize() > 0) out.cat_printf(" B:   %s\n", hexText(pars.b.buffPtr(), pars.b.getSize()).c_str());
    if (pars.n.getSize() > 0) out.cat_printf(" N:   %s\n", hexText(pars.n.buffPtr(), pars.n.getSize()).c_str());
    if (pars.e3 != 0)
      out.cat_printf(" J:   %d\n K:   %d\n L:   %d\n", pars.e1, pars.e2, pars.e3);
    else if (pars.e1 != 0)
      out.cat_printf(" K: %d\n", pars.e1);
    if (pars.basePoint.getSize() > 0)
      out.cat_printf(" BP:  %s\n", hexText(pars.basePoint.buffPtr(), pars.basePoint.getSize()).c_str());
    if (ownSbox)
      out.cat_printf(vyxTr(" ДКЕ: %s\n"), sboxText.c_str());
    else
      out += vyxTr("Используется ДКЕ по-умолчанию.\n");
    return;
  }
  // The name goes in without HTML escaping because this view is plain text.
  out.cat_printf(vyxTr(" Именованная кривая : %s\n"), longName(OBJ_obj2nid(key->params->curve->curve.named_curve)));
  if (ownSbox)
    out.cat_printf(vyxTr(" ДКЕ: %s\n"), sboxText.c_str());
  else
    out += vyxTr("  Используется ДКЕ по-умолчанию.\n");
}

void getRevokedCertCaption(TVyX509* cert, int reason, TCString& out) {
  if (cert == nullptr) return;
  const TCString kind = cert->getKindDescirption(false);
  // Reason 6 reads as blocked and 8 as reinstated; every other value, including the -1 of a
  // certificate that is not revoked, reads as revoked.
  const char* verb = reason == kCrlReasonCertificateHold   ? vyxTr("заблокирован")
                     : reason == kCrlReasonRemoveFromCrl ? vyxTr("возобновлен")
                                                          : vyxTr("отозван");
  out.printf(vyxTr("Информация об сертификате %s%s, который будет %s"), kind.empty() ? "" : vyxTr("ключа"),
             kind.c_str(), verb);
}

void htmlSignatureView(TCString& out, const ASN1_BIT_STRING* sig, const X509_ALGOR* alg) {
  if (sig == nullptr || ASN1_STRING_length(sig) == 0) {
    out += vyxTr("отсутствует.");
    return;
  }
  htmlHexTable(out, ASN1_STRING_get0_data(sig), ASN1_STRING_length(sig), 34);
  // Without a known algorithm the view ends after the signature bytes.
  const int nid = alg == nullptr ? NID_undef : OBJ_obj2nid(alg->algorithm);
  if (nid == NID_undef) return;
  const char* ln = VyX_OBJ_nid2ln(nid);
  out.cat_printf(vyxTr("<table cellspacing=0 cellpadding=%d><tr><td><b>Алгоритм : </b></td><td>%s</td></tr></table>"),
                 getHtmlCellPadding(), htmlEscape(ln != nullptr ? ln : OBJ_nid2ln(nid)).c_str());
}
