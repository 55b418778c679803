/*
 * Lets the user choose a storage kind and a path or device name, and keeps the two in step. The
 * kind box and two edits lying in one grid cell share the state: setPathText writes both edits,
 * getPathText reads the chosen one, and VyX_GetContainerType derives the kind from the text. The
 * mode has to be set before fillKinds and setHistoryName, because both read it. When the owner is
 * accepted, confirmName completes the name, asks for a device if none is named, and in save mode
 * checks the target for old content and write access.
 */
#include "ctxviewer/app/TCtxPtromptFrame.h"

#include <stdlib.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <string>

#include "api/devices/device_api.h"
#include "api/devices/storage_kinds.h"
#include "core/common/result_codes.h"
#include "ctxviewer/app/THSMTokensForm.h"
#include "ctxviewer/app/TSelDevForm.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/TCFlagsBox.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/TCCompStorage.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/TCStringList.h"
#include "rtl/files.h"
#include "rtl/log.h"
#include "rtl/messages.h"

namespace {

constexpr uint64_t kCtxDebugMask = 0x20004000;
constexpr const char* kStorageKey = "Software\\Velmar\\CX509";
// Capacity of the medium's identifier text the existence query fills.
constexpr uint32_t kMediaIdCapacity = 260;
// The characters the path edit asks room for, however long its paths are.
constexpr int kPathEditCharacters = 40;

// The prefix characters that confirmName puts in front of a device name again when the device list
// gives the name without one.
bool isDeviceKindChar(char c) { return c == '@' || c == '#' || c == '$'; }

// The translation is looked up by the constant text with its %1 still in place; the name goes in
// afterwards.
QString formatText(const char* source, const TCString& arg) {
  return trText(source).arg(qs(arg));
}

}  // namespace

QString containerFileFilter() {
  // Containers the system writes end in ".pfx"; openssl, keytool and browsers write ".p12".
  return trText("Файловые контейнеры") + " (*.pfx *.p12);;" + trText("Все файлы") + " (*)";
}

TCtxPtromptFrame::TCtxPtromptFrame(QWidget* owner) : QWidget(owner) {
  setObjectName("CtxPtromptFrame");
  resize(370, 61);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  lbl2 = new QLabel(trText("Тип"), this);
  lbl2->setObjectName("lbl2");
  flbx1 = new TCFlagsBox(this);
  flbx1->setObjectName("flbx1");
  flbx1->setListType(TCCheckListTypes::clsSingleSelection);
  flbx1->setRowsVisible(10);
  flbx1->setHideListOnSelect(true);
  flbx1->setReadOnly(true);
  lbl1 = new QLabel(trText("Путь"), this);
  lbl1->setObjectName("lbl1");
  hstEditFN = new THistoryEdit(this);
  hstEditFN->setObjectName("hstEditFN");
  hstEditFN->regInfo()->SetKey("Software\\Velmar\\OpenNCTX");
  hstEditFN->SetMaxHistCount(20);
  // A long path in the history never widens the panel: the edit asks for a
  // modest width and its list elides long paths in the middle (the tool tip
  // holds the whole path).
  hstEditFN->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  hstEditFN->setMinimumContentsLength(kPathEditCharacters);
  hstEditFN->view()->setTextElideMode(Qt::ElideMiddle);
  edtFN = new QLineEdit(this);
  edtFN->setObjectName("edtFN");
  edtFN->hide();
  btn1 = new QPushButton("...", this);
  btn1->setObjectName("btn1");
  btn1->setFixedWidth(28);
  grid->addWidget(lbl2, 0, 0);
  grid->addWidget(flbx1, 0, 1, 1, 2);
  grid->addWidget(lbl1, 1, 0);
  grid->addWidget(hstEditFN, 1, 1);
  // Shares the cell of hstEditFN. updateEdits shows one of the two and hides the other, so the
  // layout does not move when they swap.
  grid->addWidget(edtFN, 1, 1);
  grid->addWidget(btn1, 1, 2);
  grid->setColumnStretch(1, 1);

  cmpstrg1 = new TCCompStorage(this);
  cmpstrg1->setProperty("RegKey", QString(kStorageKey));
  cmpstrg1->setProperty("ValueName", QString(TCCompStorage::kFormNameMarker));
  cmpstrg1->setProperty("StorePosition", true);
  cmpstrg1->setProperty("Manual", true);
  cmpstrg1->SetStoredProps({"flbx1.Checked"});
  cmpstrg1->SetRootComponent(this);
  // Inside a dialog the frame keeps its state under that dialog's name.
  QWidget* active = QApplication::activeWindow();
  // A window without a parent or an object name does not count: the marker then stays in ValueName
  // until placeOnParent replaces it. An active dialog named "dlgA" gives "dlgA_prFrm".
  if (active != nullptr && active->parentWidget() != nullptr && !active->objectName().isEmpty())
    cmpstrg1->setProperty("ValueName", active->objectName() + "_prFrm");
  // A first restore from the shared key; setHistoryName restores again under a key of its own.
  cmpstrg1->restore();

  // The handlers are attached after the restore, so nothing the restore changes can run them while
  // the frame is still being built.
  flbx1->OnListHide = [this](QObject*) { flbx1ListHide(); };
  connect(btn1, &QPushButton::clicked, this, &TCtxPtromptFrame::Button3Click);
  hstEditFN->installEventFilter(this);
  // lineEdit() is null for a combo box that is not editable, hence the test.
  if (hstEditFN->lineEdit()) hstEditFN->lineEdit()->installEventFilter(this);
  edtFN->installEventFilter(this);
}

