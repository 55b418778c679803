// The HTML page of a certificate: owner and issuer, serial number and
// validity with the status row, public key, key-agreement parameters,
// extensions, signature and properties. Values from the certificate are
// escaped; the profile's print header and footer are the profile's own HTML.
#include "core/common/core_translate.h"
#include "core/common/html_view_settings.h"
#include "core/common/shared_texts.h"
#include "core/ext/x509v3_ext.h"
#include "core/profiles/profile_descriptor.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "rtl/timeutil.h"
#include "rtl/translate.h"

namespace {

// A caption given by the caller wins and is escaped. Otherwise the title is built from the kind,
// with separate wording for English because the word order differs.
void titleView(TCString& out, const TCString& kind, const char* caption) {
  if (caption != nullptr && *caption != '\0') {
    out.cat_printf("<blockquote><font size=5 color=\"#083B7A\"><b>%s</b></font></blockquote>",
                   htmlEscape(caption).c_str());
  } else if (getCurrentLanguageID() != VLM_LANG_ENGLISH) {
    out.cat_printf(
        vyxTr("<blockquote><font size=5 color=\"#083B7A\"><b>Информация о сертификате %s%s</b></font></blockquote>"),
        kind.empty() ? "" : vyxTr("ключа"), kind.c_str());
  } else {
    out.cat_printf("<blockquote><font size=5 color=\"#083B7A\"><b>Information about the %s certificate</b></font></blockquote>",
                   kind.c_str());
  }
}

}  // namespace

// Appends to `out` and returns the same string. An absent certificate gives just a short note
// without the body tags.
TCString& TVyX509::getView(TCString& out, bool forPrint, const char* caption) {
  if (empty()) {
    out += vyxTr("<<Сертификат отсутствует>>");
    return out;
  }
  out += "<body rigthmargin=\"10\">";
  // Set before any table is written, since the table below reads this value back through
  // getHtmlCellPadding.
  setDefHTMLCellPadding(forPrint ? 0 : 2);
  // There may be no profile, so both the header and the footer test for null.
  TCXProfileDescriptor* pf = profile();
  if (forPrint && pf != nullptr && !pf->printHeader.empty()) out += pf->printHeader;
  const TCString kind = getKindDescirption(false);
  titleView(out, kind, caption);

  std::string names;
  htmlAddSectionHeader(out, vyxTr("Владелец"));
  out += getSubject().getHtml(names, nullptr);
  // The string is shared by both getHtml calls and is emptied so that nothing from the owner
  // carries over to the issuer.
  names.clear();
  htmlAddSectionHeader(out, vyxTr("Издан"));
  out += getIssuer().getHtml(names, nullptr);

  // Collects the rows, which are wrapped into one table after the status row. A zero serial number
  // gets no row.
  TCString v;
  const TCASN1Integer serial = getSerial();
  if (!serial.isZero())
    v.printf(vyxTr("<tr><td><b>Серийный № сертификата :</b></td><td>%s (%s)</td></tr>"), serial.toHex().c_str(),
             serial.toDec().c_str());
  v += "<br>";
  // A result of 1 colours the start date green and -1 colours the end date red; with any other
  // value both stay black. So at most one date is coloured.
  const int cd = checkDate();
  v.cat_printf(vyxTr("<br><tr><td><b>Действует с :</b></td><td><font color =\"%s\">%s</font></td></tr>"),
               cd == 1 ? "green" : "black", getNotBefore().toPretty(true, true).c_str());
  v.cat_printf(vyxTr("<tr><td><b>Окончит действие : </b></td><td><font color =\"%s\">%s</font></td></tr>"),
               cd == -1 ? "red" : "black", getNotAfter().toPretty(true, true).c_str());
  htmlStatusRow(v, this, forPrint, gmToLocal(revTime_));
  out.cat_printf("<table  cellspacing=\"0\" cellpadding=\"%d\">%s</table>", getHtmlCellPadding(), v.c_str());

  htmlAddSectionHeader(out, TCString::format(vyxTr("Открытый ключ%s"), kind.c_str()).c_str());
  getX509PubKeyView(out, getX509_PUBKEY(), false);
  X509_ALGOR* kaParams = extensions().getKAExtPars();
  // The parameters are this function's to free once shown. Without them the whole section is left
  // out.
  if (kaParams != nullptr) {
    htmlAddSectionHeader(out, vyxTr("Параметры для генерации ключа связи"));
    getX509AlgParsView(out, kaParams, false);
    X509_ALGOR_free(kaParams);
  }
  htmlAddSectionHeader(out, vyxTr("Расширения"));
  printV3ext(out);
  htmlAddSectionHeader(out, vyxTr("Цифровая подпись"));
  const ASN1_BIT_STRING* sig = nullptr;
  const X509_ALGOR* alg = nullptr;
  // Both pointers lead into x_ and must not be freed.
  X509_get0_signature(&sig, &alg, x_);
  htmlSignatureView(out, sig, alg);

  // Printing ends with the profile's footer. The properties section appears on screen only, and
  // only if a flag is set.
  if (forPrint) {
    if (pf != nullptr && !pf->printFooter.empty()) out += pf->printFooter;
  } else if (getFlags() != 0) {
    htmlAddSectionHeader(out, vyxTr("Свойства"));
    // The description is one comma-separated text, and each part becomes an escaped list item.
    TCStringList items(getFlagsDescriprion(getFlags()).c_str(), ',');
    TCString list("<ul>");
    for (int i = 0; i < items.count(); ++i) list.cat_printf("<li>%s</li>", htmlEscape(items.textAt(i)).c_str());
    list += "</ul>";
    htmlLabelValueTable(out, "", list.c_str());
  }
  out += "</body>";
  return out;
}
