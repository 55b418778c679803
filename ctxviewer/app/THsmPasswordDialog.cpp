/*
 * Supplies the lower part that the HSM password dialogs have in common: a keyboard layout panel,
 * the OK and Cancel buttons and a polling timer. The constructor only makes the dialog modal. A
 * subclass lays out its own fields and then calls addButtonRow, and its password getters go
 * through trimmedSecret.
 */
#include "ctxviewer/app/THsmPasswordDialog.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "ctxviewer/framework/qtext.h"
#include "rtl/translit.h"

void showKeyboardLayout(QLabel* indicator) {
  const TCString layout = getKBLayoutNameSN3();
  indicator->setText(qs(layout).toUpper());
  QPalette palette = indicator->palette();
  palette.setColor(QPalette::WindowText, layout == "eng" ? QColor(Qt::black) : QColor(0x80, 0, 0));
  indicator->setPalette(palette);
}

THsmPasswordDialog::THsmPasswordDialog(QWidget* owner) : QDialog(owner) { setModal(true); }

// The button, panel and timer pointers stay null until this runs, so a subclass must call it
// before it connects to OKBtn.
void THsmPasswordDialog::addButtonRow(QBoxLayout* layout) {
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
  connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

  tmr1 = new QTimer(this);
  tmr1->setObjectName("tmr1");
  // The layout is polled five times a second; until the first tick the panel shows the fixed text
  // set above.
  tmr1->setInterval(200);
  connect(tmr1, &QTimer::timeout, this, &THsmPasswordDialog::tmr1Timer);
  tmr1->start();
}

void THsmPasswordDialog::tmr1Timer() { showKeyboardLayout(pnl3); }

TCSecret THsmPasswordDialog::trimmedSecret(const QLineEdit* edit) {
  QByteArray bytes = edit->text().trimmed().toUtf8();
  TCSecret secret(bytes.constData(), static_cast<size_t>(bytes.size()));
  // Overwrites the UTF-8 copy once the secret has been built from it.
  bytes.fill('\0');
  return secret;
}
