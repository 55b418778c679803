// How a CRL is shown: captions of its kind, the short HTML view used inside
// other views, the full HTML page with the list of entries (and the linked
// delta's page after a base's), and the text dump written for diagnostics.
// Values from the CRL are HTML-escaped.
#include <openssl/bio.h>
#include <openssl/x509v3.h>

#include <ctime>

#include "core/common/core_log.h"
#include "core/common/core_translate.h"
#include "core/common/result_codes.h"
#include "core/common/shared_texts.h"
#include "core/crl/crl_object.h"
#include "core/crl/revoke_info.h"
#include "core/ext/x509v3_ext_list.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "core/x509/x509_html.h"
#include "core/xml/doc_text.h"
#include "rtl/files.h"
#include "rtl/timeutil.h"

namespace {

// Renders a CRL as caption, HTML or text. getView() builds the short view of issuer, dates, entry
// count and extensions; htmlView() wraps it with a heading and a table of entries, then calls
// itself for a linked delta, and saveToHtml() stores that page. The HTML methods append to the
// caller's string and leave it unchanged for an empty CRL. makeDump() is separate: it reads the
// X509_CRL directly through the crypto library and writes to a BIO, noting a failed step in the
// text and carrying on.
TCString kindCaption(bool delta, bool capital) {
  if (!delta) return vyxTr("СОС");
  return vyxTr(capital ? "Дельта-СОС" : "дельта-СОС");
}

void validityRow(TCString& out, const TVyXCrl& crl) {
  // A CRL that fails isOrdered() gets no validity row at all. Otherwise the date is shown in red
  // once isActual() no longer holds for this CRL, its delta left aside.
  if (!crl.isOrdered()) return;
  const TCString next = htmlEscape(crl.getNextUpdate().toPretty(true, true).c_str());
  out.cat_printf(crl.isActual(0, false, 0)
                     ? vyxTr("<tr><td><b>Актуален до:</b></font></td><td>%s</td></tr>")
                     : vyxTr("<tr><td><b>Актуален до:</b></font></td><td><font color=\"red\">%s</font></td></tr>"),
                 next.c_str());
}

// One dump step: its text, or its error text when the crypto library fails.
bool dumpStep(BIO* bio, bool ok, const char* error) {
  if (!ok) BIO_puts(bio, error);
  return ok;
}

}  // namespace

TCString TVyXCrl::crlCapt(bool capital) {
  if (getClass() != kVyXClassArchivalCrl) return kindCaption(isDelta(), capital);
  if (crlCaption_.empty())
    crlCaption_.printf("%s %s", vyxTr(capital ? "Архивный" : "архивный"), kindCaption(isDelta(), false).c_str());
  return crlCaption_;
}

void TVyXCrl::setClass(int classType) {
  TCASN1Base::setClass(classType);
  // crlCapt() builds the archival caption only while this string is empty, so a change of class
  // has to clear it or the old text would stay.
  crlCaption_.clear();
}

const TCString& TVyXCrl::tCapt() {
  auto* issuer = dynamic_cast<TVyX509*>(issuerCrt_);
  // Built once and then kept. Without an issuer certificate it stays empty, so the first trace
  // line of issue() can lack a caption for a CRL that has not been issued before, since issuerCrt_
  // is set at the end.
  if (traceCaption_.empty() && issuer != nullptr)
    traceCaption_.printf(vyxTr("%s-СОС, издатель: %s"), vyxTr(delta_ != nullptr ? "Базовый" : "Дельта"),
                         issuer->getSubjectSerial().c_str());
  return traceCaption_;
}

TCString& TVyXCrl::printV3ext(TCString& out) const {
  TVyXCrlLocker hold(*this, true);
  TX509v3ExtList(extensions()).getHtml(out, true);
  return out;
}

TCString& TVyXCrl::getView(TCString& out, bool, const char*) {
  if (empty()) return out;
  // Covers all parts of the view, so they describe one state of the CRL. printV3ext() locks again,
  // which the recursive lock permits.
  TVyXCrlLocker hold(*this, true);
  htmlAddSectionHeader(out, vyxTr("Издан"));
  getIssuer().getHtml(out.str(), nullptr);
  out.cat_printf(vyxTr("<br><table><tr><td><b>Дата издания:</b></font></td><td>%s</td></tr>"),
                 htmlEscape(getLastUpdate().toPretty(true, true).c_str()).c_str());
  validityRow(out, *this);
  out.cat_printf(vyxTr("<tr><td><b>Количество элементов:</b></font></td><td>%d</td></tr></table>"), numRev());
  htmlAddSectionHeader(out, vyxTr("Расширения"));
  printV3ext(out);
  return out;
}

