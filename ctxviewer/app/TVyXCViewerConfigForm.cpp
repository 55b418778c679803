/*
 * Builds the settings dialog in code and moves values between its controls and the program
 * settings. runViewerSettingsDialog drives the sequence: fill the controls, translate them, run
 * the dialog and, on OK, store and save. The inherited readForm and writeForm carry just the HSM
 * address here, while storeToSettings and loadFromSettings handle the other fields and call them.
 * The CA address and the protocol together decide which service controls are usable, so
 * chedt1Change and rdgrp1Click run on user changes and again after loading. Time-service values
 * live in the separate object returned by sntpSettings().
 */
#include "ctxviewer/app/TVyXCViewerConfigForm.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/common/cfg_macros.h"
#include "ctxviewer/model/TCCtxViewerConfig.h"
#include "ctxviewer/components/TCNumberEdit.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/components/TRadioGroup.h"
#include "ctxviewer/config/TCSNTPCfgFrame.h"
#include "ctxviewer/config/system_descriptor.h"
#include "ctxviewer/config/TCUpdateParsDlg.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/model/ca_service_address.h"

TVyXCViewerConfigForm::TVyXCViewerConfigForm(QWidget* owner) : TVyXBaseConfigForm(owner) {
  setObjectName("VyXCViewerConfigForm");
  setWindowTitle(trText("Настройки"));
  QFont f = font();
  f.setFamily("Tahoma");
  setFont(f);
  // The inherited address edit holds the HSM module's address, on the first page.
  pageControl()->removeTab(pageControl()->indexOf(tsServer));
  // removeTab does not delete the page, so it lives on as the parent of hedt1 until that edit is
  // moved to ts1 below.
  tsServer->hide();
  hedt1->regInfo()->SetKey("Software\\Velmar\\CX509\\VyxCAClient");
  hedt1->regInfo()->SetValueName("caAddrHistory");
  hedt1->ClearHistory();
  hedt1->Load();
  // Emptied after the history is loaded, so that the field does not present an old entry as the
  // current setting; writeForm puts the real address in.
  hedt1->setEditText(QString());

  ts1 = new QWidget(pageControl());
  ts1->setObjectName("ts1");
  auto* grid = new QGridLayout(ts1);
  lbl1 = new QLabel(trText("HSM-модуль"), ts1);
  lbl1->setObjectName("lbl1");
  hedt1->setParent(ts1);
  // Qt hides a widget when its parent changes, so it has to be shown again explicitly.
  hedt1->show();
  lbl3 = new QLabel(trText("Автоблокировка через"), ts1);
  lbl3->setObjectName("lbl3");
  ud2 = new QSpinBox(ts1);
  ud2->setObjectName("ud2");
  // Minutes, so the upper bound is 24 hours.
  ud2->setRange(0, 1440);
  ud2->setSingleStep(10);
  lbl2 = new QLabel(trText("мин."), ts1);
  lbl2->setObjectName("lbl2");
  grid->addWidget(lbl1, 0, 0);
  grid->addWidget(hedt1, 0, 1, 1, 3);
  grid->addWidget(lbl3, 1, 0);
  grid->addWidget(ud2, 1, 1);
  grid->addWidget(lbl2, 1, 2);

  grp2 = new QGroupBox(trText("Служба jCMP"), ts1);
  grp2->setObjectName("grp2");
  auto* g2 = new QGridLayout(grp2);
  lbl30 = new QLabel(trText("Адрес CMP-службы"), grp2);
  lbl30->setObjectName("lbl30");
  chedt1 = new THistoryEdit(grp2);
  chedt1->setObjectName("chedt1");
  chedt1->regInfo()->SetKey("Software\\Velmar\\CRAConfigForm");
  chedt1->regInfo()->SetValueName("chedt1");
  chedt1->SetMaxHistCount(20);
  chedt1->SetSaveHistory(true);
  chedt1->Load();
  chedt1->setMaxVisibleItems(3);
  if (chedt1->lineEdit()) chedt1->lineEdit()->setMaxLength(TCCtxViewerConfig::kJCmpAddressCapacity);
  lbl31 = new QLabel(trText("Тайм-аут, сек. "), grp2);
  lbl31->setObjectName("lbl31");
  nedt4 = new TCNumberEdit(grp2);
  nedt4->setObjectName("nedt4");
  nedt4->setIsUnsigned(true);
  // The upper bound is the largest int16_t, the type storeToSettings casts the time-out to, so a
  // value within the bounds survives the cast.
  nedt4->setBounds(0, 32767);
  rdgrp1 = new TRadioGroup(trText("Тип CMP-службы"), grp2);
  rdgrp1->setObjectName("rdgrp1");
  // The position of an item is the number stored as cmpMode and compared with kCmpModeBinary.
  // Reordering the items would change the meaning of settings already saved.
  rdgrp1->setItems({"jCMP", "iCMP"});
  rdgrp1->setItemIndex(0);
  chk1 = new QCheckBox(trText("Отправлять запросы на сертификат на CMP-сервер"), grp2);
  chk1->setObjectName("chk1");
  chk2 = new QCheckBox(trText("Обновлять служебные файлы при старте"), grp2);
  chk2->setObjectName("chk2");
  g2->addWidget(lbl30, 0, 0);
  g2->addWidget(chedt1, 0, 1, 1, 2);
  g2->addWidget(lbl31, 1, 0);
  g2->addWidget(nedt4, 1, 1);
  g2->addWidget(rdgrp1, 2, 0, 1, 3);
  g2->addWidget(chk1, 3, 0, 1, 3);
  g2->addWidget(chk2, 4, 0, 1, 3);
  lblUsed = new QLabel(grp2);
  lblUsed->setObjectName("lblUsed");
  lblUsed->setTextFormat(Qt::PlainText);  // the address as typed
  lblUsed->setTextInteractionFlags(Qt::TextSelectableByMouse);
  g2->addWidget(lblUsed, 5, 0, 1, 3);
  grid->addWidget(grp2, 2, 0, 1, 4);

  btn8 = new QPushButton(trText("Параметры обновления программы"), ts1);
  btn8->setObjectName("btn8");
  grid->addWidget(btn8, 3, 0, 1, 4);
  rg1 = new TRadioGroup(trText("Использовать хеш ДСТУ 7564:2014 для ДСТУ 4145-2002"), ts1);
  rg1->setObjectName("rg1");
  rg1->setItems({trText("Исходя из параметров алгоритма ЭП"), trText("Всегда")});
  rg1->setItemIndex(0);
  grid->addWidget(rg1, 4, 0, 1, 4);
  grid->setRowStretch(5, 1);
  grid->setColumnStretch(3, 1);
  pageControl()->addTab(ts1, trText("Параметры"));

  ts2 = new QWidget(pageControl());
  ts2->setObjectName("ts2");
  auto* t2 = new QVBoxLayout(ts2);
  sntpFrame_ = new TCSNTPCfgFrame(ts2);
  t2->addWidget(sntpFrame_);
  pageControl()->addTab(ts2, trText("Контроль даты и времени"));
  pageControl()->setCurrentWidget(ts1);

  // Connected last, since the handlers touch the label, the check boxes and the group, which must
  // all exist by then.
  connect(btn8, &QPushButton::clicked, this, &TVyXCViewerConfigForm::btn8Click);
  connect(chedt1, &QComboBox::editTextChanged, this, &TVyXCViewerConfigForm::chedt1Change);
  connect(rdgrp1, &TRadioGroup::clicked, this, &TVyXCViewerConfigForm::rdgrp1Click);
  chedt1Change();
  resize(520, 470);
}

