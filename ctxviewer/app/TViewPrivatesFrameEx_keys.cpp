// The key changes of the container view: the change of the keys that are due
// and the early change of the selected certificate.
#include <QAction>
#include <QTreeWidget>

#include "api/csp/x509_csp.h"
#include "core/asn1/asn1_time.h"
#include "core/common/ca_result_codes.h"
#include "core/container/keys_context.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/LogGrabber.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {
namespace exkeys {

bool failed(unsigned code) { return code >= 0xC0000000u; }

}  // namespace exkeys
}  // namespace

unsigned TViewPrivatesFrameEx::changeDueKeys(TVyNDefKeysChkInfo& record) {
  const unsigned kinds = record.flags;
  TCLogGrabber grabber;
  const unsigned code = changeKeysOf(csp(), record);
  if (exkeys::failed(code)) {
    // The key change has shown its error (a cancel shows none); nothing is passed on.
    grabber.stop(true);
    return code;
  }
  passNewRequests(kinds);
  refresh();
  grabber.stop(false);
  showGrabbedLines(grabber, 0);
  return code;
}

void TViewPrivatesFrameEx::actChgKeys() {
  TVyX509Csp* own = csp();
  if (own == nullptr || !own->hasContainer() || own->empty()) return;
  TVyX509Base* object = nullptr;
  TCtxListsViewFrame* details = detailsFrame();
  if (details != nullptr && details->viewActive()) {
    QTreeWidgetItem* node = details->tree()->currentItem();
    if (node == nullptr || details->activeKeysNode() == nullptr || node->parent() != details->activeKeysNode()) return;
    object = details->selectedObject();
  } else {
    TVyX509Base* current = currentObject();
    if (current != nullptr && current == pageObject(1) && pageObject(3) == nullptr)
      object = current;
    else if (current != nullptr && current == pageObject(2) && pageObject(4) == nullptr)
      object = current;
  }
  if (object == nullptr || object->getClass() != kVyXClassCertificate) return;
  auto* cert = dynamic_cast<TVyX509*>(object);
  if (cert == nullptr) return;
  if (cert->isStart()) {
    checkAndChangeKeys(false);
    return;
  }
  const unsigned kinds = cert->getFlags() & kStartKeys;
  // Decided before anything is asked: a certificate of neither key kind has no keys to change.
  const unsigned bits = (kinds & kSigningKeys) != 0 ? kSigningKeys : kinds & kAgreementKeys;
  if (bits == 0) {
    const TCString text = TCString::format(
        vlmTranslateString("Сертификат владельца \"%s\" не указывает вид ключа (ЭП или связи): сменить его ключи "
                           "невозможно!"),
        cert->commonName().c_str());
    showMessageViewEx(qs(text), mkError, msgButton(mbOK), trText("Смена ключей"));
    return;
  }
  if (own->container()->alreadyGenerated(kinds, true)) {
    const TCString text =
        TCString::format(vlmTranslateString("Запрос на сертификат ключей %s уже присутствует в данном контейнере!"),
                         TCString(cert->getKindDescirption(false)).trim().c_str());
    showMessageViewEx(qs(text), mkError, msgButton(mbOK), trText("Смена ключей"));
    return;
  }
  // A certificate the key change cannot take is refused before the question.
  TCString refusal;
  if (const unsigned refused = keyChangeRefusal(cert, own, refusal); exkeys::failed(refused)) {
    const TCString text = refusal.isEmpty() ? TCString(vyMessageByCode(refused)) : refusal;
    VY_HLogText(refused, text.c_str());
    showMessageViewEx(qs(text), mkError, msgButton(mbOK), trText("Смена ключей"));
    return;
  }
  const char* kindWord = vlmTranslateString(cert->isForSign() ? "ЭП" : "связи");
  const TCString owner = cert->commonName();
  if (!cert->isExpired(-1)) {
    const TCString question = TCString::format(
        vlmTranslateString("Сертификат ключей %s владельца \"%s\" окончит свое действие %s.\nВыполнить досрочную смену "
                           "ключей?"),
        kindWord, owner.c_str(), cert->getNotAfter().toPretty(true, true).c_str());
    if (showMessageView(qs(question), mkConfirmation, msgButton(mbYes) | msgButton(mbNo)) != mrYes) return;
    VY_HLogFmtText(carc::kEarlyKeyChangeStarted,
                   vlmTranslateString("Инициирована досрочная смена ключей %s владельца \"%s\""), kindWord,
                   owner.c_str());
  }
  TCLogGrabber grabber;
  const char* kindText = vlmTranslateString(bits == kSigningKeys ? "ключа ЭП" : "ключа связи");
  const unsigned code = runKeyChange(cert, bits, kindText, own);
  if (exkeys::failed(code)) {
    grabber.stop(true);
    return;
  }
  passNewRequests(bits);
  refresh();
  grabber.stop(false);
  showGrabbedLines(grabber, 0);
}