TCString& TVyXCrl::htmlView(TCString& out, bool forPrint) {
  if (empty()) return out;
  // The word is set directly before "списке" in the heading, so its trailing space or hyphen
  // matters: "базовом списке", "дельта-списке". A linked delta is tested first, and a full CRL
  // without one gets no word.
  const char* kind = delta_ != nullptr ? "базовом " : isDelta() ? "дельта-" : "";
  out += "<body rigthmargin=\"10\">";
  setDefHTMLCellPadding(forPrint ? 0 : 2);
  out.cat_printf(vyxTr("<blockquote><font size=5 color=\"#083B7A\"><b>Информация о %sсписке отозванных сертификатов</b></font></blckquote>"),
                 *kind != '\0' ? vyxTr(kind) : "");
  getView(out, forPrint, nullptr);
  const int n = numRev();
  if (n > 0) {
    htmlAddSectionHeader(out, vyxTr("Список"));
    out += vyxTr("<TABLE WIDTH=\"100%\" CELLSPACING=\"2\" CELLPADDING=\"2\" BORDER=\"0\"><b><tr bgcolor=\"#add8e6\"><td>№</td><td>Серийный №</td><td>Причина</td><td>Дата отзыва</td><td>Дата обнаружения</td></tr></b>");
    // Locks this CRL alone, since the table lists just its own entries. The guard ends with the
    // block, before the delta's page is built.
    TVyXCrlLocker hold(*this, false);
    for (int i = 0; i < n; ++i) {
      TCRevokeInfo r;
      r.simpleSet(revoked_at(i), true);
      // An invalidity date of 0 means that the entry has none; formatted as a time it would show
      // up as a date in 1970.
      const TCString invalidity = r.invalidityDate == 0 ? TCString("_") : dateTimeStr(r.invalidityDate, true);
      out.cat_printf("<tr><td>%d</td><td>%s</td><td>%s</td><td>%s</td><td>%s</td>", i + 1,
                     htmlEscape(r.serial).c_str(), htmlEscape(getRevokedReason(r.reason)).c_str(),
                     dateTimeStr(r.revokeDate, true).c_str(), invalidity.c_str());
    }
    out += "</table>";
  }
  // The delta's page follows the base's, with its own heading and with row numbers starting again
  // at 1.
  if (delta_ != nullptr) delta_->htmlView(out, forPrint);
  return out;
}

bool TVyXCrl::saveToHtml(const char* file) {
  TCStringList lines;
  TCString page;
  htmlView(page, false);
  // The whole page is added as a single list item. An empty CRL adds an empty text, and the file
  // is still saved.
  lines.add(page);
  return lines.saveToFile(file) >= 0;
}

