// The container view: one opened key container on four HTML pages and the
// container actions that need no CA: open, save as, change password, save the
// current certificate or request, turn a certificate into a request, register
// certificates and chains from files, delete (through the details view), save
// the page as HTML and print it. Owns the CSP object that holds the container.
#pragma once

#include <QPrinter>
#include <QWidget>
#include <functional>

#include "api/csp/x509_csp.h"
#include "rtl/TCString.h"
#include "rtl/TCStringList.h"
#include "rtl/secret.h"

class QAction;
class QMenuBar;
class QTabWidget;
class QTextBrowser;
class QToolBar;
class TCSortedStringList;
class TCXCertsChain;
class TCtxListsViewFrame;
class TResImageList;
class TVyX509;
class TVyX509Base;

// A write of the container (to its file or token) off the GUI thread under
// the progress window with the text; its result code. The window has no
// Cancel: a write stopped half-way would leave half a container, while the
// file layer replaces a file whole or not at all.
unsigned saveContainerWork(const char* text, const std::function<unsigned()>& work);

class TViewPrivatesFrame : public QWidget {
  Q_OBJECT
 public:
  explicit TViewPrivatesFrame(QWidget* owner = nullptr);
  ~TViewPrivatesFrame() override;

  virtual void setCsp(TVyX509Csp* csp, bool onlyIfChanged);
  // Opens a container through the password prompt; the load's result code.
  virtual unsigned openContainer();
  virtual void setDetailsFrame(TCtxListsViewFrame* frame);
  virtual void updateActions();

  // The steps after a load (the code the load returned): hides the pages on
  // an error, activates due next keys, refreshes and names the password action.
  unsigned finishOpen(unsigned loadCode);
  void refresh();
  TVyX509Base* currentObject() const;
  bool openIfCsp();

  // Registration from files (the actions run these after their file dialogs).
  bool registerFromFile(const char* title, const TCStringList* keyIDs);
  bool registerCertFile(const TCString& file, const TCStringList* keyIDs);
  bool registerChainFile(const TCString& file, const TCStringList* keyIDs);
  bool addChainToContainer(TCXCertsChain& chain);
  bool buildChain(TVyX509* certificate, TCXCertsChain& chain);

  // Whether containers on tokens may be copied ("Сохранить как" of a device container).
  static void setTokenCopyAllowed(bool on);

  TVyX509Csp* csp() const { return csp_; }
  TCtxListsViewFrame* detailsFrame() const { return detailsFrame_; }
  QTabWidget* pages() const { return pgc1_; }
  QTextBrowser* pageViewer(int page) const { return viewers_[page - 1]; }
  TVyX509Base* pageObject(int page) const { return pageObjects_[page - 1]; }
  QToolBar* toolBar() const { return tlb1_; }
  QMenuBar* mainMenu() const { return mm1_; }
  QAction* action(const char* name) const;
  // Shows the strip's image of the index on the action (its "imageIndex").
  void setActionImage(QAction* action, int index);
  QPrinter* printer() { return &printer_; }
  // The whole password of the last open.
  const char* openedPassword() const { return openedPassword_.c_str(); }
  bool keysGeneratedSinceOpen() const { return keysGeneratedSinceOpen_ != 0; }
  void setKeysGeneratedSinceOpen(bool on) { keysGeneratedSinceOpen_ = on ? 1 : 0; }

  // What the print action prints (the current object's view in file form).
  QString printableHtml() const;

 protected:
  // A new action of the frame, found by name through action().
  QAction* makeAction(const char* name, const char* caption, const char* hint);
  void actSaveHtml();
  void actPrint();
  void actExportX509();
  void actSaveAs();
  void actChangePassword();
  void actToReq();
  void actImportSelfCertificate();
  void actAddCert();
  void actDelete();
  bool askIssuer(TVyX509* subject, TVyX509& issuer);

  // Key change of the keys a key check found due (record: kind bits 0x20000
  // signing, 0x10000 key agreement, and the signing key's warning code; the
  // key-agreement bit is cleared when both change together as start keys).
  unsigned changeKeysOf(TVyX509Csp* csp, TVyNDefKeysChkInfo& record);
  // New keys and requests for the kinds of one certificate after the owner
  // data were confirmed; errors but a cancel are shown with "Смена <kind>".
  unsigned runKeyChange(TVyX509* certificate, uint32_t kindBits, const char* kindText, TVyX509Csp* csp);
  // What stops a key change of the certificate before anything is asked (no
  // profile extension, a profile the descriptor lacks, no key template): 0,
  // or the code with `reason` saying what is missing and what the user can do.
  unsigned keyChangeRefusal(TVyX509* certificate, TVyX509Csp* csp, TCString& reason);

  TVyX509Csp embeddedCsp_;
  TVyX509Csp* csp_;
  // The password of the last open, whole (wiped with the view).
  TCSecret openedPassword_;
  TCtxListsViewFrame* detailsFrame_ = nullptr;
  TVyX509Base* pageObjects_[4] = {};
  unsigned char keysGeneratedSinceOpen_ = 0;
  int32_t lastUpdateCount_ = 0;

 private:
  void showObjectPage(TVyX509Base* object, QTextBrowser* viewer, int page, bool isNext);
  void setPageVisible(int page, bool on);
  bool containerEmpty() const;

  QToolBar* tlb1_;
  QMenuBar* mm1_;
  QTabWidget* pgc1_;
  QWidget* pageWidgets_[4];
  QTextBrowser* viewers_[4];
  QList<QAction*> actions_;
  QPrinter printer_;
  // Tool-bar images: "BMP_RootCaMainToolBar_bl" (normal), "BMP_RootCaMainToolBar" (hot).
  TResImageList* toolImages_;
  TResImageList* toolHotImages_;
};
