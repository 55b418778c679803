/*
 * Lets the user edit the time-service settings held in a record that the frame itself does not
 * keep. showSettings copies the record into the controls and takeSettings copies them back without
 * checking, so validateSettings has to be called before it. One check box turns time control off
 * and disables all the other controls; the same rule is applied after a record is shown.
 */
#include "ctxviewer/config/TCSNTPCfgFrame.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>

#include <cstdio>

#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/config/ConfigFormTemplate.h"
#include "ctxviewer/config/ca_base_config.h"
#include "ctxviewer/framework/MessageView.h"
#include "ctxviewer/framework/qtext.h"

namespace {
// The page's tab widget, when the page sits in one.
QTabWidget* tabsOf(QWidget* page) {
  // QTabWidget keeps its pages in an inner stacked widget, so the direct parent is not the tab
  // widget and the search climbs the ancestors. A null page gives null.
  for (QWidget* w = page ? page->parentWidget() : nullptr; w; w = w->parentWidget())
    if (auto* tabs = qobject_cast<QTabWidget*>(w)) return tabs;
  return nullptr;
}
}  // namespace

TCSNTPCfgFrame::TCSNTPCfgFrame(QWidget* owner) : QWidget(owner) {
  setObjectName("SNTPCfgFrame");
  auto* grid = new QGridLayout(this);
  chk1 = new QCheckBox(trText("Отключить контроль времени"), this);
  chk1->setObjectName("chk1");
  lbl1 = new QLabel(trText("Адрес NTP-сервера"), this);
  hstrydt1 = new THistoryEdit(this);
  hstrydt1->setObjectName("hstrydt1");
  hstrydt1->regInfo()->SetKey("Software\\Velmar\\SNTPConfig");
  hstrydt1->regInfo()->SetValueName("hstrydt1");
  hstrydt1->SetMaxHistCount(20);
  hstrydt1->SetSaveHistory(true);
  hstrydt1->Load();
  lbl2 = new QLabel(trText("Порт NTP-сервера"), this);
  nedt1 = new TCNumberEdit(this);
  nedt1->setObjectName("nedt1");
  nedt1->setIsUnsigned(true);
  // The bounds match the uint16_t that takeSettings casts to; 65536 would wrap to 0 there.
  nedt1->setBounds(0, 65535);
  nedt1->SetValue(123);
  lbl3 = new QLabel(trText("Допустимое расхождение"), this);
  nedt2 = new TCNumberEdit(this);
  nedt2->setObjectName("nedt2");
  nedt2->setIsUnsigned(true);
  nedt2->setBounds(0, 65535);
  nedt2->SetValue(60);
  lbl4 = new QLabel(trText("сек."), this);
  grid->addWidget(chk1, 0, 0, 1, 3);
  grid->addWidget(lbl1, 1, 0);
  grid->addWidget(hstrydt1, 1, 1, 1, 2);
  grid->addWidget(lbl2, 2, 0);
  grid->addWidget(nedt1, 2, 1);
  grid->addWidget(lbl3, 3, 0);
  grid->addWidget(nedt2, 3, 1);
  grid->addWidget(lbl4, 3, 2);
  grid->setRowStretch(4, 1);
  connect(chk1, &QCheckBox::clicked, this, &TCSNTPCfgFrame::chk1Click);
}

void TCSNTPCfgFrame::chk1Click() {
  const bool on = !chk1->isChecked();
  // chk1 is left out of the list, so the user can turn time control on again.
  for (QWidget* w : std::initializer_list<QWidget*>{lbl1, hstrydt1, lbl2, nedt1, lbl3, nedt2, lbl4}) w->setEnabled(on);
}

void TCSNTPCfgFrame::showSettings(const TVyXSntpSettings& record) {
  chk1->setChecked(record.off != 0);
  hstrydt1->setEditText(QString::fromUtf8(record.server));
  nedt1->SetValue(record.port);
  nedt2->SetValue(record.delta);
  // setChecked does not emit clicked, so the enabled state has to be updated by a direct call.
  chk1Click();
}

void TCSNTPCfgFrame::takeSettings(TVyXSntpSettings& record) const {
  record.off = chk1->isChecked() ? 1 : 0;
  const QByteArray server = hstrydt1->currentText().trimmed().toUtf8();
  // The text is passed as an argument, so a '%' in it is copied as it is. A longer address is cut
  // to the array's size less one, which leaves room for the terminator.
  std::snprintf(record.server, sizeof record.server, "%s", server.constData());
  record.port = static_cast<uint16_t>(nedt1->GetValue());
  record.delta = static_cast<uint16_t>(nedt2->GetValue());
}

bool TCSNTPCfgFrame::validateSettings(QWidget* page) {
  // With time control off an empty address is accepted, since the field is disabled then.
  if (chk1->isChecked() || !hstrydt1->currentText().trimmed().isEmpty()) return true;
  if (QTabWidget* tabs = tabsOf(page)) tabs->setCurrentWidget(page);
  showMessageViewEx(requiredFieldMessage(hstrydt1), mkError, msgButton(mbOK), trText("Ошибка"));
  hstrydt1->setFocus();
  return false;
}