// For the viewer's own settings only the HSM address is taken; another settings type goes to the
// base form.
void TVyXCViewerConfigForm::readForm(TVyXCABaseConfig& settings) {
  if (auto* viewer = dynamic_cast<TCCtxViewerConfig*>(&settings)) viewer->hsmAddress = u8(hedt1->currentText().trimmed());
  else TVyXBaseConfigForm::readForm(settings);
}

void TVyXCViewerConfigForm::writeForm(TVyXCABaseConfig& settings) {
  if (auto* viewer = dynamic_cast<TCCtxViewerConfig*>(&settings)) hedt1->setEditText(qs(viewer->hsmAddress));
  else TVyXBaseConfigForm::writeForm(settings);
}

void TVyXCViewerConfigForm::loadFromSettings(TCCtxViewerConfig& settings) {
  ud2->setValue(settings.autolockTime);
  writeForm(settings);
  sntpFrame_->showSettings(sntpSettings());
  chedt1->setEditText(qs(settings.jCmpAddress));
  // A negative time-out is shown as 0; cast directly to quint64, -1 would become
  // 18446744073709551615.
  nedt4->SetValue(static_cast<quint64>(std::max<int>(0, settings.jCmpTimeout)));
  chk1->setChecked(settings.flags().has(kViewerSendRequests));
  chk2->setChecked(settings.flags().has(kViewerUpdateServiceFiles));
  // Only the set flag moves the choice; otherwise it keeps index 0 from the constructor.
  if (settings.flags().has(kViewerAlwaysDstu7564)) rg1->setItemIndex(1);
  rdgrp1->setItemIndex(static_cast<int>(settings.cmpMode));
  // Both handlers are called explicitly, so the state is right even if setting the controls
  // emitted no signal. With an empty address chedt1Change does not reach rdgrp1Click, so the
  // second call is what sets the group title. They run after the boxes are filled: with the binary
  // protocol a saved service-file flag ends up shown as unticked.
  chedt1Change();
  rdgrp1Click();
}