bool TVyXCrl::makeDump(const char* dir, const char* source) const {
  char name[32];
  // The name carries the time in hexadecimal seconds: 1700000000 gives crl_6553F100.log. Even a
  // 64-bit value needs at most 25 bytes with the terminator, so 32 are enough.
  snprintf(name, sizeof name, "crl_%lX.log", static_cast<unsigned long>(time(nullptr)));
  // Without a directory the name stays relative, and the file goes to the process's current
  // directory.
  const TCString path = dir != nullptr && *dir != '\0' ? makePathName(dir, name) : TCString(name);
  BIO* bio = BIO_new_file(path.c_str(), "w+");
  if (bio == nullptr) {
    vyxLog(vyrc::kFileOpenFailed, "Ошибка открытия файла дампа СОС \"%s\"", path.c_str());
    return false;
  }
  if (source != nullptr) BIO_printf(bio, "Dump from \"%s\"", source);
  // Collects the outcome of the steps. Without a CRL the file is still created, but holds no more
  // than the source line, and the result is false.
  bool ok = crl_ != nullptr;
  if (!ok) {
    vyxLog(vyrc::kOperationFailed, "Отсутствуют данные СОС!");
  } else {
    BIO_puts(bio, "Дамп списка отозванных сертификатов:\n");
    const long version = X509_CRL_get_version(crl_);
    // The version is encoded from 0, so a v2 CRL prints as 2 (0x1). The &= does not short-circuit:
    // later steps still run after a failure, and one failure makes the final result false.
    ok &= dumpStep(bio, BIO_printf(bio, "%8sВерсия %lu (0x%lx)", "", version + 1, version) > 0,
                   "Ошибка формирования дампа версии СОС.\n");
    const int nid = X509_CRL_get_signature_nid(crl_);
    ok &= dumpStep(bio, BIO_printf(bio, "%8sАлгоритм ЭП: %s", "", nid == 0 ? "NONE" : OBJ_nid2ln(nid)) > 0,
                   "Ошибка формирования дампа алгоритма ЭП СОС.\n");
    // Given no buffer, X509_NAME_oneline() allocates the text, which is why it is released with
    // OPENSSL_free(); that call accepts null after a failure.
    char* issuer = X509_NAME_oneline(X509_CRL_get_issuer(crl_), nullptr, 0);
    ok &= dumpStep(bio, issuer != nullptr && BIO_printf(bio, "%8sИздатель: %s", "", issuer) > 0,
                   "Ошибка формирования дампа имени издателя СОС.\n");
    OPENSSL_free(issuer);
    ok &= dumpStep(bio, BIO_printf(bio, "%8sДата издания: ", "") > 0 &&
                            ASN1_TIME_print(bio, X509_CRL_get0_lastUpdate(crl_)) == 1,
                   "Ошибка формирования дампа даты издания СОС.\n");
    // nextUpdate is optional, and createCrl() removes it when given 0. Null is therefore printed
    // as "Нет" and is not an error.
    const ASN1_TIME* next = X509_CRL_get0_nextUpdate(crl_);
    ok &= dumpStep(bio, BIO_printf(bio, "\n%8sДата следующего обновления: ", "") > 0 &&
                            (next != nullptr ? ASN1_TIME_print(bio, next) == 1 : BIO_puts(bio, "Нет") > 0) &&
                            BIO_puts(bio, "\n") > 0,
                   "Ошибка формирования дампа даты следующего обновления СОС.\n");
    ok &= dumpStep(bio, X509V3_extensions_print(bio, vyxTr("Расширения"), X509_CRL_get0_extensions(crl_), 0, 8) == 1,
                   "Ошибка формирования дампа списка расширений СОС.\n");
    STACK_OF(X509_REVOKED)* list = X509_CRL_get_REVOKED(crl_);
    // The library returns a null list for a CRL without entries, so null is counted as 0 and
    // reported as an empty list.
    const int n = list == nullptr ? 0 : sk_X509_REVOKED_num(list);
    ok &= dumpStep(bio, (n == 0 ? BIO_puts(bio, "Список отзыва пуст.\n") : BIO_printf(bio, "Список отзыва (%d элементов):\n", n)) > 0,
                   "Ошибка формирования дампа заголовка списка отзыва.\n");
    // Entries are numbered from 0 here but from 1 in the HTML table: row 5 there is entry 4 in the
    // dump.
    for (int i = 0; i < n; ++i) {
      const X509_REVOKED* e = sk_X509_REVOKED_value(list, i);
      TCString error;
      ok &= dumpStep(bio, BIO_printf(bio, "%d    Серийный Номер: ", i) > 0 &&
                              i2a_ASN1_INTEGER(bio, X509_REVOKED_get0_serialNumber(e)) > 0,
                     error.printf("Ошибка формирования дампа серийного номера элемента №%d.\n", i).c_str());
      ok &= dumpStep(bio, BIO_puts(bio, "       Дата отзыва: ") > 0 &&
                              ASN1_TIME_print(bio, X509_REVOKED_get0_revocationDate(e)) == 1 && BIO_puts(bio, "\n") > 0,
                     error.printf("Ошибка формирования дампа даты отзыва элемента №%d.\n", i).c_str());
      ok &= dumpStep(bio, X509V3_extensions_print(bio, "Расширения элемента", X509_REVOKED_get0_extensions(e), 0, 8) == 1,
                     error.printf("Ошибка формирования дампа расширений элемента №%d.\n", i).c_str());
    }
    const ASN1_BIT_STRING* sig = nullptr;
    const X509_ALGOR* alg = nullptr;
    // Both pointers refer to data inside the CRL and must not be freed.
    X509_CRL_get0_signature(crl_, &sig, &alg);
    ok &= dumpStep(bio, alg != nullptr && sig != nullptr && X509_signature_print(bio, alg, sig) == 1,
                   "Ошибка формирования дампа ЭЦП СОС.\n");
  }
  if (ok)
    vyxLog(0, "Дамп данных СОС записан в файл \"%s\"", path.c_str());
  else
    vyxLog(vyrc::kOperationFailed, "Ошибка формирования дама СОС!");
  BIO_free(bio);
  return ok;
}
