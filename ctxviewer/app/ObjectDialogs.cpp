/*
 * Runs the shared dialogs around PKI objects: choosing file names, saving certificates and
 * requests, loading a certificate, and showing an object for viewing or confirmation. The choose
 * functions translate their title and filter and end in one common file dialog, whose file
 * argument carries the name in and out. The save and load functions repeat that dialog until the
 * work succeeds or the user cancels, so a name that failed is offered again. Small helpers for
 * colours, regions, tool bars and viewers serve the surrounding windows.
 */
#include "ctxviewer/app/ObjectDialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QPalette>
#include <QTextBrowser>
#include <QToolBar>

#include "core/common/result_codes.h"
#include "core/objects/class_table.h"
#include "core/x509/x509_cert.h"
#include "core/xml/doc_text.h"
#include "ctxviewer/app/TCViewVyX509BaseForm.h"
#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/messages.h"
#include "rtl/translate.h"
#include "rtl/translit.h"

namespace {
constexpr uint32_t kDialogsWriteError = vyrc::kReadError;
}

// The lowest byte is red and the third is blue, the reverse of Qt's usual 0xRRGGBB. So 0xFCFFFF
// gives red 255, green 255, blue 252. Bits above the third byte are ignored.
QColor colorFromBGR(unsigned bgr) { return QColor(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }

QColor htmlBackgroundColor() { return colorFromBGR(0xFCFFFF); }

const QStringList& regionNames() {
  static const QStringList names = {
      "Чернігівська", "Чернівецька", "Черкаська", "Хмельницька", "Херсонська", "Харківська", "Тернопільська",
      "Сумська", "Рівненська", "Полтавська", "Одеська", "Миколаївська", "Львівська", "Луганська", "Кіровоградська",
      "Київська", "Івано-Франківська", "Запорізька", "Закарпатська", "Житомирська", "Донецька", "Дніпропетровська",
      "Волинська", "Вінницька", "Автономна Республіка Крим"};
  return names;
}

QString htmlEscaped(const TCString& text) { return qs(vydoc::htmlEscape(text.str()).c_str()); }

// Returns 0 for a null object, so a caller testing for 1 treats it as not accepted. The owner is
// added to the caption only when the object has a common name.
int showObject(TVyX509Base* object, bool confirm, const char* title) {
  if (object == nullptr) return 0;
  TCString caption(object->gi_caption());
  const TCString owner = object->commonName();
  if (!owner.isEmpty()) caption.cat_printf(vlmTranslateString(", владелец - \"%s\""), owner.c_str());
  return showObjectWindow(object, confirm ? 0 : 3, title != nullptr ? vlmTranslateString(title) : "", caption.c_str());
}

// Prefers a modal dialog, because a new dialog parented to a window beneath it could open behind
// it. The result may be null, and a file dialog made with it then has no parent.
QWidget* activeOrMainForm() {
  if (QWidget* w = QApplication::activeModalWidget()) return w;
  if (QWidget* w = QApplication::activeWindow()) return w;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<QMainWindow*>(w) != nullptr) return w;
  return nullptr;
}

QStringList qtNameFilters(const QString& windowsFilter) {
  QStringList out;
  const QStringList parts = windowsFilter.split('|');
  // Names and patterns alternate, so the loop steps by two, and a last name without a pattern is
  // dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i].trimmed();
    // Qt separates the patterns of one filter by spaces, Windows by semicolons.
    const QString patterns = QString(parts[i + 1]).replace(';', ' ');
    // A name that already ends in its pattern is kept: "Файлы сертификатов (*.crt)" with "*.crt"
    // stays as it is, while "Все файлы" with "*.*" becomes "Все файлы (*.*)". Qt reads the
    // patterns from these parentheses.
    if (!name.endsWith("(" + patterns + ")")) name += " (" + patterns + ")";
    out << name;
  }
  return out;
}