void TVyXCViewerConfigForm::storeToSettings(TCCtxViewerConfig& settings) {
  sntpFrame_->takeSettings(sntpSettings());
  settings.autolockTime = ud2->value();
  readForm(settings);
  TCString address = u8(chedt1->currentText().trimmed());
  // The line edit accepts up to kJCmpAddressCapacity characters, one more than is kept, so a plain
  // ASCII address of full length loses its last character here.
  if (address.length() > TCCtxViewerConfig::kJCmpAddressCapacity - 1)
    address = TCString(address.str().substr(0, TCCtxViewerConfig::kJCmpAddressCapacity - 1));
  settings.jCmpAddress = address;
  settings.jCmpTimeout = static_cast<int16_t>(nedt4->GetValue());
  // A negative index, meaning no choice, becomes 0 instead of wrapping to 4294967295.
  settings.cmpMode = static_cast<uint32_t>(std::max(0, rdgrp1->itemIndex()));
  // A box counts only while enabled. Clearing the address disables both boxes but leaves their
  // ticks, and both flags are then stored as off.
  settings.flags().set(kViewerUpdateServiceFiles, chk2->isEnabled() && chk2->isChecked());
  settings.flags().set(kViewerSendRequests, chk1->isEnabled() && chk1->isChecked());
  settings.flags().set(kViewerAlwaysDstu7564, rg1->itemIndex() > 0);
}

bool TVyXCViewerConfigForm::validateInput() { return sntpFrame_->validateSettings(ts2); }

void TVyXCViewerConfigForm::btn8Click() { editUpdateSettings(true); }

// An address of blanks counts as empty. The protocol group is not in the list, so it stays usable
// without an address.
void TVyXCViewerConfigForm::chedt1Change() {
  const bool on = !chedt1->currentText().trimmed().isEmpty();
  for (QWidget* w : std::initializer_list<QWidget*>{lbl30, lbl31, nedt4, chk2, chk1}) w->setEnabled(on);
  // The CA-service address field itself stays editable.
  lbl30->setEnabled(on);
  // The loop has just enabled chk2 by the address alone; rdgrp1Click disables it again for the
  // binary protocol and refreshes the shown address as well.
  if (on) rdgrp1Click();
  else showUsedAddress();
}

void TVyXCViewerConfigForm::showUsedAddress() {
  const TCString typed = u8(chedt1->currentText().trimmed());
  const TCString used = caServiceAddressFor(static_cast<uint32_t>(rdgrp1->itemIndex()), typed, caServicePath());
  // With no resulting address the label is cleared, so the caption never stands alone.
  lblUsed->setText(used.isEmpty() ? QString() : trText("Адрес обращения к службе:") + " " + qs(used));
}

void TVyXCViewerConfigForm::rdgrp1Click() {
  showUsedAddress();
  // The group names the protocol chosen in it.
  const bool binary = rdgrp1->itemIndex() == static_cast<int>(kCmpModeBinary);
  grp2->setTitle(trText(binary ? "Служба CMP" : "Служба jCMP"));
  if (binary) {
    chk2->setEnabled(false);
    // The tick is dropped, not remembered: switching to binary and back leaves the box enabled but
    // unticked.
    chk2->setChecked(false);
  } else {
    chk2->setEnabled(!chedt1->currentText().trimmed().isEmpty());
  }
}

bool runViewerSettingsDialog(QWidget* owner) {
  TCCtxViewerConfig& settings = programViewerConfig();
  TVyXCViewerConfigForm form(owner);
  form.loadFromSettings(settings);
  translateComponentProperties(&form);
  // Cancel returns before storeToSettings, so the values typed here are discarded.
  if (form.exec() != QDialog::Accepted) return false;
  form.storeToSettings(settings);
  // If saving fails the result is false too, although the settings in memory already hold the new
  // values.
  return settings.saveConfig();
}
