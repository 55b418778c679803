#include <QApplication>

#include "ctxviewer/app/TVyXViewCtxForm.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  QApplication::setOrganizationName("Velmar");
  QApplication::setApplicationName("VyX509_CTXViewer");
  TVyXViewCtxForm window;
  window.show();
  return app.exec();
}