namespace {
// Common body of the open and save dialogs. The file argument is written only after acceptance, so
// a cancelled dialog leaves the caller's name as it was.
bool runFileDialog(TCString& file, const char* title, const char* filter, const char* ext, bool save) {
  QFileDialog dlg(activeOrMainForm(), qs(title));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dlg.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dlg.setNameFilters(qtNameFilters(qs(filter)));
  // Qt appends this suffix to a typed name that has none.
  if (ext != nullptr && *ext != '\0') dlg.setDefaultSuffix(qs(ext));
  if (!file.isEmpty()) {
    const QFileInfo info(qs(file));
    // A relative name is resolved against the current directory. The folder is set before the name
    // is selected, so that the bare file name is looked up in it.
    if (info.isAbsolute() || info.dir().exists()) dlg.setDirectory(info.absolutePath());
    dlg.selectFile(info.fileName());
  }
  if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return false;
  file = u8(dlg.selectedFiles().first());
  return true;
}
}  // namespace

bool openFileDialog(TCString& file, const char* title, const char* filter, const char* ext) {
  return runFileDialog(file, title, filter, ext, false);
}

bool saveFileDialog(TCString& file, const char* title, const char* filter, const char* ext) {
  return runFileDialog(file, title, filter, ext, true);
}

// A null or empty title falls back to the general one.
bool chooseCertificateToOpen(TCString& file, const char* title) {
  return openFileDialog(file, vlmTranslateString(title != nullptr && *title ? title : "Загрузка сертификата"),
                        vlmTranslateString("Файлы сертификатов (*.crt)|*.crt|Файлы сертификатов (*.cer)|*.cer|"
                                           "PEM-файлы сертификатов(*.pem)|*.pem|Все файлы|*.*"),
                        "crt");
}

bool chooseCertificateToSave(TCString& file) {
  return saveFileDialog(file, vlmTranslateString("Запись сертификата"),
                        vlmTranslateString("Файлы сертификатов (*.crt)|*.crt|PEM-файлы сертификатов(*.pem)|*.pem|"
                                           "Все файлы|*.*"),
                        "crt");
}

bool chooseRequestToSave(TCString& file, bool signedForm, const char* title) {
  // The two forms differ in their second filter, rq7 against PEM; both start with p10, which is
  // also the default suffix.
  const char* filter = signedForm ? "Файлы простых заявок на сертификат (*.p10)|*.p10|Файлы зарегистрированных "
                                    "заявок (*.rq7)|*.rq7|Все файлы|*.*"
                                  : "Файлы простых заявок на сертификат (*.p10)|*.p10|PEM-файлы заявок(*.pem)|*.pem|"
                                    "Все файлы|*.*";
  return saveFileDialog(file, vlmTranslateString(title != nullptr && *title ? title : "Запись запроса"),
                        vlmTranslateString(filter), "p10");
}

bool chooseSignedRequestToSave(TCString& file, const char* title) {
  return saveFileDialog(file, vlmTranslateString(title != nullptr && *title ? title : "Запись запроса"),
                        vlmTranslateString("Файлы зарегистрированных заявок (*.rq7)|*.rq7|Все файлы|*.*"), "rq7");
}

TCString proposedCertificateName(TVyX509& certificate) {
  if (certificate.isCA()) {
    TCString name = certificate.getSubjectSerial();
    name += ".crt";
    return name;
  }
  TCString name;
  // The common name is free text, so it is transliterated into a file name rather than used
  // directly.
  uaTranslitFileName(name, certificate.commonName().c_str(), ".crt");
  return name;
}

bool isPemFileName(const TCString& file) { return QFileInfo(qs(file)).suffix().compare("pem", Qt::CaseInsensitive) == 0; }