// Saves only after setHistoryName has run, since the history has no value name of its own before
// that. The current text joins the history whether or not the owner was accepted.
TCtxPtromptFrame::~TCtxPtromptFrame() {
  if (historyNamed_) {
    hstEditFN->AddHistoryStr(u8(hstEditFN->currentText().trimmed()));
    hstEditFN->Save();
    cmpstrg1->store();
  }
}

// Replaces only the marker, so a name found in the constructor stays. While the frame has no
// parent, window() returns the frame itself and the replacement waits. Both setHistoryName and
// showEvent call this, as either can be the first to find the frame inside its form.
void TCtxPtromptFrame::placeOnParent() {
  if (cmpstrg1->property("ValueName").toString() == TCCompStorage::kFormNameMarker && window() != this)
    cmpstrg1->setProperty("ValueName", window()->objectName());
}

void TCtxPtromptFrame::showEvent(QShowEvent* e) {
  placeOnParent();
  QWidget::showEvent(e);
}

// Watches the path edits for loss of focus and then lets Edit1Exit complete the text. The event
// itself is passed on to the base class, so the edits still handle it.
bool TCtxPtromptFrame::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::FocusOut) {
    const bool path = watched == edtFN || watched == hstEditFN || watched == hstEditFN->lineEdit();
    // The drop-down of the history takes the focus without leaving the edit.
    if (path && !hstEditFN->view()->isVisible()) Edit1Exit();
  }
  return QWidget::eventFilter(watched, event);
}

// Opening and saving have separate permission bits, so the answer depends on the mode set at the
// time of the call.
bool TCtxPtromptFrame::hsmAllowed() const {
  return (mediaOptions & (saveMode() ? kMediaHsmOnSave : kMediaHsmOnOpen)) != 0;
}

