/*
 * Collects the label and administrator password for initialising an HSM token. Edits in either
 * password field run passwordsChanged, which gates the OK button; pressing that button runs
 * OKBtnClick, which checks the name and accepts the dialog. The entry is only read here, so the
 * new name reaches a caller through slotName. adminPassword reads the field live and must be
 * called before clearPasswords.
 */
#include "ctxviewer/app/THsmTokenPropsDlg.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ctxviewer/components/TCompoundHistoryEdit.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/SecretEdit.h"
#include "ctxviewer/framework/qtext.h"

THsmTokenPropsDlg::THsmTokenPropsDlg(TCHSMTokenDescriptor* entry, QWidget* owner)
    : THsmPasswordDialog(owner), entry_(entry) {
  setObjectName("HsmTokenPropsDlg");
  setWindowTitle(trText("Инициализация HSM-токена"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout();
  chedt1 = new TCompoundHistoryEdit(this);
  chedt1->setObjectName("chedt1");
  chedt1->regInfo()->SetKey("Software\\Velmar\\HsmTokenPropsDlg");
  chedt1->regInfo()->SetValueName("chedt1");
  chedt1->SetMaxHistCount(20);
  chedt1->SetSaveHistory(true);
  chedt1->Load();
  edt3 = new QLineEdit(this);
  edt3->setObjectName("edt3");
  edt3->setReadOnly(true);
  edt1 = new QLineEdit(this);
  edt1->setObjectName("edt1");
  edt1->setEchoMode(QLineEdit::Password);
  edt2 = new QLineEdit(this);
  edt2->setObjectName("edt2");
  edt2->setEchoMode(QLineEdit::Password);
  form->addRow(trText("Название слота"), chedt1);
  form->addRow(trText("Имя носителя"), edt3);
  form->addRow(trText("Пароль администратора"), edt1);
  form->addRow(trText("Подтверждение"), edt2);
  layout->addLayout(form);

  addButtonRow(layout);

  // Without an entry both fields are left as they are, and the duplicate check in OKBtnClick uses
  // the process-wide list.
  if (entry_ != nullptr) {
    chedt1->setUCTextValue(qs(entry_->nick));
    edt3->setText(qs(entry_->tokenName));
  }
  connect(edt1, &QLineEdit::textChanged, this, &THsmTokenPropsDlg::passwordsChanged);
  connect(edt2, &QLineEdit::textChanged, this, &THsmTokenPropsDlg::passwordsChanged);
  connect(OKBtn, &QPushButton::clicked, this, &THsmTokenPropsDlg::OKBtnClick);
  resize(380, sizeHint().height());
}

// The fields are child widgets, which Qt deletes later in the base destructor, so they still exist
// here and can be wiped.
THsmTokenPropsDlg::~THsmTokenPropsDlg() { clearPasswords(); }

TCString THsmTokenPropsDlg::slotName() const {
  TCString name = u8(chedt1->getUCTextValue());
  name.trim();
  return name;
}

// OK requires both fields to match after trimming, so once the dialog is accepted either one would
// give the same secret.
TCSecret THsmTokenPropsDlg::adminPassword() const { return trimmedSecret(edt2); }

void THsmTokenPropsDlg::clearPasswords() {
  for (QLineEdit* e : {edt1, edt2}) wipeLineEdit(e);
}

void THsmTokenPropsDlg::passwordsChanged() {
  OKBtn->setEnabled(edt1->text().trimmed() == edt2->text().trimmed());
}

void THsmTokenPropsDlg::OKBtnClick() {
  // The method is public and can be called without a click, so the button's state is checked
  // again.
  if (!OKBtn->isEnabled()) return;
  const TCString name = slotName();
  if (name.isEmpty()) {
    showMessageView(trText("Заполните поле 'Название слота'"), mkError, msgButton(mbOK));
    return;
  }
  // A label with control characters would break the token list.
  if (!hsmListTextAcceptable(name.c_str())) {
    showMessageView(trText("Название слота содержит недопустимые (управляющие) символы!"), mkError,
                    msgButton(mbOK));
    return;
  }
  TCHSMTokens* list = entry_ != nullptr && entry_->list != nullptr ? entry_->list : &hsmTokenList();
  const TCHSMTokenDescriptor* same = list->findByLabel(name.c_str());
  // The entry may keep its own label. If slot 5 is already called "A", entering "A" for slot 5
  // passes, while entering it for slot 7 is refused.
  if (same != nullptr && (entry_ == nullptr || same->slotId != entry_->slotId)) {
    showMessageView(qs(TCString::format(vlmTranslateString("Слот с названием '%s' уже присутствует в списке!"),
                                        name.c_str())),
                    mkError, msgButton(mbOK));
    return;
  }
  // Reached only after every check has passed, so a refused name does not enter the saved history.
  chedt1->AddHistoryStr(name);
  chedt1->Save();
  accept();
}
