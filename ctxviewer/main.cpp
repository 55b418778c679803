#include <QApplication>

#include "ctxviewer/app/TVyXViewCtxForm.h"
#include "ctxviewer/app/abort_signal.h"

int main(int argc, char* argv[]) {
  installAbortSignalHandler();
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Velmar");
  QApplication::setApplicationName("VyX509_CTXViewer");
  TVyXViewCtxForm window;
  window.show();
  return app.exec();
}
