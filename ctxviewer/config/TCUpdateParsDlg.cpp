/*
 * Edits the program's update settings in a dialog and keeps a registry of property-frame
 * constructors. editUpdateSettings drives the sequence: loadFrame fills the controls from the
 * configuration, applyCheckRule sets which of them are enabled, and the dialog runs. Its save
 * button calls saveFrame, which checks the address, copies the controls into settings_ and writes
 * the configuration; the result is then read from those same settings. The information page goes
 * to a replaceable viewer or to a plain dialog, and the registry creates frames from a list of
 * names.
 */
#include "ctxviewer/config/TCUpdateParsDlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <map>

#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/config/ConfigFormTemplate.h"
#include "ctxviewer/config/update_registry.h"
#include "ctxviewer/config/update_run.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/framework/GUIStyle.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"

namespace {

// Empty until setUpdateInfoViewer is called; while it is empty, btnInfoClick falls back to
// showUpdateInfoPlain.
TUpdateInfoViewer gInfoViewer;

void showUpdateInfoPlain(QWidget* owner, const QString& title, const QString& html) {
  QDialog dialog(owner);
  dialog.setObjectName("UpdateInfoView");
  dialog.setWindowTitle(title);
  auto* layout = new QVBoxLayout(&dialog);
  auto* view = new QTextBrowser(&dialog);
  setHtmlViewerBackground(view);
  view->setHtml(html);
  layout->addWidget(view);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &dialog);
  // A Close button has the reject role, so its click arrives as rejected.
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
  dialog.resize(560, 400);
  dialog.exec();
}

// Property-frame constructors, by name without regard to case.
struct CaseLess {
  bool operator()(const QString& a, const QString& b) const { return a.compare(b, Qt::CaseInsensitive) < 0; }
};
std::map<QString, TPropertyFrameConstructor, CaseLess>& propertyFrames() {
  // A local static is built on first use, so frames can be registered from the initialisers of
  // other files whatever their order.
  static std::map<QString, TPropertyFrameConstructor, CaseLess> registry;
  return registry;
}

}  // namespace

TEditUpdateParsFrm::TEditUpdateParsFrm(QWidget* owner) : QWidget(owner) {
  setObjectName("EditUpdateParsFrm");
  auto* layout = new QVBoxLayout(this);
  grpCheck = new QGroupBox(trText("Проверка обновлений"), this);
  auto* checks = new QHBoxLayout(grpCheck);
  chkStart = new QCheckBox(trText("При старте программы"), grpCheck);
  chkStart->setObjectName("chkStart");
  chkCommand = new QCheckBox(trText("По команде оператора"), grpCheck);
  chkCommand->setObjectName("chkCommand");
  checks->addWidget(chkStart);
  checks->addWidget(chkCommand);
  layout->addWidget(grpCheck);

  auto* grid = new QGridLayout();
  // trText gets the text with CR LF; the CR is then dropped because the label needs only the line
  // feed to break the line.
  lblHref = new QLabel(trText("Адрес сервера\r\nобновлений").remove('\r'), this);
  edtHref = new THistoryEdit(this);
  edtHref->setObjectName("edtHref");
  // This history and the proxy's share one key and are told apart by the value name, so the two
  // names must differ.
  edtHref->regInfo()->SetKey("Software\\Velmar\\UpdateConfig");
  edtHref->regInfo()->SetValueName("href");
  edtHref->SetSaveHistory(true);
  lblPeriod = new QLabel(trText("Периодичность\r\nпроверки").remove('\r'), this);
  udPeriod = new QSpinBox(this);
  udPeriod->setObjectName("udPeriod");
  udPeriod->setRange(0, 365);
  lblDays = new QLabel(trText("дней"), this);
  grid->addWidget(lblHref, 0, 0);
  grid->addWidget(edtHref, 0, 1, 1, 2);
  grid->addWidget(lblPeriod, 1, 0);
  grid->addWidget(udPeriod, 1, 1);
  grid->addWidget(lblDays, 1, 2);
  layout->addLayout(grid);

  grpProxy = new QGroupBox(trText("Параметры прокси сервера"), this);
  auto* proxy = new QGridLayout(grpProxy);
  lblProxy = new QLabel(trText("Адрес"), grpProxy);
  edtProxy = new THistoryEdit(grpProxy);
  edtProxy->setObjectName("edtProxy");
  edtProxy->regInfo()->SetKey("Software\\Velmar\\UpdateConfig");
  edtProxy->regInfo()->SetValueName("proxy");
  edtProxy->SetSaveHistory(true);
  lblUser = new QLabel(trText("Имя пользователя"), grpProxy);
  edtUser = new QLineEdit(grpProxy);
  edtUser->setObjectName("edtUser");
  lblPassword = new QLabel(trText("Пароль"), grpProxy);
  edtPassword = new QLineEdit(grpProxy);
  edtPassword->setObjectName("edtPassword");
  edtPassword->setEchoMode(QLineEdit::Password);
  proxy->addWidget(lblProxy, 0, 0);
  proxy->addWidget(edtProxy, 0, 1);
  proxy->addWidget(lblUser, 1, 0);
  proxy->addWidget(edtUser, 1, 1);
  proxy->addWidget(lblPassword, 2, 0);
  proxy->addWidget(edtPassword, 2, 1);
  layout->addWidget(grpProxy);
  layout->addStretch(1);
  // The rule hangs on clicked, which setChecked does not emit: applyCheckRule can tick a box
  // without calling itself again, and code that sets the boxes has to call it.
  connect(chkStart, &QCheckBox::clicked, this, &TEditUpdateParsFrm::applyCheckRule);
  connect(chkCommand, &QCheckBox::clicked, this, &TEditUpdateParsFrm::applyCheckRule);
}

