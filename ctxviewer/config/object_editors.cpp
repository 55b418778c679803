/*
 * Runs the two modal editors behind the object list: one fills in a single object, the other asks
 * for a base OID. Each constructor builds the controls and ties OK to the form's own check, so OK
 * closes the dialog after that check returns true. The object form reads the node's cached values
 * when it opens and writes to the node at the end of checkAndStore, so a cancelled dialog leaves
 * the node as it was. Neither editor saves the list file; that is left to the caller.
 */
#include "ctxviewer/config/object_editors.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/descr/edit_entry.h"
#include "core/xml/doc_text.h"
#include "ctxviewer/components/TCOIDEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/config/object_list.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/TCString.h"

namespace {

constexpr const char* kObjectEditorHistoryKey = "Software\\Velmar\\EditObjectForm";

// Yields trimmed UTF-8, so the empty tests, the duplicate search and the stored value work on the
// same text.
std::string objectFieldText(const QString& text) { return vydoc::trim(text.toUtf8().toStdString()); }

// The OID editor with the history both editors share.
TCOIDEdit* makeObjectOidEdit(QWidget* owner) {
  auto* edit = new TCOIDEdit(owner);
  edit->setObjectName("oidedt1");
  edit->regInfo()->SetRootKey(TRegistryRoots::hkCURRENT_USER);
  edit->regInfo()->SetKey(kObjectEditorHistoryKey);
  edit->regInfo()->SetValueName("oidedt1");
  return edit;
}

// OK and Cancel in a row; OK runs check and closes on success.
QHBoxLayout* objectEditorButtons(QDialog* form, QPushButton*& ok, QPushButton*& cancel) {
  ok = new QPushButton(trText("OK"), form);
  ok->setObjectName("btnOK");
  ok->setDefault(true);
  cancel = new QPushButton(trText("Отменить"), form);
  cancel->setObjectName("btnCancel");
  // Cancel is wired here because it is the same for both forms; OK is left to the constructors,
  // since each form has its own check.
  QObject::connect(cancel, &QPushButton::clicked, form, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  return row;
}

void showObjectEditorError(const std::string& message) {
  showMessageView(QString::fromUtf8(message.c_str()), mkError, 1u << mbOK);
}

}  // namespace

// Codes from '0' (0x30) to 'z' (0x7A) pass, which takes in punctuation between them such as '_'
// and shuts out the space, '-' and '.'. A digit depends on the text so far: '5' is refused in an
// empty field and accepted after "a".
bool acceptsShortNameChar(const std::string& current, char typed) {
  if (typed < '0' || typed > 'z') return false;
  return !(current.empty() && typed >= '0' && typed <= '9');
}

// A null list skips the duplicate checks; a null node leaves the fields blank and makes OK check
// without storing.
TEditObjectForm::TEditObjectForm(TVyXOIDsList* list, TVyXOIDNode* node, bool oidEditable, QWidget* owner)
    : QDialog(owner), list_(list), node_(node) {
  setObjectName("EditObjectForm");
  setWindowTitle(trText("Параметры объекта"));
  oidedt1 = makeObjectOidEdit(this);
  edtSN = new THistoryEdit(this);
  edtSN->setObjectName("edtSN");
  edtLN = new THistoryEdit(this);
  edtLN->setObjectName("edtLN");
  chkCritical = new QCheckBox(trText("Критичное расширение"), this);
  rgValueType = new TRadioGroup(QString(), this);
  QStringList types;
  for (const char* name : {"Отсутствует", "Строка", "Логическое", "Целое", "Дата", "Дата и время", "Бинарные данные"})
    types << trText(name);
  rgValueType->setItems(types);
  auto* fields = new QFormLayout;
  fields->addRow("OID", oidedt1);
  fields->addRow(trText("Короткое имя"), edtSN);
  fields->addRow(trText("Длинное имя"), edtLN);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(fields);
  layout->addWidget(chkCritical);
  layout->addWidget(rgValueType);
  layout->addLayout(objectEditorButtons(this, btnOK, btnCancel));
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (checkAndStore()) accept();
  });
  // Key presses arrive at the inner line edit, not at the surrounding control, so the filter has
  // to sit there.
  edtSN->lineEdit()->installEventFilter(this);

  if (node_ != nullptr) {
    // These getters return the node's cache, so readAttributes or the setters must have run before
    // the form opens; a missing value shows as blank.
    oidedt1->setTextValue(node_->oid().value_or("").c_str());
    edtSN->setEditText(QString::fromUtf8(node_->shortName().value_or("").c_str()));
    edtLN->setEditText(QString::fromUtf8(node_->longName().value_or("").c_str()));
    chkCritical->setChecked(node_->critical());
    const int type = node_->valueType();
    // Types outside 0 to 6 have no entry in the group: 7 or -1 is shown as 0, and OK then stores 0
    // unless another entry is picked.
    rgValueType->setItemIndex(type >= 0 && type < kObjectValueTypes ? type : 0);
  }
  // An existing object keeps its OID and short name: the list refers to them.
  oidedt1->enable(oidEditable);
  edtSN->setEnabled(oidEditable);
}

