#include "ctxviewer/config/update_now.h"

#include <QWidget>

#include "ctxviewer/config/update_run.h"
#include "ctxviewer/framework/MessageView.h"
#include "rtl/translate.h"

int askUserInMessageBox(TCUpdationCtx*, const char* text, unsigned style) {
  return messageBoxView(nullptr, text, vlmTranslateString("Внимание!"), style);
}

void updateNow(QWidget* mainForm) {
  TCUpdationCtx context;
  context.askUser = askUserInMessageBox;
  checkForUpdates(kUpdateRunByCommand, &context, nullptr, nullptr);
  if ((context.resultFlags & kUpdateRestartNeeded) != 0) {
    const char* question = vlmTranslateString(
        "Для того, чтобы загруженные обновления вступили в силу необходимо перезагрузить программу. Закрыть "
        "текущее приложение прямо сейчас?");
    if (askUserInMessageBox(&context, question, kUpdateAskStyleQuestion) != kUpdateAnswerYes) return;
  }
  if ((context.resultFlags & kUpdateMustClose) != 0 && mainForm != nullptr) mainForm->close();
}
