// The certificate chain view: the chain's certificates as a table, the
// issuing path of the selected one as a tree and its HTML view; verifies,
// loads, builds, saves and prints chains. The chain belongs to the caller.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <QStringList>

#include "ctxviewer/components/TCAdvancedListView.h"
#include "rtl/TCString.h"

class QAction;
class QLabel;
class QMenuBar;
class QStatusBar;
class QTextBrowser;
class QToolBar;
class QTreeWidget;
class QTreeWidgetItem;
class TCCompStorage;
class TCXCertsChain;
class TResImageList;
class TVyX509;

// "Тип" of a certificate row by the first matching flag.
QString chainCertTypeText(unsigned flags);
// The picture index of a certificate by its flags; -1 for none.
int chainCertPicture(unsigned flags);

// The chain's certificates, one row each (the row's data is the certificate),
// coloured by kind and status.
class TChainCertList : public TCAdvancedListView {
  Q_OBJECT
 public:
  using TCAdvancedListView::TCAdvancedListView;
  TVyX509* certAt(int row) const;

 protected:
  QVariant rowStyle(int row, int role) const override;
};

class TChainViewForm : public QDialog {
  Q_OBJECT
 public:
  TChainViewForm(TCXCertsChain* chain, QWidget* owner = nullptr);
  ~TChainViewForm() override;

  // Confirmation form ("Продолжить") or viewer; shows modally; true on OK.
  static bool confirmChain(TCXCertsChain* chain, bool confirm);
  // A plain viewer without the load, build and save actions.
  static void showChain(TCXCertsChain* chain);

  virtual bool loadChainFile(const TCString& file);
  virtual void addChainRow(TVyX509* certificate);

  // Sets up the actions for the form (see confirmChain) without showing it.
  void prepare(bool confirm, bool viewOnly);
  TChainCertList* list() const { return lv1_; }
  // The pictures of rows and tree nodes ("BMP_RootCaMainPageControl").
  TResImageList* images() const { return images_; }
  QTreeWidget* tree() const { return tv1_; }
  QTextBrowser* viewer() const { return htmlvwrLite1_; }
  QLabel* pathLabel() const { return lbl1_; }
  QAction* action(const char* name) const;
  QPrinter* printer() { return &printer_; }
  const QStringList& viewedHtml() const { return viewedHtml_; }
  void selectRow(int row);
  void updateActions();

 private:
  void fillChainList(bool selectFirst);
  void showCertificate(TVyX509* cert);
  void buildPathTree(TVyX509* cert);
  TVyX509* selectedCert() const;
  void onOk();
  void onLoad();
  void onAdd();
  void onSave();
  void onSaveCrt();
  void onPrint();
  void onSaveHtml();
  void onVerify();
  // The chain's trust anchors: those its caller set, else the configured CA
  // roots; false, with the reason shown, when there are none.
  bool haveTrustAnchors();
  void setFileCaption();
  QAction* makeAction(const char* name, const char* caption, const QKeySequence& key);

  TCXCertsChain* chain_;
  TCString fileName_;
  QStringList viewedHtml_;
  QMenuBar* mm1_;
  QToolBar* toolBar_;
  TChainCertList* lv1_;
  TResImageList* images_;
  QLabel* lbl1_;
  QTreeWidget* tv1_;
  QTextBrowser* htmlvwrLite1_;
  QStatusBar* status_;
  TCCompStorage* store_;
  QPrinter printer_;
  QList<QAction*> actions_;
};