// Returning true swallows the key before the line edit sees it; returning false lets it through.
bool TEditObjectForm::eventFilter(QObject* watched, QEvent* event) {
  if (watched == edtSN->lineEdit() && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    // Backspace and keys without printable text, such as the arrows, must pass, or the field could
    // not be edited.
    if (key->key() == Qt::Key_Backspace || text.isEmpty() || !text.at(0).isPrint()) return false;
    // The length and range tests come before toLatin1, so a Cyrillic letter is swallowed here and
    // does not reach the character test in a converted form.
    const bool oneChar = text.size() == 1 && text.at(0).unicode() < 0x80;
    if (!oneChar || !acceptsShortNameChar(edtSN->currentText().toStdString(), text.at(0).toLatin1())) return true;
  }
  return QDialog::eventFilter(watched, event);
}

bool TEditObjectForm::refuse(const std::string& message, QWidget* field) {
  showObjectEditorError(message);
  if (field != nullptr) field->setFocus();
  return false;
}

// Checks run from cheap to costly, and the first failure ends the method with the dialog still
// open. The node is written after the last check, so a refused entry cannot leave it half changed.
bool TEditObjectForm::checkAndStore() {
  const std::string oid = objectFieldText(oidedt1->getUCTextValue());
  const std::string shortName = objectFieldText(edtSN->currentText());
  const std::string longName = objectFieldText(edtLN->currentText());
  if (!oidedt1->validate()) return refuse(vlmTranslateString("Поле заполнено некорректно!"), oidedt1);
  if (shortName.empty()) return refuse(vlmTranslateString("Поле необходимо заполнить!"), edtSN);
  // The key filter sees typing alone, so pasted text has its first character tested here: "9abc"
  // is refused because '9' lies below 'A'.
  if (shortName[0] < 'A' || shortName[0] > 'z')
    return refuse(vlmTranslateString("Значение поля должно начинаться с буквы!"), edtSN);
  if (longName.empty()) return refuse(vlmTranslateString("Поле необходимо заполнить!"), edtLN);
  if (list_ != nullptr) {
    const TVyXOIDNode* byOid = list_->findByOID(oid);
    // A hit on the edited node itself is no conflict, which lets an existing object keep its
    // values. A new object is not in the list yet, so for it a hit is a real duplicate.
    if (byOid != nullptr && byOid != node_)
      return refuse(TCString::format(vlmTranslateString("OID \"%s\" уже принадлежит объекту \"%s\"!"), oid.c_str(),
                                     byOid->shortName().value_or("").c_str())
                        .str(),
                    oidedt1);
    const TVyXOIDNode* byShort = list_->findByShortName(shortName);
    if (byShort != nullptr && byShort != node_)
      return refuse(TCString::format(vlmTranslateString("Короткое имя \"%s\" уже принадлежит объекту с OID \"%s\"!"),
                                     shortName.c_str(), byShort->oid().value_or("").c_str())
                        .str(),
                    edtSN);
    // A shared long name is a question rather than an error, unlike the OID and the short name; an
    // answer other than Yes keeps the dialog open.
    const TVyXOIDNode* byLong = list_->findByLongName(longName);
    if (byLong != nullptr && byLong != node_) {
      const TCString question =
          TCString::format(vlmTranslateString("Длинное имя \"%s\" уже принадлежит объекту \"%s\"!\nПродолжить все равно?"),
                           longName.c_str(), byLong->shortName().value_or("").c_str());
      if (showMessageView(QString::fromUtf8(question.c_str()), mkConfirmation, (1u << mbYes) | (1u << mbNo)) !=
          mrYes) {
        edtSN->setFocus();
        return false;
      }
    }
  }
  if (node_ != nullptr) {
    node_->setOID(oid);
    node_->setShortName(shortName);
    node_->setLongName(longName);
    node_->setCritical(chkCritical->isChecked());
    // A negative index means that no entry is selected and is stored as type 0.
    node_->setValueType(rgValueType->itemIndex() < 0 ? 0 : rgValueType->itemIndex());
  }
  // The OID enters the history after the checks have passed, so refused input is not remembered.
  oidedt1->AddHistory();
  return true;
}

TEditBaseOIDForm::TEditBaseOIDForm(const std::string& oid, QWidget* owner) : QDialog(owner) {
  setObjectName("EditBaseOIDForm");
  setWindowTitle(trText("Базовый идентификатор"));
  oidedt1 = makeObjectOidEdit(this);
  oidedt1->setTextValue(oid.c_str());
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(oidedt1);
  layout->addLayout(objectEditorButtons(this, btnOK, btnCancel));
  connect(btnOK, &QPushButton::clicked, this, [this] {
    if (checkInput()) accept();
  });
}

std::string TEditBaseOIDForm::oid() const { return objectFieldText(oidedt1->getUCTextValue()); }

// Stores nothing but the history entry; editBaseOID fetches the accepted value through oid().
bool TEditBaseOIDForm::checkInput() {
  if (oidedt1->validate()) {
    oidedt1->AddHistory();
    return true;
  }
  showObjectEditorError(vlmTranslateString("Поле заполнено некорректно!"));
  oidedt1->setFocus();
  return false;
}

bool editObject(TVyXOIDsList* list, TVyXOIDNode* node, bool oidEditable) {
  TEditObjectForm form(list, node, oidEditable);
  return form.exec() == QDialog::Accepted;
}

// The form outlives exec() as a local object, so its field can still be read after closing. On
// cancel the caller's text stays untouched.
bool editBaseOID(std::string& text) {
  TEditBaseOIDForm form(text);
  if (form.exec() != QDialog::Accepted) return false;
  text = form.oid();
  return true;
}