bool saveCertificate(TVyX509* certificate) {
  if (certificate == nullptr) return false;
  // The proposal is made once, before the loop. After a failed write the dialog therefore starts
  // from the user's last choice, not from the proposal.
  TCString file = proposedCertificateName(*certificate);
  for (;;) {
    if (!chooseCertificateToSave(file)) return false;
    // The extension the user ends up with decides the encoding: "ca.PEM" is written as PEM,
    // "ca.crt" is not.
    if (certificate->write(file.c_str(), isPemFileName(file))) return true;
    vyShowErrorMessage(nullptr, kDialogsWriteError, 0, "Ошибка записи сертификата в файл \"%s\"!", file.c_str());
  }
}

bool saveRequest(TVyX509Base* request) {
  if (request == nullptr) return false;
  TCString file;
  uaTranslitFileName(file, request->commonName().c_str(), ".p10");
  // Ends in two ways only: cancelling gives false, a successful write gives true.
  for (;;) {
    if (!chooseRequestToSave(file, false, nullptr)) return false;
    if (request->write(file.c_str(), isPemFileName(file))) return true;
    vyShowErrorMessage(nullptr, kDialogsWriteError, 0, "Сохранение запроса на сертификат в файл \"%s\".\n %s!",
                       file.c_str(), VRTL_GetTextMessage(kDialogsWriteError));
  }
}

bool loadCertificateFile(const char* title, TVyX509& certificate, bool confirm) {
  TCString file;
  for (;;) {
    if (!chooseCertificateToOpen(file, title)) return false;
    // Each round reads into a fresh object, and the caller's certificate is assigned only at the
    // end. Cancelling, a failed read or a refusal thus leaves it unchanged.
    TVyX509 read;
    // A file that reads without error but yields an empty certificate is reported like a failed
    // read.
    if (!read.read(file.c_str()) || read.empty()) {
      vyShowErrorMessage(nullptr, kDialogsWriteError, 0, "%s. Ошибка чтения сертификата!",
                         vlmTranslateString(title != nullptr && *title ? title : "Загрузка сертификата"));
      continue;
    }
    // Without confirm the first readable certificate is taken. With it, any modal result but 1
    // leads back to the file dialog.
    if (!confirm || showObject(&read, true, "Загрузка") == 1) {
      certificate = read;
      return true;
    }
  }
}

void removeDoubledSeparators(QToolBar* toolBar) {
  if (toolBar == nullptr) return;
  // A copy of the list, so removing an action from the tool bar does not shift the indexes of this
  // loop.
  QList<QAction*> actions = toolBar->actions();
  for (int i = 0; i < actions.size(); ++i) {
    QAction* a = actions[i];
    if (!a->isSeparator()) continue;
    int next = i + 1;
    while (next < actions.size() && !actions[next]->isVisible()) ++next;
    // No visible item follows, so none follows a later separator either. A trailing separator is
    // kept.
    if (next >= actions.size()) return;
    // The earlier separator goes and the later one stays: of three in a row the first two are
    // removed. Hidden buttons between two separators do not keep them apart.
    if (actions[next]->isSeparator()) {
      toolBar->removeAction(a);
      // The deletion waits for the event loop, so pending events for the action can still be
      // delivered.
      a->deleteLater();
    }
  }
}

bool applyHtmlBackground(QWidget* control) {
  auto* viewer = qobject_cast<QTextBrowser*>(control);
  if (viewer == nullptr) return false;
  // Changes the Base colour in a copy of the viewer's own palette, so its other colours stay.
  QPalette p = viewer->palette();
  p.setColor(QPalette::Base, htmlBackgroundColor());
  viewer->setPalette(p);
  return true;
}

void fillRegionEditor(QWidget* control) {
  // A control of another class, or null, is left untouched.
  auto* edit = qobject_cast<TCompoundHistoryEdit*>(control);
  if (edit == nullptr) return;
  edit->setReadOnly(true);
  edit->setRowsVisible(10);
  edit->ClearHistory();
  edit->SetSaveHistory(false);
  edit->SetButtonVisible(true);
  edit->setItems(regionNames());
}

int lookupObjectStatus(const char*, TCString*, TCString*) { return 0; }
