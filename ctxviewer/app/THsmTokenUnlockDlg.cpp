#include "ctxviewer/app/THsmTokenUnlockDlg.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "ctxviewer/app/THsmTokenPropsDlg.h"
#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/framework/qtext.h"

namespace {

TCSecret unlockTrimmedSecret(const QLineEdit* edit) {
  QByteArray bytes = edit->text().trimmed().toUtf8();
  TCSecret secret(bytes.constData(), static_cast<size_t>(bytes.size()));
  bytes.fill('\0');
  return secret;
}

}  // namespace

THsmTokenUnlockDlg::THsmTokenUnlockDlg(TCHSMTokenDescriptor* entry, QWidget* owner)
    : QDialog(owner), entry_(entry) {
  setObjectName("HsmTokenUnlockDlg");
  setWindowTitle(trText("Разблокирование HSM-токена"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  txt1 = new QLabel(this);
  txt1->setObjectName("txt1");
  txt1->setWordWrap(true);
  if (entry_ != nullptr)
    txt1->setText(qs(TCString::format(vlmTranslateString("Разблокирование пароля HSM-токена '%s',id:%X"),
                                      entry_->nick, static_cast<unsigned>(entry_->slotId))));
  layout->addWidget(txt1);
  auto* form = new QFormLayout();
  edt3 = new QLineEdit(this);
  edt3->setObjectName("edt3");
  edt1 = new QLineEdit(this);
  edt1->setObjectName("edt1");
  edt2 = new QLineEdit(this);
  edt2->setObjectName("edt2");
  for (QLineEdit* e : {edt3, edt1, edt2}) {
    e->setEchoMode(QLineEdit::Password);
    connect(e, &QLineEdit::textChanged, this, &THsmTokenUnlockDlg::fieldsChanged);
  }
  form->addRow(trText("Пароль администратора"), edt3);
  form->addRow(trText("Новый пароль владельца"), edt1);
  form->addRow(trText("Подтверждение"), edt2);
  layout->addLayout(form);

  auto* buttons = new QHBoxLayout();
  pnl3 = new QLabel(trText("УКР"), this);
  pnl3->setObjectName("pnl3");
  pnl3->setFrameShape(QFrame::Panel);
  pnl3->setFrameShadow(QFrame::Sunken);
  OKBtn = new QPushButton(trText("Выполнить"), this);
  OKBtn->setObjectName("OKBtn");
  OKBtn->setEnabled(false);
  OKBtn->setDefault(true);
  CancelBtn = new QPushButton(trText("Отменить"), this);
  CancelBtn->setObjectName("CancelBtn");
  buttons->addWidget(pnl3);
  buttons->addStretch(1);
  buttons->addWidget(OKBtn);
  buttons->addWidget(CancelBtn);
  layout->addLayout(buttons);

  tmr1 = new QTimer(this);
  tmr1->setObjectName("tmr1");
  tmr1->setInterval(200);
  connect(tmr1, &QTimer::timeout, this, &THsmTokenUnlockDlg::tmr1Timer);
  tmr1->start();
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (OKBtn->isEnabled()) accept();
  });
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
  resize(380, sizeHint().height());
}

THsmTokenUnlockDlg::~THsmTokenUnlockDlg() { clearPasswords(); }

TCSecret THsmTokenUnlockDlg::adminPassword() const { return unlockTrimmedSecret(edt3); }
TCSecret THsmTokenUnlockDlg::newPassword() const { return unlockTrimmedSecret(edt1); }

void THsmTokenUnlockDlg::clearPasswords() {
  edt3->clear();
  edt1->clear();
  edt2->clear();
}

void THsmTokenUnlockDlg::fieldsChanged() {
  const QString fresh = edt1->text().trimmed();
  OKBtn->setEnabled(fresh == edt2->text().trimmed() && !fresh.isEmpty() && !edt3->text().trimmed().isEmpty());
}

void THsmTokenUnlockDlg::tmr1Timer() { showKeyboardLayout(pnl3); }

bool askUnlock(TCHSMTokenDescriptor* entry, TCSecret& adminPassword, TCSecret& newPassword) {
  THsmTokenUnlockDlg dialog(entry, activeOrMainForm());
  if (dialog.exec() != QDialog::Accepted) return false;
  adminPassword = dialog.adminPassword();
  newPassword = dialog.newPassword();
  dialog.clearPasswords();
  return true;
}
