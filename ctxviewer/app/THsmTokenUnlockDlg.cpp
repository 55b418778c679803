/*
 * Asks for what is needed to unlock a token's user PIN. Any edit in the three password fields runs
 * fieldsChanged, which decides whether OK is enabled, and OK then accepts the dialog. askUnlock
 * wraps the whole exchange: it shows the dialog, copies out both secrets and wipes the fields.
 */
#include "ctxviewer/app/THsmTokenUnlockDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ctxviewer/app/ObjectDialogs.h"
#include "ctxviewer/framework/SecretEdit.h"
#include "ctxviewer/framework/qtext.h"

THsmTokenUnlockDlg::THsmTokenUnlockDlg(TCHSMTokenDescriptor* entry, QWidget* owner)
    : THsmPasswordDialog(owner), entry_(entry) {
  setObjectName("HsmTokenUnlockDlg");
  setWindowTitle(trText("Разблокирование HSM-токена"));
  auto* layout = new QVBoxLayout(this);
  txt1 = new QLabel(this);
  txt1->setObjectName("txt1");
  txt1->setWordWrap(true);
  // The token's label is the token's own text: shown as its characters.
  txt1->setTextFormat(Qt::PlainText);
  // The slot number is printed in hexadecimal: slot 26 appears as "id:1A". Without an entry the
  // heading stays empty.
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
    // The handler uses OKBtn, which addButtonRow creates further down, so no text may be put into
    // these fields before that call.
    connect(e, &QLineEdit::textChanged, this, &THsmTokenUnlockDlg::fieldsChanged);
  }
  form->addRow(trText("Пароль администратора"), edt3);
  form->addRow(trText("Новый пароль владельца"), edt1);
  form->addRow(trText("Подтверждение"), edt2);
  layout->addLayout(form);

  addButtonRow(layout);
  connect(OKBtn, &QPushButton::clicked, this, [this] {
    if (OKBtn->isEnabled()) accept();
  });
  resize(380, sizeHint().height());
}

// Covers the cancelled dialog too, where askUnlock returns without clearing the fields itself.
THsmTokenUnlockDlg::~THsmTokenUnlockDlg() { clearPasswords(); }

TCSecret THsmTokenUnlockDlg::adminPassword() const { return trimmedSecret(edt3); }
TCSecret THsmTokenUnlockDlg::newPassword() const { return trimmedSecret(edt1); }

void THsmTokenUnlockDlg::clearPasswords() {
  for (QLineEdit* e : {edt3, edt1, edt2}) wipeLineEdit(e);
}

// Compares the trimmed texts, as the getters return them. A new password made only of blanks
// counts as empty and keeps OK disabled, even if the confirmation matches.
void THsmTokenUnlockDlg::fieldsChanged() {
  const QString fresh = edt1->text().trimmed();
  OKBtn->setEnabled(fresh == edt2->text().trimmed() && !fresh.isEmpty() && !edt3->text().trimmed().isEmpty());
}

bool askUnlock(TCHSMTokenDescriptor* entry, TCSecret& adminPassword, TCSecret& newPassword) {
  THsmTokenUnlockDlg dialog(entry, activeOrMainForm());
  if (dialog.exec() != QDialog::Accepted) return false;
  // The secrets must be taken before clearPasswords, since the getters read the fields. On cancel
  // both output arguments keep their earlier values.
  adminPassword = dialog.adminPassword();
  newPassword = dialog.newPassword();
  dialog.clearPasswords();
  return true;
}
