// The program's main window: a page control with the container's brief view
// ("Кратко") and its details ("Подробно"), a status bar with the hints of the
// control under the mouse, and the start routine that prepares the run and
// opens the first container.
#pragma once

#include <QMainWindow>
#include <cstdint>
#include <functional>

class QStatusBar;
class QTabWidget;
class QWidget;
class TCCompStorage;
class TCFormTranslator;
class TCtxListsViewFrame;
class TViewPrivatesFrame;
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
  // The open operation of the brief view: its result code.
  std::function<uint32_t()> openContainer;
  // The CSP of the brief view, which holds the open container.
  TVyX509Csp* ownCsp() const;
  TViewPrivatesFrame* briefFrame() const { return briefFrame_; }
  TCtxListsViewFrame* detailsFrame() const { return detailsFrame_; }

 private:
  QStatusBar* stat1;
  QTabWidget* pgc1;
  QWidget* ts1;
  QWidget* ts2;
  TCFormTranslator* cfrmtransl1;
  TCCompStorage* cmpstrg1;
  TViewPrivatesFrame* briefFrame_;
  TCtxListsViewFrame* detailsFrame_;
  bool updateNowVisible_ = false;
};
