#include "ctxviewer/config/update_now.h"

#include <QWidget>

#include "ctxviewer/config/update_config.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/translate.h"

int askUserInMessageBox(TCUpdationCtx*, const char* text, unsigned style) {
  return messageBoxView(nullptr, text, vlmTranslateString("Внимание!"), style);
}

unsigned runUpdateWithProgress(const QString& text, int mode, TCUpdationCtx* context, const char* registryAddress) {
  unsigned rc = 0;
  // The questions of the run reach the user through the message box, which
  // shows itself on the GUI thread. Cancel ends the download, which the run
  // reports as its failure; files it already copied stay copied.
  runLongWork(text, true, [&] { rc = checkForUpdates(mode, context, nullptr, registryAddress); });
  return rc;
}

bool updateCheckDueAtStart() {
  TCUpdationConfig config;
  config.loadConfig();
  return config.isStartCheckEnabled() && !config.isCheckedRecently();
}

void updateNow(QWidget* mainForm) {
  TCUpdationCtx context;
  context.askUser = askUserInMessageBox;
  runUpdateWithProgress(trText("Проверка наличия обновлений программы..."), kUpdateRunByCommand, &context, nullptr);
  if ((context.resultFlags & kUpdateRestartNeeded) != 0) {
    const char* question = vlmTranslateString(
        "Для того, чтобы загруженные обновления вступили в силу необходимо перезагрузить программу. Закрыть "
        "текущее приложение прямо сейчас?");
    if (askUserInMessageBox(&context, question, kUpdateAskStyleQuestion) != kUpdateAnswerYes) return;
  }
  if ((context.resultFlags & kUpdateMustClose) != 0 && mainForm != nullptr) mainForm->close();
}