// Fills the controls even when loadConfig returns false, and leaves their enabled state alone, so
// the caller runs applyCheckRule afterwards.
bool TEditUpdateParsFrm::loadFrame() {
  const bool ok = settings_.loadConfig();
  chkStart->setChecked(settings_.mode.has(kUpdateAtStart));
  chkCommand->setChecked(settings_.mode.has(kUpdateOnCommand));
  // The spin box clamps to 0-365: a stored period of 400 shows as 365 and would be saved as 365.
  udPeriod->setValue(settings_.checkPeriod);
  edtHref->Load();
  // Set after Load, so the field ends up with the configured address whatever the history holds.
  edtHref->setEditText(qs(settings_.href));
  edtProxy->Load();
  edtProxy->setEditText(qs(settings_.proxy));
  edtUser->setText(qs(settings_.proxyUser));
  edtPassword->setText(QString::fromUtf8(settings_.proxyPassword.c_str()));
  return ok;
}

void TEditUpdateParsFrm::applyCheckRule() {
  // With both boxes ticked, a click that clears "on command" is undone here; "at start" has to be
  // cleared first.
  if (chkStart->isChecked() && !chkCommand->isChecked()) chkCommand->setChecked(true);
  const bool on = chkStart->isChecked() || chkCommand->isChecked();
  for (QWidget* w : std::initializer_list<QWidget*>{lblHref, edtHref, lblPeriod, udPeriod, lblDays, grpProxy})
    w->setEnabled(on);
}

bool TEditUpdateParsFrm::saveFrame() {
  // An address is required only while the field is enabled; with both boxes clear it may be empty,
  // and mode 0 is saved.
  if (edtHref->isEnabled() && edtHref->currentText().trimmed().isEmpty()) {
    edtHref->setFocus();
    showMessageView(requiredFieldMessage(edtHref), mkError, msgButton(mbOK));
    return false;
  }
  uint32_t mode = 0;
  if (chkStart->isChecked()) mode |= kUpdateAtStart;
  if (chkCommand->isChecked()) mode |= kUpdateOnCommand;
  settings_.mode = TCFlags<uint32_t>(mode);
  settings_.checkPeriod = udPeriod->value();
  settings_.href = u8(edtHref->currentText().trimmed());
  settings_.proxy = u8(edtProxy->currentText().trimmed());
  settings_.proxyUser = u8(edtUser->text().trimmed());
  QByteArray password = edtPassword->text().toUtf8();
  settings_.proxyPassword.assign(password.constData(), static_cast<size_t>(password.size()));
  // Overwrites the temporary UTF-8 copy once the settings have taken the password.
  if (!password.isEmpty()) std::fill(password.begin(), password.end(), '\0');
  if (!settings_.href.isEmpty()) edtHref->AddHistoryStr(settings_.href);
  if (!settings_.proxy.isEmpty()) edtProxy->AddHistoryStr(settings_.proxy);
  // False from saveConfig also keeps the dialog open; by then settings_ has the new values and the
  // histories have been given the addresses.
  return settings_.saveConfig();
}

