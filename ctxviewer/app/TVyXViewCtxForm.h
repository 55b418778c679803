// The program's main window: a page control with the container's brief view
// ("Кратко") and its details ("Подробно"), a status bar with the hints of the
// control under the mouse, and the start routine that prepares the run and
// opens the first container.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>

class QStatusBar;
class QTabWidget;
class QWidget;
class TCCompStorage;
class TCFormTranslator;
class TVyX509Csp;

class TVyXViewCtxForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TVyXViewCtxForm(QWidget* parent = nullptr);
  ~TVyXViewCtxForm() override;

  // Opens containers until one opens or the user gives up; false when the
  // program must end.
  virtual bool openContainerLoop();
  // Prepares the run (message display, debug log, settings dialog on
  // request, update checks, system descriptor) and, when asked, opens the
  // first container; false when the program must end.
  virtual bool startWork(bool openFirstContainer);
  void pgc1Change();

  QTabWidget* pageControl() const { return pgc1; }
  QWidget* briefPage() const { return ts1; }
  QWidget* detailsPage() const { return ts2; }
  // Whether the "update now" action is offered (updating is configured).
  bool updateNowVisible() const { return updateNowVisible_; }
  // The open operation of the brief view: its result code. Until a view is
  // placed, the window opens into a CSP of its own.
  std::function<uint32_t()> openContainer;
  TVyX509Csp* ownCsp() const { return csp_.get(); }

 private:
  QStatusBar* stat1;
  QTabWidget* pgc1;
  QWidget* ts1;
  QWidget* ts2;
  TCFormTranslator* cfrmtransl1;
  TCCompStorage* cmpstrg1;
  std::unique_ptr<TVyX509Csp> csp_;
  bool updateNowVisible_ = false;
};
