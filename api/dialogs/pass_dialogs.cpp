// The built-in password dialogs: the PIN prompt and the new-password dialog
// with confirmation, length rules and the quality test, in Russian or (for
// interface language 2) Ukrainian. Entered texts are copied into the
// caller's buffer and cleared from the edits. The token layer asks from
// whatever thread runs the token work: the dialogs are always made and run
// on the application's GUI thread, the asking thread waits for the answer.
#include <QApplication>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <cstring>

#include "api/devices/password_dialogs.h"
#include "rtl/password.h"
#include "rtl/translate.h"
#include "rtl/translit.h"

namespace {

// The texts of one language's dialogs.
struct DialogTexts {
  const char* askCaption;
  const char* askPrompt;
  const char* newCaption;
  const char* newPrompt;
  const char* confirmPrompt;
  const char* accept;
  const char* cancel;
};

const DialogTexts kRussian{"Доступ к носителю ключей", "Введите пароль доступа к носителю", "Задание нового пароля",
                           "Введите новый пароль", "Подтвердите новый пароль ", "Принять", "Отменить"};
const DialogTexts kUkrainian{"Доступ до носія ключів", "Введіть пароль доступу до носія", "Завдання нового пароля",
                             "Введіть новий пароль ключів", "Підтвердіть новий пароль", "Прийняти", "Відмінити"};

QLineEdit* passwordEdit(QWidget* parent, const char* name) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(name);
  edit->setEchoMode(QLineEdit::Password);
  edit->setMaxLength(255);
  return edit;
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
  auto* b = new QPushButton(QString::fromUtf8(text), parent);
  b->setObjectName(name);
  return b;
}

// The accept (initially disabled) and cancel buttons in the grid's row; returns the accept button.
QPushButton* addButtons(QDialog* dialog, QGridLayout* grid, int row, const DialogTexts& t) {
  auto* accept = button(dialog, "button1", t.accept);
  auto* cancel = button(dialog, "button2", t.cancel);
  accept->setEnabled(false);
  accept->setDefault(true);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch();
  buttons->addWidget(accept);
  buttons->addWidget(cancel);
  grid->addLayout(buttons, row, 1);
  QObject::connect(accept, &QPushButton::clicked, dialog, &QDialog::accept);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return accept;
}

// Copies the text (cut to size - 1 bytes on a character boundary) and a zero into the buffer.
void copyOut(const QString& text, char* buffer, int size) {
  QByteArray bytes = text.toUtf8();
  int n = std::min<int>(bytes.size(), size - 1);
  while (n > 0 && n < bytes.size() && (static_cast<unsigned char>(bytes[n]) & 0xC0) == 0x80) --n;
  memcpy(buffer, bytes.constData(), static_cast<size_t>(n));
  buffer[n] = 0;
  bytes.fill('\0');
}

class PasswordDialog : public QDialog {
 public:
  PasswordDialog(QWidget* parent, const DialogTexts& t) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(t.askCaption));
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32));
    edit_ = passwordEdit(this, "edit101");
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(t.askPrompt), this), 0, 1);
    grid->addWidget(edit_, 1, 1);
    accept_ = addButtons(this, grid, 2, t);
    connect(edit_, &QLineEdit::textChanged, this, [this](const QString& text) { accept_->setEnabled(!text.isEmpty()); });
  }
  ~PasswordDialog() override { edit_->clear(); }
  QString text() const { return edit_->text(); }

 private:
  QLineEdit* edit_;
  QPushButton* accept_;
};

