// The about box: the program title, the year line and the versions of the
// program file and of the library files the caller names.
#pragma once

#include <QDate>
#include <QDialog>

#include "rtl/TCString.h"

class QLabel;
class QPushButton;
class QTimer;
class TResImageList;
class QTreeWidget;

// One row of the module table: caption (translated when shown) and the
// module's unversioned file name ("libVyX509Core.so", found by
// aboutModuleFile); a row with a null caption ends the table.
struct TNAboutModule {
  const char* caption;
  const char* fileName;
};

// The year line: one year, two joined by "," for consecutive years, else "first-current".
QString aboutYearLine(int firstYear, int currentYear);
// The file of a module the about box lists: the library of that name (with or
// without a version after it) the process has loaded, else its SONAME file or
// the name itself beside the system's libraries, else beside the program;
// empty when none is found.
QString aboutModuleFile(const QString& fileName);
// A file's version text: empty when it does not exist, "Нет данных!" without
// a version record, else "major.minor.release.build".
QString fileVersionText(const QString& path);

class TNAboutForm : public QDialog {
  Q_OBJECT
 public:
  explicit TNAboutForm(QWidget* owner = nullptr);
  // Fills the box for a day (the program passes today).
  void setup(int firstYear, const TNAboutModule* modules, const QDate& today);
  void showVersions(bool show);
  QTreeWidget* versionList() const { return listView1_; }
  QLabel* yearLabel() const { return txt1_; }
  QLabel* versionLabel() const { return txt2_; }
  QLabel* productLabel() const { return staticText3_; }
  bool animationShown() const;
  QPushButton* versionsButton() const { return button2_; }

 private:
  void showNextFrame();

  QLabel* img1_;
  QLabel* img2_;
  QLabel* staticText1_;
  QLabel* staticText3_;
  QLabel* txt1_;
  QLabel* txt2_;
  QPushButton* button1_;
  QPushButton* button2_;
  QWidget* panel2_;
  QTreeWidget* listView1_;
  bool versionsShown_ = false;
  const TNAboutModule* moduleTable_ = nullptr;
  TResImageList* animationFrames_;
  QTimer* animationTimer_;
  int frameIndex_ = -1;
};

void showAboutBox(int firstYear, const TNAboutModule* modules, int reserved = 0);
