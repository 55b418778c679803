/*
 * Shows the about box and works out the version texts in it. showAboutBox creates the form, whose
 * constructor lays out the widgets with the versions panel hidden, then setup fills in the texts
 * and rows for a given day, and exec runs it. For each row of the caller's table aboutModuleFile
 * finds the library file and fileVersionText reads its version. The versions button switches the
 * panel through showVersions, and a timer steps the animated picture, which runs on one day of the
 * year only.
 */
#include "ctxviewer/app/TNAboutForm.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <link.h>

#include <cstring>
#include <string>

#include "ctxviewer/app/AppImages.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/components/ResImageList.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/files.h"
#include "rtl/modules.h"

// For a first year of 2005: 2005 gives "2005", 2006 gives "2005,2006" and 2024 gives "2005-2024".
QString aboutYearLine(int firstYear, int currentYear) {
  if (currentYear == firstYear) return QString::number(firstYear);
  const QChar join = currentYear == firstYear + 1 ? ',' : '-';
  return QString::number(firstYear) + join + QString::number(currentYear);
}

// The two failures differ on purpose for setup: an empty text drops a module's row, while a file
// without a version record keeps its row with the "no data" text.
QString fileVersionText(const QString& path) {
  if (!QFileInfo::exists(path)) return {};
  TCModuleVersionInfo info;
  if (!getFileVerInfo(u8(path).c_str(), info)) return trText("Нет данных!");
  return qs(info.asString());
}

namespace {

// True when the file name is the module's name or that name with a version
// ("libVyX509Core.so" matches libVyX509Core.so.1 and libVyX509Core.so.1.0.0).
bool namesModule(const char* fileName, const std::string& module) {
  // The character after the prefix is read only when the whole prefix matched, so the index stays
  // within the string or on its terminating zero. For "libX.so" it accepts "libX.so" and
  // "libX.so.1" but not "libX.sock".
  return strncmp(fileName, module.c_str(), module.size()) == 0 &&
         (fileName[module.size()] == '\0' || fileName[module.size()] == '.');
}

// Passed through the void pointer of dl_iterate_phdr: module is the name looked for, path receives
// the answer and stays empty without a match.
struct LoadedSearch {
  std::string module;
  std::string path;
};

// Called once for each loaded object; a non-zero return ends the walk, so the first match wins.
int visitLoaded(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<LoadedSearch*>(data);
  const char* path = info->dlpi_name;
  // The main program is reported with an empty name.
  if (path == nullptr || *path == '\0') return 0;
  const char* slash = strrchr(path, '/');
  if (!namesModule(slash != nullptr ? slash + 1 : path, search->module)) return 0;
  // Copied into the string, because the name belongs to the loader.
  search->path = path;
  return 1;
}

// The file of the module in a folder: its versioned name (the SONAME, which
// a runtime-only install holds), else the name itself; empty when neither.
QString moduleFileIn(const QString& folder, const QString& fileName) {
  if (folder.isEmpty()) return {};
  const QStringList versioned = QDir(folder).entryList({fileName + ".*"}, QDir::Files, QDir::Name);
  // The shortest versioned name is the SONAME (libX.so.1 before libX.so.1.0.0).
  QString best;
  // The strict comparison keeps the first in name order among names of equal length: libX.so.1
  // wins over libX.so.2.
  for (const QString& name : versioned)
    if (namesModule(name.toStdString().c_str(), fileName.toStdString()) && (best.isEmpty() || name.size() < best.size())) best = name;
  if (!best.isEmpty()) return QDir(folder).filePath(best);
  const QString plain = QDir(folder).filePath(fileName);
  return QFileInfo::exists(plain) ? plain : QString();
}

}  // namespace

QString aboutModuleFile(const QString& fileName) {
  // The file the process runs: where the loader found the library (the
  // libraries' folder of an installed tree, the engine in OpenSSL's folder).
  LoadedSearch search{fileName.toStdString(), {}};
  dl_iterate_phdr(visitLoaded, &search);
  if (!search.path.empty()) return QString::fromStdString(search.path);
  // Not loaded: beside the system's libraries, else beside the program.
  QString found = moduleFileIn(qs(getModulePath(nullptr)), fileName);
  if (found.isEmpty()) found = moduleFileIn(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath(), fileName);
  return found;
}