class NewPasswordDialog : public QDialog {
 public:
  NewPasswordDialog(QWidget* parent, const DialogTexts& t, int minLength, int maxLength)
      : QDialog(parent), minLength_(minLength), maxLength_(maxLength) {
    setWindowTitle(QString::fromUtf8(t.newCaption));
    setModal(true);
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));
    first_ = passwordEdit(this, "edit101");
    second_ = passwordEdit(this, "edit102");
    layout_ = new QLabel(QStringLiteral("us"), this);
    layout_->setObjectName("text104");
    auto* grid = new QGridLayout(this);
    grid->addWidget(icon, 0, 0, 2, 1);
    grid->addWidget(new QLabel(QString::fromUtf8(t.newPrompt), this), 0, 1);
    grid->addWidget(first_, 1, 1);
    grid->addWidget(layout_, 2, 0);
    grid->addWidget(new QLabel(QString::fromUtf8(t.confirmPrompt), this), 2, 1);
    grid->addWidget(second_, 3, 1);
    accept_ = addButtons(this, grid, 4, t);
    connect(first_, &QLineEdit::textChanged, this, [this] { updateAccept(); });
    connect(second_, &QLineEdit::textChanged, this, [this] { updateAccept(); });
    // The keyboard layout indicator follows the layout once a second.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, [this] { showLayout(); });
    timer->start(1000);
    showLayout();
  }
  ~NewPasswordDialog() override { clearFields(); }
  QString text() const { return first_->text(); }
  void clearFields() {
    first_->clear();
    second_->clear();
  }

 private:
  void showLayout() { layout_->setText(QString::fromUtf8(getKBLayoutNameSN3().c_str())); }
  void updateAccept() {
    const int length = first_->text().size();
    const bool lengthOk = length >= minLength_ && (maxLength_ <= 0 || length <= maxLength_) && length > 0;
    accept_->setEnabled(lengthOk && first_->text() == second_->text());
  }

  int minLength_;
  int maxLength_;
  QLineEdit* first_;
  QLineEdit* second_;
  QPushButton* accept_;
  QLabel* layout_;
};

bool askPassword(QWidget* parent, const DialogTexts& t, char* buffer, int size) {
  PasswordDialog dialog(parent, t);
  if (dialog.exec() != QDialog::Accepted) return false;
  copyOut(dialog.text(), buffer, size);
  return true;
}

bool makePassword(QWidget* parent, const DialogTexts& t, char* buffer, int size) {
  int minLength = 0, maxLength = 0;
  getPassMinMax(&minLength, &maxLength);
  NewPasswordDialog dialog(parent, t, minLength, maxLength);
  // Bounded by the user: each round needs an accepted dialog.
  for (;;) {
    if (dialog.exec() != QDialog::Accepted) return false;
    const QByteArray entered = dialog.text().toUtf8();
    const bool good = testPassword(entered.constData(), minLength) != 0;
    if (good) {
      copyOut(dialog.text(), buffer, size);
      return true;
    }
    QMessageBox::critical(parent, QString::fromUtf8(vlmTranslateString("Контроль пароля")),
                          QString::fromUtf8(vlmTranslateString(
                              "Введенный Вами пароль не соответствует текущим требованиям качества!")));
    dialog.clearFields();
  }
}

bool showDialog(int kind, char* buffer, int size, QWidget* owner, int language) {
  const DialogTexts& texts = language == VLM_LANG_UKRAINIAN ? kUkrainian : kRussian;
  return kind == 0 ? askPassword(owner, texts, buffer, size) : makePassword(owner, texts, buffer, size);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) bool vyxShowPassDialog(int kind, char* buffer, int size,
                                                                          void* parent, int language) {
  QApplication* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (buffer == nullptr || size <= 0 || app == nullptr) return false;
  auto* owner = static_cast<QWidget*>(parent);
  if (QThread::currentThread() == app->thread()) return showDialog(kind, buffer, size, owner, language);
  // Asked from a worker: the GUI thread shows the dialog while it keeps
  // serving events (the program's long work runs its event loop meanwhile);
  // this thread waits for the answer, written into its own buffer.
  bool entered = false;
  QMetaObject::invokeMethod(
      app, [&] { entered = showDialog(kind, buffer, size, owner, language); }, Qt::BlockingQueuedConnection);
  return entered;
}
