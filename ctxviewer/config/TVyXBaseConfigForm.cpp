/*
 * Builds the "Сервер" page and moves its one address between the edit field and the settings
 * object. The constructor creates the widgets under tsServer and adds that page to the inherited
 * page control; readForm and writeForm then copy the text in opposite directions. Both act only on
 * a TVyxCaConfig and leave other settings classes untouched.
 */
#include "ctxviewer/config/TVyXBaseConfigForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QTabWidget>

#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/config/ca_config.h"
#include "ctxviewer/framework/qtext.h"

TVyXBaseConfigForm::TVyXBaseConfigForm(QWidget* owner) : TConfigFormTemplate(owner) {
  setObjectName("VyXBaseConfigForm");
  tsServer = new QWidget(pageControl());
  tsServer->setObjectName("tsServer");
  auto* grid = new QGridLayout(tsServer);
  lblAddress = new QLabel(trText("Адрес сервера ЦСК:"), tsServer);
  lblAddress->setObjectName("lblAddress");
  hedt1 = new THistoryEdit(tsServer);
  hedt1->setObjectName("hedt1");
  hedt1->regInfo()->SetKey("Software\\Velmar\\VyxCAClient");
  hedt1->regInfo()->SetValueName("serv_addrHistory");
  hedt1->SetMaxHistCount(20);
  hedt1->SetSaveHistory(true);
  hedt1->Load();
  // Set after Load, so this default is what the field shows until writeForm replaces it.
  hedt1->setEditText("127.0.0.1:831");
  grid->addWidget(lblAddress, 0, 0);
  grid->addWidget(hedt1, 0, 1);
  // The empty row 1 takes the spare height and keeps the address row at the top.
  grid->setRowStretch(1, 1);
  pageControl()->addTab(tsServer, trText("Сервер"));
}

bool TVyXBaseConfigForm::validateInput() { return checkRequiredField(this, hedt1, tsServer); }

void TVyXBaseConfigForm::readForm(TVyXCABaseConfig& settings) {
  if (auto* ca = dynamic_cast<TVyxCaConfig*>(&settings)) ca->ldapAddress = u8(hedt1->currentText().trimmed());
}

void TVyXBaseConfigForm::writeForm(TVyXCABaseConfig& settings) {
  if (auto* ca = dynamic_cast<TVyxCaConfig*>(&settings)) hedt1->setEditText(qs(ca->ldapAddress));
}
