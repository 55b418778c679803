// The PKI object view: one object's HTML on the page "Объект" and a page per
// issuer certificate, printing and saving as HTML; the path of the
// desktop-layout INI file of the list views.
#pragma once

#include <vector>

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

// Where the desktop-layout INI file ("<APPL>_dsk.ini", or "lst_dsk.ini"
// without a program name) is looked for, in order: the shared data folder
// ($PUBLIC$, ${XDG_DATA_HOME:-~/.local/share}/Velmar), the program's data
// folder ($APPLDATA$), the settings folder (${XDG_CONFIG_HOME:-~/.config}/Velmar),
// then the data folder of the install (share/velmar).
std::vector<TCString> desktopIniCandidates();
// The first of those files that exists, "" when none does; with `writable`
// the install's file is not offered (layouts are stored into the file found).
TCString findDesktopIni(bool writable);
