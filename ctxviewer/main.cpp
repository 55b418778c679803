#include <QApplication>
#include <QStringList>
#include <exception>

#include "api/flatapi/VyX509API.h"
#include "core/common/shared_texts.h"
#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/abort_signal.h"
#include "ctxviewer/app/command_line.h"
#include "ctxviewer/app/start_language.h"
#include "ctxviewer/framework/GUIStyle.h"
#include "ctxviewer/framework/MainForm.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/gui_thread.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "rtl/translate.h"

int main(int argc, char* argv[]) {
  installAbortSignalHandler();
  {
    // -h, --help and --version (-? and -help too without a display) need
    // neither a display nor the settings: the stored language is only read.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    if (answersOnTerminal(readCommandLine(arguments))) {
      VyX_IntTranslations(getStoredLanguageID(VLM_LANG_UKRAINIAN), 0);
      answerOnTerminal(arguments);
      return 0;
    }
  }
  {
    QApplication app(argc, argv);
#ifndef NDEBUG
    installGuiThreadCheck();
#endif
    QApplication::setOrganizationName("Velmar");
    QApplication::setApplicationName("VyX509_CTXViewer");
    try {
      applyStoredGUIStyle("Light Sky Blue");
      applyStartLanguage();
      // The fatal message in the language just loaded.
      installAbortSignalHandler();
      if (parseCommandLine(QApplication::arguments().mid(1))) {
        // The settings (and the data folder they name) exist before the first window.
        programViewerConfig();
        QApplication::setApplicationDisplayName(trText("Модуль работы с ключевым контейнером"));
        TVyXViewCtxForm window;
        setProgramMainForm(&window);
        if (window.startWork(true)) app.exec();
        else window.close();
      }
    } catch (const std::exception& e) {
      showMessageView(QString::fromUtf8(e.what()), mkError, msgButton(mbOK));
    }
  }
  doneP11Lib();
  return 0;
}