// Rebuilds the rows from the supported devices and tries to keep the kind that was checked.
void TCtxPtromptFrame::fillKinds() {
  // Read before Clear(), which drops the rows together with their check marks.
  const quint64 checked = flbx1->GetChecked();
  flbx1->Clear();
  TCStringList kinds;
  VyX_GetSupportedDevices(kinds, true);
  for (int i = 0; i < kinds.count(); ++i) {
    const char kind = static_cast<char>(kinds.tagAt(i));
    if (kind == kHsmKind && !hsmAllowed()) continue;
    // A kind reported twice gets one row, with the text of its first report.
    if (flbx1->list()->ItemByValue(static_cast<unsigned char>(kind)) != nullptr) continue;
    // The kind goes through unsigned char here and in each lookup, so that a negative char is not
    // widened to a different value.
    flbx1->AddItem(trText(kinds.textAt(i)), static_cast<unsigned char>(kind));
  }
  setKind(static_cast<char>(checked));
  // The earlier kind may have no row any more, for instance '$' where HSM tokens are not allowed;
  // the file kind takes its place.
  if (flbx1->list()->ItemByValue(static_cast<unsigned char>(checkedKind())) == nullptr) setKind(kFileKind);
  QTreeWidgetItem* item = flbx1->list()->ItemByValue(static_cast<unsigned char>(checkedKind()));
  // setKind checks nothing when its kind has no row. If the box then reads as 0 and a file row
  // exists, the fallback above is skipped too, and this step checks the row.
  if (item != nullptr && !flbx1->list()->isChecked(item)) {
    flbx1->list()->checkItem(item, true);
    flbx1->UpdateText();
  }
}

// Gives the frame its own storage key and path history, then restores from them. Call it after
// setMode and fillKinds: the mode is part of the name, and the restored kind is looked up among
// the rows.
void TCtxPtromptFrame::setHistoryName(const TCString& text) {
  TCString name = programNameWithoutExt();
  name += text;
  // Saving keeps a history apart from opening. With program name "prog" and text "Key", save mode
  // uses the key part "progKey_Sv" and the history value "progKey_Sv_CtxPathHistory".
  if (saveMode()) name += "_Sv";
  cmpstrg1->setProperty("RegKey", QString(kStorageKey) + "\\" + qs(name));
  hstEditFN->regInfo()->SetValueName(name + "_CtxPathHistory");
  hstEditFN->SetSaveHistory(true);
  hstEditFN->Load();
  // The text of the history edit is among the stored properties only when opening; in save mode
  // the last target is not added to them.
  if (!saveMode()) cmpstrg1->addStoredProp("hstEditFN.HText");
  historyNamed_ = true;
  placeOnParent();
  const QString pathBefore = getPathText();
  // The key, the value name and the list of stored properties must all be set by now, as they
  // decide what is read.
  cmpstrg1->restore();
  // A name given before (the command line's) stays in front of the stored one.
  if (!pathBefore.isEmpty()) setPathText(pathBefore);
  QTreeWidgetItem* item = flbx1->list()->ItemByValue(static_cast<unsigned char>(checkedKind()));
  if (item == nullptr) setKind(kFileKind);
  flbx1ListHide();
  // flbx1ListHide returns early when path and box already agree, so the choice of edit is made
  // here in any case; 255 stands for the checked kind.
  updateEdits(255);
}

// The text goes in before the kind, so that onKindChange and updateEdits already see the new name.
void TCtxPtromptFrame::setContainerName(const TCString& name) {
  setPathText(qs(name));
  setKind(VyX_GetContainerType(name.c_str()));
}

// isVisibleTo tells which edit is chosen even while the frame is not on the screen; isVisible
// would be false for both then.
QString TCtxPtromptFrame::getPathText() const {
  return edtFN->isVisibleTo(const_cast<TCtxPtromptFrame*>(this)) ? edtFN->text() : hstEditFN->currentText();
}

// Both edits get the text, so swapping them does not bring back an old one.
void TCtxPtromptFrame::setPathText(const QString& text) {
  hstEditFN->setEditText(text);
  edtFN->setText(text);
}

char TCtxPtromptFrame::checkedKind() const { return static_cast<char>(flbx1->GetChecked()); }

QWidget* TCtxPtromptFrame::visibleEdit() const {
  return edtFN->isVisibleTo(const_cast<TCtxPtromptFrame*>(this)) ? static_cast<QWidget*>(edtFN)
                                                                  : static_cast<QWidget*>(hstEditFN);
}

