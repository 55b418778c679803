/*
 * Asks for a new password twice in a modal dialog and hands it over as a TCSecret. Each edit runs
 * editChange, which enables the save button once both texts agree and reach the minimum length;
 * done then holds the accepted text against the policy. After acceptance takePassword moves the
 * text out and wipes the edits, and the destructor wipes them again, so a cancelled dialog leaves
 * nothing in them either. makePasswordDialog runs these steps in order.
 */
#include "ctxviewer/framework/MakePasswordForm.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/PasswordPolicy.h"
#include "ctxviewer/framework/SecretEdit.h"
#include "ctxviewer/framework/password_check.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/password.h"
#include "rtl/translit.h"

namespace {
constexpr int kDefaultMaxLength = 31;

// A policy that gives no positive maximum falls back to 31.
int policyMaxLength() {
  int maxLen = 0;
  getPassMinMax(nullptr, &maxLen);
  return maxLen > 0 ? maxLen : kDefaultMaxLength;
}

}  // namespace

TMakePasswordForm::TMakePasswordForm(const char* caption, QWidget* owner) : QDialog(owner) {
  setObjectName("MakePasswordForm");
  setWindowTitle(qs(caption));
  setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  Label1 = new QLabel(trText("&Пароль "), this);
  Label2 = new QLabel(trText("По&дтверждение"), this);
  Image1 = new QLabel(this);
  Image1->setFixedSize(64, 64);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(48, 48));
  Image1->setAlignment(Qt::AlignCenter);
  Label3 = new QLabel(trText("Раскладка"), this);
  Label4 = new QLabel(trText("клавиатуры"), this);
  QFont bold = font();
  bold.setBold(true);
  PasswordEdit = new QLineEdit(this);
  PasswordEdit->setObjectName("PasswordEdit");
  PasswordConfirm = new QLineEdit(this);
  PasswordConfirm->setObjectName("PasswordConfirm");
  maxLen_ = policyMaxLength();
  // The edits take a password of any length, whole: one longer than the
  // policy allows is refused with the rule, never shortened.
  for (QLineEdit* e : {PasswordEdit, PasswordConfirm}) {
    e->setFont(bold);
    e->setEchoMode(QLineEdit::Password);
    connect(e, &QLineEdit::textChanged, this, [this] { editChange(); });
  }
  Label1->setBuddy(PasswordEdit);
  Label2->setBuddy(PasswordConfirm);
  StaticText1 = new QLabel(this);
  StaticText1->setObjectName("StaticText1");
  StaticText1->setAlignment(Qt::AlignCenter);
  StaticText1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  StaticText1->setFont(bold);
  StaticText1->setStyleSheet("color: navy");
  StaticText1->setText(qs(getKBLayoutName()));
  RuleText = new QLabel(passwordRuleText(), this);
  RuleText->setObjectName("RuleText");
  RuleText->setWordWrap(true);
  Button1 = new QPushButton(trText("&Сохранить"), this);
  Button1->setDefault(true);
  Button2 = new QPushButton(trText("&Отменить"), this);
  connect(Button1, &QPushButton::clicked, this, &QDialog::accept);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout(this);
  grid->addWidget(Image1, 0, 0, 2, 1);
  grid->addWidget(Label1, 0, 1);
  grid->addWidget(PasswordEdit, 0, 2);
  grid->addWidget(Label2, 1, 1);
  grid->addWidget(PasswordConfirm, 1, 2);
  auto* layoutRow = new QHBoxLayout;
  layoutRow->addWidget(Label3);
  layoutRow->addWidget(Label4);
  layoutRow->addWidget(StaticText1, 1);
  grid->addLayout(layoutRow, 2, 0, 1, 3);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addWidget(RuleText, 3, 0, 1, 3);
  grid->addLayout(buttons, 4, 0, 1, 3);

  getPassMinMax(&minLen_, nullptr);
  // Both edits are still empty and equal, and editChange has not run yet, so saving is possible
  // only with a minimum of 0.
  Button1->setEnabled(minLen_ == 0);
  Timer1 = new QTimer(this);
  // The layout name is polled five times a second, so a switch made while the dialog is open shows
  // up.
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  Timer1->start();
  PasswordEdit->setFocus();
}

// The edits still exist here; the base class deletes the child widgets only after this body.
TMakePasswordForm::~TMakePasswordForm() { wipeEdits(); }

void TMakePasswordForm::editChange() {
  // Compares the edits' own texts without keeping copies.
  const bool same = PasswordEdit->text() == PasswordConfirm->text();
  const int length = passwordCharacterCount(PasswordEdit->text());
  // With a minimum of 8, two equal entries of 8 characters enable the button and 7 do not. Too
  // long a text does not disable it; done refuses that.
  Button1->setEnabled(length >= minLen_ && same);
  // Too long a password shows the rule in red while it stays so.
  RuleText->setStyleSheet(length > maxLen_ ? "color: #a00000" : QString());
}

void TMakePasswordForm::Timer1Timer() { StaticText1->setText(qs(getKBLayoutName())); }

// Accepting and cancelling both pass through here. Returning without the base call keeps the
// dialog open with the text still in place.
void TMakePasswordForm::done(int result) {
  if (result == QDialog::Accepted && !passwordMeetsPolicy(PasswordEdit->text(), maxLen_)) {
    PasswordEdit->setFocus();
    return;
  }
  QDialog::done(result);
}

// Meant to be called once, after acceptance, as the edits are empty afterwards. The secret's size
// counts UTF-8 bytes, not characters: eight Cyrillic letters give 16.
TCSecret TMakePasswordForm::takePassword() {
  QByteArray pw = PasswordEdit->text().toUtf8();
  TCSecret out(pw.constData(), static_cast<size_t>(pw.size()));
  // The byte array is not shared, so data() gives the very buffer that held the password and not a
  // fresh copy.
  rtlWipe(pw.data(), static_cast<size_t>(pw.size()));
  wipeEdits();
  return out;
}

void TMakePasswordForm::wipeEdits() {
  for (QLineEdit* e : {PasswordEdit, PasswordConfirm}) wipeLineEdit(e);
}

// Returns true when the user cancelled and false when a password was taken; out is changed only in
// the second case.
bool makePasswordDialog(TCSecret& out, const char* caption, QWidget* owner) {
  if (!owner) owner = QApplication::activeWindow();
  TMakePasswordForm form(caption, owner);
  const bool ok = form.exec() == QDialog::Accepted;
  if (ok) out = form.takePassword();
  return !ok;
}

// Gives 0 for a password taken and 1 for a cancelled dialog.
int askNewPassword(TCSecret& out, const char* title, QWidget* owner) {
  return makePasswordDialog(out, title, owner) ? 1 : 0;
}
