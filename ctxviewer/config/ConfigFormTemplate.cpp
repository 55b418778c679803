/*
 * Builds the common part of a settings dialog and checks required fields. The save button closes
 * the dialog only after validateInput agrees, and a derived dialog can call checkRequiredField
 * from there. That function reads the control's text through Qt properties; for an empty field it
 * looks up the label, puts its caption into the message and takes the user to the field.
 */
#include "ctxviewer/config/ConfigFormTemplate.h"

#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QVariant>

#include "ctxviewer/components/TCompoundEdit.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"

TConfigFormTemplate::TConfigFormTemplate(QWidget* owner) : QDialog(owner) {
  setObjectName("ConfigFormTemplate");
  setWindowTitle("ConfigFormTemplate");
  resize(394, 221);
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  pnl1 = new QFrame(this);
  pnl1->setObjectName("pnl1");
  // Room for the 25-pixel buttons and the 4-pixel margins above and below: 4 + 25 + 4 = 33.
  pnl1->setFixedHeight(34);
  btnOk = new QPushButton(trText("Сохранить"), pnl1);
  btnOk->setObjectName("btnOk");
  btnOk->setDefault(true);
  btnCancel = new QPushButton(trText("Отменить"), pnl1);
  btnCancel->setObjectName("btnCancel");
  for (QPushButton* b : {btnOk, btnCancel}) b->setFixedSize(75, 25);
  auto* row = new QHBoxLayout(pnl1);
  row->setContentsMargins(4, 4, 8, 4);
  row->addStretch(1);
  row->addWidget(btnOk);
  row->addWidget(btnCancel);
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(0);
  v->addWidget(PageControl1, 1);
  v->addWidget(pnl1);
  connect(btnOk, &QPushButton::clicked, this, &TConfigFormTemplate::btnOkClick);
  connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  cfrmtransl1 = new TCFormTranslator(this);
  cfrmtransl1->setObjectName("cfrmtransl1");
  cfrmtransl1->setProperty("DefLanguageID", 1);
  cfrmtransl1->setProperty("PropsToChange", QString("Caption,Hint,Items"));
}

void TConfigFormTemplate::btnOkClick() {
  if (validateInput()) accept();
}

namespace {
// The first property that exists decides, even when its value is empty: "text" for a line edit,
// "currentText" for a combo box, "plainText" for a text edit. A control with none of them reads as
// empty.
QString controlText(const QWidget* control) {
  for (const char* prop : {"text", "currentText", "plainText"}) {
    QVariant v = control->property(prop);
    if (v.isValid()) return v.toString();
  }
  return {};
}
}  // namespace

namespace {
// Turns a label's text into a name that fits a sentence: "&Адрес\nсервера:" becomes "Адрес
// сервера".
QString captionOf(const QLabel* label) {
  QString text = label->text();
  text.replace('\n', ' ').remove('&');
  text = text.simplified();
  while (text.endsWith(':')) text.chop(1);
  return text;
}

const QLabel* labelOf(const QWidget* control) {
  const QWidget* parent = control->parentWidget();
  if (parent == nullptr) return nullptr;
  for (const QLabel* label : parent->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
    if (label->buddy() == control) return label;
  // A form layout's answer is final, even when null. Otherwise the grid is searched leftwards
  // along the control's row, so the nearest label wins. Only the layout set on the parent itself
  // is examined.
  if (auto* form = qobject_cast<QFormLayout*>(parent->layout()))
    return qobject_cast<QLabel*>(form->labelForField(const_cast<QWidget*>(control)));
  auto* grid = qobject_cast<QGridLayout*>(parent->layout());
  const int index = grid != nullptr ? grid->indexOf(const_cast<QWidget*>(control)) : -1;
  if (index < 0) return nullptr;
  int row = 0, column = 0, rows = 0, columns = 0;
  grid->getItemPosition(index, &row, &column, &rows, &columns);
  for (int c = column - 1; c >= 0; --c)
    if (QLayoutItem* item = grid->itemAtPosition(row, c))
      if (auto* label = qobject_cast<QLabel*>(item->widget())) return label;
  return nullptr;
}
}  // namespace

QString requiredFieldMessage(const QWidget* control) {
  const QLabel* label = control != nullptr ? labelOf(control) : nullptr;
  const QString caption = label != nullptr ? captionOf(label) : QString();
  if (caption.isEmpty()) return trText("Данное поле необходимо обязательно заполнить!");
  return trText("Поле \"%s\" необходимо обязательно заполнить!").replace("%s", caption);
}

bool checkRequiredField(TConfigFormTemplate* form, QWidget* control, QWidget* sheet) {
  // isHidden stays false for a field on a tab that is merely not selected, so such a field is
  // still checked. WA_ForceDisabled likewise tells of a control disabled by itself, not through
  // its parent.
  if (!control || control->isHidden() || control->testAttribute(Qt::WA_ForceDisabled)) return true;
  QTabWidget* tabs = form->pageControl();
  const int page = sheet ? tabs->indexOf(sheet) : -1;
  if (page >= 0 && !tabs->isTabVisible(page)) return true;
  if (!trimBlanks(controlText(control)).isEmpty()) return true;
  // The page comes first because a control on an unselected tab is not visible and could not show
  // the focus it gets below.
  if (page >= 0) tabs->setCurrentIndex(page);
  showMessageViewEx(requiredFieldMessage(control), mkError, msgButton(mbOK), trText("Ошибка"));
  control->setFocus();
  return false;
}
