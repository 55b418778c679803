// The program's main window.
#pragma once

#include <QMainWindow>

class TVyXViewCtxForm : public QMainWindow {
  Q_OBJECT

 public:
  explicit TVyXViewCtxForm(QWidget* parent = nullptr);
};
