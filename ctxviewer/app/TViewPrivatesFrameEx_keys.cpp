// The key changes of the container view: the change of the keys that are due
// and the early change of the selected certificate.
#include <QAction>
#include <QTreeWidget>
#include <optional>

#include "api/csp/x509_csp.h"
#include "core/asn1/asn1_time.h"
#include "core/container/keys_context.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "ctxviewer/model/LogGrabber.h"
#include "ctxviewer/app/TCtxListsViewFrame.h"
#include "ctxviewer/app/TLogGrabViewForm.h"
#include "ctxviewer/app/TViewPrivatesFrameEx.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/chosen_key_change.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/translate.h"

namespace {
namespace exkeys {

// A key change refused before anything was asked, with the reason.
void refuse(const TCString& text) {
  showMessageViewEx(qs(text), mkError, msgButton(mbOK), trText("Смена ключей"));
}

}  // namespace exkeys
}  // namespace

// A start-key change makes both kinds at once, and the kinds named in the record are the ones
// whose requests get passed on afterwards.
unsigned TViewPrivatesFrameEx::changeDueKeys(TVyNDefKeysChkInfo& record) {
  // Copied before the change, because changeKeysOf takes the record by non-const reference and the
  // kinds are still needed for the hand-over.
  const unsigned kinds = record.flags;
  TCLogGrabber grabber;
  const unsigned code = changeKeysOf(csp(), record);
  if (vyIsError(code)) {
    // The key change has shown its error (a cancel shows none); nothing is passed on.
    grabber.stop(true);
    return code;
  }
  // The hand-over runs before the refresh, so the view is rebuilt from the container as it stands
  // after both steps. The grabber is still collecting here, so log lines of the hand-over are
  // shown with those of the change.
  passNewRequests(kinds);
  refresh();
  grabber.stop(false);
  showGrabbedLines(grabber, 0);
  return code;
}

// Finds the one certificate the action applies to, then lets TChosenKeyChange decide the course
// through four callbacks: refusal check, question, change and hand-over. The stop code it returns
// selects the message or the refresh below. Without a container, or with an empty one, nothing
// happens.
void TViewPrivatesFrameEx::actChgKeys() {
  TVyX509Csp* own = csp();
  if (own == nullptr || !own->hasContainer() || own->empty()) return;
  TVyX509Base* object = nullptr;
  TCtxListsViewFrame* details = detailsFrame();
  if (details != nullptr && details->viewActive()) {
    QTreeWidgetItem* node = details->tree()->currentItem();
    // In the details view only a direct child of the active keys node qualifies; a deeper node or
    // one from another branch ends the action silently.
    if (node == nullptr || details->activeKeysNode() == nullptr || node->parent() != details->activeKeysNode()) return;
    object = details->selectedObject();
  } else {
    TVyX509Base* current = currentObject();
    // In the brief view the object of page 1 counts only while page 3 has none, and that of page 2
    // only while page 4 has none. Otherwise object stays null and the action ends below.
    if (current != nullptr && current == pageObject(1) && pageObject(3) == nullptr)
      object = current;
    else if (current != nullptr && current == pageObject(2) && pageObject(4) == nullptr)
      object = current;
  }
  if (object == nullptr || object->getClass() != kVyXClassCertificate) return;
  auto* cert = dynamic_cast<TVyX509*>(object);
  if (cert == nullptr) return;
  using Stop = TChosenKeyChange::TStop;
  // The log of the change and of the hand-over, shown once both are done.
  std::optional<TCLogGrabber> grabber;
  const TChosenKeyChange::TResult result = TChosenKeyChange(own).run(
      cert, [this, own](TVyX509* certificate, TCString& reason) { return keyChangeRefusal(certificate, own, reason); },
      [this](TVyX509* certificate, const char* kindWord) {
        const TCString question = TCString::format(
            vlmTranslateString("Сертификат ключей %s владельца \"%s\" окончит свое действие %s.\nВыполнить "
                               "досрочную смену ключей?"),
            kindWord, certificate->commonName().c_str(), certificate->getNotAfter().toPretty(true, true).c_str());
        return showMessageView(qs(question), mkConfirmation, msgButton(mbYes) | msgButton(mbNo)) == mrYes;
      },
      [this, own, &grabber](TVyX509* certificate, uint32_t kindBits, const char* kindText) {
        // Started here and not at the top, so a run that stops before the change leaves the
        // optional empty. The kFailed and kChanged cases dereference it and therefore rely on this
        // callback having run.
        grabber.emplace();
        return runKeyChange(certificate, kindBits, kindText, own);
      },
      [this](uint32_t kindBits) { passNewRequests(kindBits); });
  switch (result.stop) {
    case Stop::kStartCertificate:
      // This certificate is handled by the planned change instead. False suppresses the box saying
      // that nothing is due.
      checkAndChangeKeys(false);
      return;
    case Stop::kNoKind:
      exkeys::refuse(TCString::format(
          vlmTranslateString("Сертификат владельца \"%s\" не указывает вид ключа (ЭП или связи): сменить его ключи "
                             "невозможно!"),
          cert->commonName().c_str()));
      return;
    case Stop::kAlreadyRequested:
      exkeys::refuse(
          TCString::format(vlmTranslateString("Запрос на сертификат ключей %s уже присутствует в данном контейнере!"),
                           TCString(cert->getKindDescirption(false)).trim().c_str()));
      return;
    case Stop::kRefused: {
      // A refusal without its own text falls back to the message of its code, so the box and the
      // log line always get the same wording.
      const TCString text = result.reason.isEmpty() ? TCString(vyMessageByCode(result.code)) : result.reason;
      VY_HLogText(result.code, text.c_str());
      exkeys::refuse(text);
      return;
    }
    case Stop::kDeclined:
      return;
    case Stop::kFailed:
      // The key change has shown its error (a cancel shows none).
      grabber->stop(true);
      return;
    case Stop::kChanged:
      refresh();
      grabber->stop(false);
      showGrabbedLines(*grabber, 0);
      return;
  }
}