// Chooses the edit for a kind: the plain one for device kinds listed in plainEditKinds_, the
// history edit for the rest and for files. A kind of 255 means the one checked in the box.
void TCtxPtromptFrame::updateEdits(int kind) {
  const char k = kind == 255 ? checkedKind() : static_cast<char>(kind);
  // Read before the visibility changes, because getPathText follows the chosen edit and would
  // return the other one's text afterwards.
  const QString path = getPathText();
  const bool plain = k != kFileKind && std::string(plainEditKinds_.c_str()).find(k) != std::string::npos;
  edtFN->setVisible(plain);
  hstEditFN->setVisible(!plain);
  setPathText(path);
  // An empty path of a device kind starts with its prefix, so '$' gives "$:".
  if (checkedKind() != kFileKind && getPathText().isEmpty()) setPathText(QString("%1:").arg(QChar(checkedKind())));
}

// Does nothing if the row of this kind is already checked, which spares the owner a repeated
// onKindChange. A kind without a row leaves the box as it is, but the edits still follow it.
void TCtxPtromptFrame::setKind(char kind) {
  if (kind == checkedKind() && flbx1->list()->ItemByValue(static_cast<unsigned char>(kind)) != nullptr &&
      flbx1->list()->isChecked(flbx1->list()->ItemByValue(static_cast<unsigned char>(kind))))
    return;
  // The owner hears of the change before the box is altered: checkedKind() still returns the old
  // kind during this call. In flbx1ListHide it already returns the new one.
  if (onKindChange) onKindChange(this, kind);
  QTreeWidgetItem* item = flbx1->list()->ItemByValue(static_cast<unsigned char>(kind));
  if (item != nullptr) {
    flbx1->list()->ClearChecked();
    flbx1->list()->checkItem(item, true);
    flbx1->UpdateText();
  }
  updateEdits(static_cast<unsigned char>(kind));
}

// Makes the path fit the kind picked in the list. A path of that kind is kept; otherwise it is
// replaced by the bare prefix, or emptied for files. A file path with '$' picked becomes "$:".
// onKindChange runs at each closing of the list, even if the kind stayed the same.
void TCtxPtromptFrame::flbx1ListHide() {
  if (onKindChange) onKindChange(this, checkedKind());
  const TCString path = u8(getPathText().trimmed());
  const char pathKind = path.isEmpty() ? kFileKind : VyX_GetContainerType(path.c_str());
  if (pathKind == checkedKind()) return;
  updateEdits(static_cast<unsigned char>(checkedKind()));
  if (checkedKind() != kFileKind) setPathText(QString("%1:").arg(QChar(checkedKind())));
  else setPathText(QString());
}

// Completes what was typed and moves the kind box to match it. An empty path means the file kind;
// a file name "key" becomes "key.pfx", while "key.p12" stays.
void TCtxPtromptFrame::Edit1Exit() {
  TCString path = u8(getPathText().trimmed());
  if (path.isEmpty()) {
    setKind(kFileKind);
    return;
  }
  if (VyX_GetContainerType(path.c_str()) == kFileKind && extractFileExt(path.c_str()).isEmpty()) {
    path += ".pfx";
    setPathText(qs(path));
  }
  setKind(VyX_GetContainerType(path.c_str()));
}

// Repeats the completion of Edit1Exit, because pressing Enter can accept the owner while the focus
// is still in the edit. The kind box is left alone.
TCString TCtxPtromptFrame::getContainerName() {
  TCString path = u8(getPathText().trimmed());
  // A file is opened or saved under the name the user gave; only a name
  // without an extension takes the one of new containers.
  if (!path.isEmpty() && VyX_GetContainerType(path.c_str()) == kFileKind && extractFileExt(path.c_str()).isEmpty())
    path += ".pfx";
  // Also puts the trimmed text back, so the edit shows exactly the name that is returned.
  if (qs(path) != getPathText()) setPathText(qs(path));
  return path;
}

