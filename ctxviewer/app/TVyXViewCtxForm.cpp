#include "ctxviewer/app/TVyXViewCtxForm.h"

#include <QLabel>

TVyXViewCtxForm::TVyXViewCtxForm(QWidget* parent) : QMainWindow(parent) {
  setObjectName("TVyXViewCtxForm");
  setWindowTitle(QString::fromUtf8("VyX509 — менеджер ключевого контейнера"));
  resize(900, 600);
  auto* placeholder = new QLabel(this);
  placeholder->setAlignment(Qt::AlignCenter);
  setCentralWidget(placeholder);
}
