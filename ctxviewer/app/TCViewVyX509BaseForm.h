// The PKI object view: one object's HTML on the page "Объект" and a page per
// issuer certificate, printing and saving as HTML; the path of the
// desktop-layout INI file of the list views.
#pragma once

#include "ctxviewer/app/TKeyViewFormEx.h"

class QSplitter;
class QTabWidget;
class QWidget;
class TCRLContentFrame;
class TVyX509Base;

class TCViewVyX509BaseForm : public TKeyViewFormEx {
  Q_OBJECT
 public:
  explicit TCViewVyX509BaseForm(QWidget* owner = nullptr);
  ~TCViewVyX509BaseForm() override;

  void setObject(TVyX509Base* object);
  // The object of the active page while the tabs are visible, else the shown object.
  TVyX509Base* currentPageObject() const;
  QTabWidget* pages() const { return pgc1_; }
  bool tabsVisible() const;
  const QString& objectHtml() const { return objectHtml_; }
  // The CRL entry list below the view: made when a CRL is first shown.
  TCRLContentFrame* crlFrame() const { return crlFrame_; }
  QWidget* crlPanel() const { return pnl2_; }

 protected:
  QString printHtmlText() override;
  QString saveHtmlText() override;
  void done(int r) override;

 private:
  void addIssuerPage(TVyX509Base* issuer, const QString& prefix);
  QTabWidget* pgc1_;
  QWidget* pnl2_;   // the CRL entry list's place, shown for CRLs
  TCRLContentFrame* crlFrame_ = nullptr;
  QAction* actViewCRLElements_;
  QString objectHtml_;
  TVyX509Base* shownObject_ = nullptr;
};

// Shows the object modally with caption prefix + " " + title; the modal result.
int showObjectWindow(TVyX509Base* object, int buttonMode, const char* title, const char* prefix);

// The desktop-layout INI file: in the data folder (APPLDATA) with the flag,
// else in the public folder (PUBLIC, or ALLUSERSPROFILE); "<APPL>_dsk.ini" or "lst_dsk.ini".
TCString desktopIniPath(bool dataFolder);
// The public file when it exists, else the data-folder file when it exists,
// else empty; with the flag the public path unchanged.
TCString findDesktopIni(bool flag);