void TCtxPtromptFrame::Button3Click() {
  const char kind = checkedKind();
  if (kind != kFileKind) {
    TCString path = u8(getPathText().trimmed());
    // HSM tokens go through the HSM token window where mediaOptions allow it
    // (this program's main window never does).
    const bool hsm = kind == kHsmKind || (!path.isEmpty() && path.c_str()[0] == kHsmKind);
    if (hsm && (mediaOptions & kMediaHsmWindow) != 0) {
      TCString chosen = path;
      if (!selectHSMToken(chosen, saveMode(), deviceLabel_.c_str())) return;
      // The chosen name may come with or without its prefix: with '$', "$:tok" is taken as it is
      // and "tok" becomes "$:tok".
      if (!chosen.isEmpty() && chosen.c_str()[0] == kind) setPathText(qs(chosen));
      else setPathText(QString("%1:%2").arg(QChar(kind)).arg(qs(chosen)));
      return;
    }
    // Text of another kind is no use as a query, so the list is asked for with the bare prefix,
    // such as "$:".
    if (path.isEmpty() || path.c_str()[0] != kind) path = TCString::format("%c:", kind);
    TCStringList list;
    csOutDbgText(kCtxDebugMask, "**Button3Click, Call VyX_GetDevicesList");
    const int n = readDeviceList(path.c_str(), list);
    csOutDbgText(kCtxDebugMask, "**VyX_GetDevicesList result: %d", n);
    TCString chosen = path;
    if (!chooseDevice(list, chosen)) return;
    if (!chosen.isEmpty() && chosen.c_str()[0] == kind) setPathText(qs(chosen));
    else setPathText(QString("%1:%2").arg(QChar(kind)).arg(qs(chosen)));
    return;
  }
  QFileDialog dialog(this, window()->windowTitle());
  dialog.setObjectName("dlgOpenEx1");
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  // Saving takes a new name too; the frame asks itself before a file is replaced.
  dialog.setOption(QFileDialog::ReadOnly, !saveMode());
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setFileMode(saveMode() ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setAcceptMode(saveMode() ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  // Added only to a name without an extension.
  dialog.setDefaultSuffix("pfx");
  dialog.setNameFilter(containerFileFilter());
  dialog.setSizeGripEnabled(true);
  const TCString current = u8(getPathText().trimmed());
  const TCString folder = extractDirectory(current.c_str());
  // A folder that does not exist is not passed on; the dialog then opens where it would by itself.
  if (!folder.isEmpty() && dirExists(folder.c_str())) dialog.setDirectory(qs(folder));
  if (!defaultFileName_.isEmpty()) dialog.selectFile(qs(defaultFileName_));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  setPathText(dialog.selectedFiles().front());
  // Setting the text from code causes no loss of focus, so the completion and the kind update are
  // called directly.
  Edit1Exit();
}

// Returns modalResult if the name can be used and 0 if it cannot or the user backs out.
int TCtxPtromptFrame::confirmName(int modalResult, const char* password) {
  // Overwritten before any check, so after a result of 0 it holds the refused name.
  containerName_ = getContainerName();
  int result = modalResult;
  const char kind = VyX_GetContainerType(containerName_.c_str());
  // Two characters or fewer is a bare prefix such as "$:" with no device behind it, so the device
  // has to be found first.
  if (kind != kFileKind && containerName_.length() <= 2) {
    TCStringList list;
    csOutDbgText(kCtxDebugMask, "**Button1Click, Call VyX_GetDevicesList");
    const int n = readDeviceList(containerName_.c_str(), list);
    csOutDbgText(kCtxDebugMask, "**VyX_GetDevicesList result: %d", n);
    if (list.count() == 0) {
      showMessageView(trText("Нет ни одного подключенного носителя выбранного типа!"), mkError, msgButton(mbOK));
      return 0;
    }
    TCString device;
    // A single connected device is taken without asking.
    if (list.count() == 1) {
      device = list.textAt(0);
    } else {
      device = containerName_;
      if (!chooseDevice(list, device)) return 0;
    }
    // Puts the prefix back where the list gave a bare name: "$:" with device "tok" gives "$:tok",
    // while "$:tok" is kept.
    if (isDeviceKindChar(containerName_.c_str()[0]) && !(device.length() > 0 && device.c_str()[0] == kind)) {
      containerName_ = TCString::format("%c:%s", containerName_.c_str()[0], device.c_str());
    } else {
      containerName_ = device;
    }
    setPathText(qs(containerName_));
  }
  // Comes last, so that the check sees the final name with the chosen device in it.
  if (!checkOverwrite(containerName_, password)) result = 0;
  return result;
}

// Returns true when the owner may write to the name. Outside save mode that is immediate, and the
// medium is not queried.
bool TCtxPtromptFrame::checkOverwrite(const TCString& name, const char* password) {
  if (!saveMode()) return true;
  const char kind = VyX_GetContainerType(name.c_str());
  bool present = false;
  if (kind == kFileKind) {
    present = fileExists(name.c_str());
  } else {
    char mediaId[kMediaIdCapacity] = {};
    uint32_t length = sizeof mediaId;
    // The length passed is kMediaIdCapacity for either buffer, so memory given to setDeviceData
    // must hold at least that many bytes.
    char* out = deviceData_ != nullptr ? static_cast<char*>(deviceData_) : mediaId;
    csOutDbgText(kCtxDebugMask, "**CheckOverwrite, Call VyX_FileExistsEx");
    const uint32_t rc = VyX_FileExistsEx(name.c_str(), password ? password : "", out, &length);
    csOutDbgText(kCtxDebugMask, "**VyX_FileExistsEx result: %d ", static_cast<int>(rc));
    // Three outcomes: a missing key leaves the medium free, another error is shown and refuses the
    // name, and success means there is old content.
    if (rc == vyrc::kKeyMissing) {
      present = false;
    } else if (vyIsError(rc)) {
      vyShowErrorLibMessage(nullptr, rc, RTL_MB_OK, vlmTranslateString("Поиск аналогичных ключей на носителе '%s'"),
                            name.c_str());
      return false;
    } else {
      present = true;
    }
  }
  // The write probe is needed only for a new file; checkWritable returns true at once for devices.
  if (!present) return checkWritable(name);
  if (kind == kFileKind) {
    return showMessageView(formatText("Заменить обнаруженный файл контейнера личных ключей '%1'?", name),
                           mkConfirmation, msgButton(mbYes) | msgButton(mbNo)) == mrYes;
  }
  // A token that already holds keys is refused without a choice; the user has to initialise it
  // first.
  if (kind == kHsmKind) {
    showMessageView(formatText("На HSM-токене '%1' обнаружены сгенерированные ранее ключи.\nДля повторного "
                               "использования токена необходимо произвести инициализацию носителя в окне работы со "
                               "списком HSM-токенов.",
                               name),
                    mkConfirmation, msgButton(mbOK));
    return false;
  }
  if (showMessageView(formatText("На носителе '%1' обнаружены ключи аналогичного назначения.\nПеред записью ключей "
                                 "носитель будет очищен от аналогичных данных.",
                                 name),
                      mkConfirmation, msgButton(mbOK) | msgButton(mbCancel)) != mrOk)
    return false;
  // The medium is cleaned here, before confirmName returns to the owner. If the cleaning fails,
  // the name is refused.
  return !vyIsError(VyX_CleanStorage(name.c_str(), password ? password : ""));
}

bool TCtxPtromptFrame::checkWritable(const TCString& name) {
  if (VyX_GetContainerType(name.c_str()) != kFileKind) return true;
  // A probe with a name of its own: an existing file of any name is never
  // touched, and the probe is removed whatever happens.
  TCString folder = extractDirectory(name.c_str());
  // A bare file name has no folder part and belongs to the current directory.
  if (folder.isEmpty()) folder = ".";
  TCString probe = makePathName(folder.c_str(), ".vyx-write-probe-XXXXXX");
  // mkstemp replaces the trailing X characters in place, so it needs a writable copy, and unlink
  // must use that changed name.
  std::string tmpl = probe.c_str();
  bool ok = false;
  const int fd = mkstemp(tmpl.data());
  if (fd >= 0) {
    // One byte is really written, so a folder where files can be created but not filled is refused
    // as well.
    ok = writeFile(fd, "0", 1) == 1;
    closeFile(fd);
    unlink(tmpl.c_str());
  }
  if (!ok) {
    showMessageView(formatText("Программе не удалось создать тестовый файл в указанной в пути к контейнеру: '%1' "
                               "папке. Проверьте доступность данной папки для записи или введите другой путь.",
                               name),
                    mkError, msgButton(mbOK));
  }
  return ok;
}