TCUpdateParsDlg::TCUpdateParsDlg(QWidget* owner) : QDialog(owner) {
  setObjectName("UpdateParsDlg");
  setWindowTitle(trText("Параметры обновления программы"));
  auto* layout = new QVBoxLayout(this);
  frame_ = new TEditUpdateParsFrm(this);
  layout->addWidget(frame_);
  auto* row = new QHBoxLayout();
  btnClear = new QPushButton(trText("Очистить кеш"), this);
  btnClear->setObjectName("btnClear");
  btnInfo = new QPushButton(trText("Информация"), this);
  btnInfo->setObjectName("btnInfo");
  btnOk = new QPushButton(trText("Сохранить"), this);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(trText("Отменить"), this);
  btnCancel->setObjectName("btnCancel");
  row->addWidget(btnClear);
  row->addWidget(btnInfo);
  row->addStretch(1);
  row->addWidget(btnOk);
  row->addWidget(btnCancel);
  layout->addLayout(row);
  connect(btnOk, &QPushButton::clicked, this, &TCUpdateParsDlg::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  connect(btnClear, &QPushButton::clicked, this, [] { clearUpdateCache(); });
  connect(btnInfo, &QPushButton::clicked, this, &TCUpdateParsDlg::btnInfoClick);
}

void TCUpdateParsDlg::btnOkClick() {
  if (frame_->saveFrame()) accept();
}

void TCUpdateParsDlg::btnInfoClick() {
  TCUpdateFilesList list;
  TCString html;
  list.buildUpdateInfoPage(html);
  const QString title = trText("Информация об обновлении программы");
  if (gInfoViewer) gInfoViewer(this, title, qs(html));
  else showUpdateInfoPlain(this, title, qs(html));
}

// Passing an empty function brings the plain dialog back.
void setUpdateInfoViewer(TUpdateInfoViewer viewer) { gInfoViewer = std::move(viewer); }

int editUpdateSettings(bool startCheckAllowed) {
  QWidget* owner = QApplication::activeWindow();
  TCUpdateParsDlg dialog(owner);
  if (!dialog.frame()->loadFrame()) return kUpdateSettingsCancelled;
  if (!startCheckAllowed) {
    // Must follow loadFrame, which sets the box from the stored mode, and precede applyCheckRule,
    // which reads it.
    dialog.frame()->startBox()->setChecked(false);
    dialog.frame()->startBox()->setEnabled(false);
  }
  dialog.frame()->applyCheckRule();
  translateComponentProperties(&dialog);
  if (dialog.exec() != QDialog::Accepted) return kUpdateSettingsCancelled;
  // Only the two low bits are returned, so the result stays in 0-3 and cannot be confused with the
  // cancel code 1001.
  return static_cast<int>(dialog.frame()->settings().mode.value() & 3);
}

void registerPropertyFrame(const TCString& name, TPropertyFrameConstructor constructor) {
  // A later registration under the same name, in whatever letter case, replaces the earlier
  // constructor.
  propertyFrames()[qs(name)] = std::move(constructor);
}

// Names are trimmed; unknown names, empty parts and constructors that return null are skipped. The
// result counts the whole list: with one frame already in it, "a,b" with only "a" registered gives
// 2. An empty names string returns 0 at once.
int createPropertyFrames(const TCString& names, QWidget* owner, QList<QWidget*>& list) {
  if (names.isEmpty()) return 0;
  for (const QString& part : qs(names).split(',', Qt::SkipEmptyParts)) {
    auto found = propertyFrames().find(part.trimmed());
    if (found == propertyFrames().end() || !found->second) continue;
    if (QWidget* frame = found->second(owner)) {
      translateComponentProperties(frame);
      list.append(frame);
    }
  }
  return static_cast<int>(list.size());
}