// Builds the widgets only. The texts, the rows and the choice between the two pictures come from
// setup, which must run before the box is shown.
TNAboutForm::TNAboutForm(QWidget* owner) : QDialog(owner) {
  setObjectName("TNAboutForm");
  auto* outer = new QVBoxLayout(this);
  auto* top = new QHBoxLayout();
  outer->addLayout(top);
  img1_ = new QLabel(this);
  img1_->setObjectName("img1");
  img1_->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(64, 64));
  img2_ = new QLabel(this);
  img2_->setObjectName("img2");
  img2_->hide();
  // The 1 April picture: the frames of a strip, one after the other in a loop.
  initAppImages();
  animationFrames_ = new TResImageList(this);
  animationFrames_->setSize(16, 16);
  animationFrames_->LoadFromResource("BMP_AboutAnimation");
  animationTimer_ = new QTimer(this);
  animationTimer_->setInterval(120);
  connect(animationTimer_, &QTimer::timeout, this, &TNAboutForm::showNextFrame);
  // Moves the index from -1 to 0, so the first frame is in place before the first timer tick.
  showNextFrame();
  top->addWidget(img1_);
  top->addWidget(img2_);
  auto* texts = new QVBoxLayout();
  top->addLayout(texts, 1);
  staticText1_ = new QLabel(this);
  staticText1_->setObjectName("StaticText1");
  staticText1_->setTextFormat(Qt::PlainText);
  QFont f = staticText1_->font();
  f.setBold(true);
  f.setPointSize(19);
  staticText1_->setFont(f);
  staticText1_->setStyleSheet("color: #87ceeb;");
  staticText3_ = new QLabel(this);
  staticText3_->setObjectName("StaticText3");
  staticText3_->setTextFormat(Qt::PlainText);
  staticText3_->setWordWrap(true);
  txt1_ = new QLabel(this);
  txt1_->setObjectName("txt1");
  txt1_->setTextFormat(Qt::PlainText);
  txt2_ = new QLabel(this);
  txt2_->setObjectName("txt2");
  txt2_->setTextFormat(Qt::PlainText);
  for (QLabel* l : {staticText1_, staticText3_, txt1_, txt2_}) texts->addWidget(l);
  texts->addStretch(1);
  auto* panel3 = new QHBoxLayout();
  outer->addLayout(panel3);
  panel3->addStretch(1);
  button2_ = new QPushButton(trText("Версии >>"), this);
  button2_->setObjectName("Button2");
  button1_ = new QPushButton(trText("Закрыть"), this);
  button1_->setObjectName("Button1");
  button1_->setDefault(true);
  panel3->addWidget(button2_);
  panel3->addWidget(button1_);
  connect(button1_, &QPushButton::clicked, this, &QDialog::reject);
  connect(button2_, &QPushButton::clicked, this, [this] { showVersions(!versionsShown_); });
  panel2_ = new QWidget(this);
  panel2_->setObjectName("Panel2");
  auto* p2 = new QVBoxLayout(panel2_);
  listView1_ = new QTreeWidget(panel2_);
  listView1_->setObjectName("ListView1");
  listView1_->setRootIsDecorated(false);
  listView1_->setHeaderLabels({trText("Модуль"), trText("Версия")});
  listView1_->setColumnWidth(0, 400);
  listView1_->setColumnWidth(1, 87);
  listView1_->header()->setSectionsClickable(false);
  listView1_->setStyleSheet("color: navy;");
  p2->addWidget(listView1_);
  // showVersions derives the change of the window's height from this fixed height.
  panel2_->setFixedHeight(180);
  outer->addWidget(panel2_);
  panel2_->hide();
  resize(558, 334);
}

// Looks at the explicit hide state and the timer, so it can be asked after setup without showing
// the box.
bool TNAboutForm::animationShown() const { return !img2_->isHidden() && animationTimer_->isActive(); }

void TNAboutForm::showNextFrame() {
  const int count = animationFrames_->Count();
  // Without frames there is nothing to draw, and the remainder below would divide by zero.
  if (count == 0) return;
  frameIndex_ = (frameIndex_ + 1) % count;
  // Small frames are enlarged without smoothing, which keeps their pixels sharp.
  img2_->setPixmap(animationFrames_->image(frameIndex_).scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation));
}

void TNAboutForm::showVersions(bool show) {
  // With the panel's height of 180 this is 165: a window 334 high opens to 499 and closes back to
  // 334.
  const int delta = panel2_->height() - 15;
  // Returns only when both the flag and the panel already match the request; otherwise a repeated
  // call would change the window's height by delta a second time.
  if (show == versionsShown_ && show == !panel2_->isHidden()) return;
  versionsShown_ = show;
  if (show) {
    panel2_->show();
    button2_->setText(trText("<< Версии"));
    resize(width(), height() + delta);
  } else {
    panel2_->hide();
    button2_->setText(trText("Версии >>"));
    // The floor of 100 matters when the user has made the open window small before closing the
    // panel.
    resize(width(), std::max(height() - delta, 100));
  }
}

// The day decides both the year line and the picture, which lets a caller show the box for any
// date. The list is emptied first, so rows of an earlier call do not pile up.
void TNAboutForm::setup(int firstYear, const TNAboutModule* modules, const QDate& today) {
  versionsShown_ = false;
  panel2_->hide();
  moduleTable_ = modules;
  const QString title = QApplication::applicationDisplayName();
  staticText1_->setText(title);
  setWindowTitle(trText("Информация"));
  txt1_->setText("© " + aboutYearLine(firstYear, today.year()));
  staticText3_->setText(title + trText(" системы криптографической защиты \"Vyrex-X.509\""));
  listView1_->clear();
  const QString program = QCoreApplication::applicationFilePath();
  if (!program.isEmpty()) {
    const QString version = fileVersionText(program);
    listView1_->addTopLevelItem(new QTreeWidgetItem({trText("Версия программы"), version}));
    txt2_->setText("v " + version);
    // A null table gives the program's row alone; otherwise the row with a null caption ends the
    // loop, so the table must have one.
    for (const TNAboutModule* m = modules; m != nullptr && m->caption != nullptr; ++m) {
      const QString v = fileVersionText(aboutModuleFile(qs(m->fileName)));
      // A module found nowhere yields an empty path and so an empty version, and gets no row.
      if (!v.isEmpty()) listView1_->addTopLevelItem(new QTreeWidgetItem({trText(m->caption), v}));
    }
  }
  // Exactly one of the two pictures is shown, and the timer runs only along with the animated one.
  const bool firstOfApril = today.month() == 4 && today.day() == 1;
  img1_->setVisible(!firstOfApril);
  img2_->setVisible(firstOfApril);
  if (firstOfApril)
    animationTimer_->start();
  else
    animationTimer_->stop();
}

void showAboutBox(int firstYear, const TNAboutModule* modules, int) {
  TNAboutForm form(activeOrMainForm());
  form.setup(firstYear, modules, QDate::currentDate());
  form.exec();
}
