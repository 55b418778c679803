/*
 * Asks for a container's name and password, loads the container and shows the progress text of
 * device calls. loadContainer calls runPrompt, which configures the prompt and its frame, runs it
 * and copies out the name and password once it is accepted; the load itself then goes through
 * runLongWork. The prompt's constructor registers showDeviceProgress and hideDeviceProgress, which
 * share one window and pass calls from other threads to the GUI thread. Passwords travel in
 * TCSecret objects, and the temporary UTF-8 arrays are wiped after use.
 */
#include "ctxviewer/app/TNctxLoadPaswordPrompt.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QStyle>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "api/csp/x509_csp.h"
#include "api/devices/dev_storage.h"
#include "api/flatapi/VyX509API.h"
#include "core/common/result_codes.h"
#include "ctxviewer/app/TCtxPtromptFrame.h"
#include "ctxviewer/app/startup_switches.h"
#include "ctxviewer/components/THistoryEdit.h"
#include "ctxviewer/framework/FormsTranslation.h"
#include "ctxviewer/framework/ProgressForm.h"
#include "ctxviewer/framework/qtext.h"
#include "rtl/log.h"
#include "rtl/messages.h"
#include "rtl/password.h"
#include "rtl/translit.h"

namespace {

// Becomes null by itself when the window is deleted, which tells showDeviceProgress to create a
// new one.
QPointer<TCProgressForm> gDeviceProgress;

// The policy is in force before the program's first window.
const bool gPolicyInstalled = (installPasswordPolicy(), true);

// Loads through a CSP of its own while `csp` holds a container, handing the
// loaded one over only on success: a failed load leaves the open container as
// it was.
uint32_t loadKeepingTheOpen(TVyX509Csp& csp, const char* name, const char* password) {
  // An empty object has no container to lose, so it is loaded directly.
  if (csp.empty()) return csp.load(name, password);
  TVyX509Csp fresh;
  // The separate object must load under the same flags as the caller's.
  fresh.flags() = csp.flags();
  const uint32_t rc = fresh.load(name, password);
  // Only here does csp change. On an error code fresh goes away with whatever it holds.
  if (!vyIsError(rc)) csp.setContainer(fresh.takeAwayCtx());
  return rc;
}

// The whole UTF-8 characters of the password that fit a buffer of `size`
// bytes with its terminating zero.
void copyWholeCharacters(const TCSecret& password, char* buffer, int size) {
  // size must be at least 1, which the callers check: with 0 the cast of -1 would give a huge
  // limit. The loop below steps back from a cut inside a character. Four two-byte letters and a
  // size of 6 give a cut of 5, where a continuation byte stands, so it drops to 4 and two whole
  // letters remain.
  size_t cut = std::min(password.size(), static_cast<size_t>(size - 1));
  while (cut > 0 && cut < password.size() && (password.bytes()[cut] & 0xC0) == 0x80) --cut;
  const TCSecret fitting(password.c_str(), cut);
  checkPasswLen8(fitting.c_str(), buffer, size);
}

// Wipes the bytes of a UTF-8 copy before it is released.
void wipeBytes(QByteArray& bytes) {
  // data() detaches an array that shares its bytes, so the caller must hold the only reference;
  // otherwise just a new copy would be wiped.
  if (!bytes.isEmpty()) rtlWipe(bytes.data(), static_cast<size_t>(bytes.size()));
}

}  // namespace

void installPasswordPolicy() {
  setPassMinMax(kMinPasswordLength, kMaxPasswordLength, nullptr);
  setTestPassword(nullptr);
}

// Without an owner the prompt attaches to the active window, else to the active modal widget. What
// depends on the mode is left to runPrompt, which must set it before exec.
TNctxLoadPaswordPrompt::TNctxLoadPaswordPrompt(const QString& title, QWidget* owner)
    : QDialog(owner ? owner : (QApplication::activeWindow() ? QApplication::activeWindow()
                                                              : QApplication::activeModalWidget())) {
  (void)gPolicyInstalled;
  setObjectName("NctxLoadPaswordPrompt");
  setModal(true);
  setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowTitleHint |
                 Qt::WindowCloseButtonHint);
  QFont f = font();
  f.setFamily("Tahoma");
  setFont(f);
  // These are free functions and stay registered after the prompt is gone, so they also serve the
  // load, which starts once runPrompt has returned.
  VyX_SetDevPogress(&showDeviceProgress, &hideDeviceProgress, nullptr);
  setWindowTitle(title);

  auto* grid = new QGridLayout(this);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setFixedSize(64, 64);
  Image1->setPixmap(style()->standardIcon(QStyle::SP_DialogOpenButton).pixmap(48, 48));
  Image1->setAlignment(Qt::AlignCenter);
  pnl1 = new QWidget(this);
  pnl1->setObjectName("pnl1");
  auto* frameLayout = new QVBoxLayout(pnl1);
  frameLayout->setContentsMargins(0, 0, 0, 0);
  frame_ = new TCtxPtromptFrame(pnl1);
  frameLayout->addWidget(frame_);

  Label1 = new QLabel(trText("Пароль "), this);
  Label1->setObjectName("Label1");
  PasswordEdit = new QLineEdit(this);
  PasswordEdit->setObjectName("PasswordEdit");
  PasswordEdit->setEchoMode(QLineEdit::Password);
  QFont bold = PasswordEdit->font();
  bold.setBold(true);
  PasswordEdit->setFont(bold);
  // An existing container's password is taken whole, however long: the
  // policy's maximum bounds new passwords only.
  PasswordEdit->setMaxLength(kPasswordEditCapacity);
  // This text lasts only until the call of Timer1Timer below puts in the current layout.
  pnl2 = new QLabel(QString::fromUtf8("УКР"), this);
  pnl2->setObjectName("pnl2");
  pnl2->setFrameShape(QFrame::Panel);
  pnl2->setFrameShadow(QFrame::Sunken);
  pnl2->setAlignment(Qt::AlignCenter);
  pnl2->setMinimumWidth(40);
  Label1->setBuddy(PasswordEdit);

  Button1 = new QPushButton(trText("&Выполнить"), this);
  Button1->setObjectName("Button1");
  Button1->setDefault(true);
  Button1->setEnabled(false);
  Button2 = new QPushButton(trText("&Отменить"), this);
  Button2->setObjectName("Button2");

  grid->addWidget(Image1, 0, 0, 2, 1, Qt::AlignTop);
  grid->addWidget(pnl1, 0, 1, 1, 3);
  grid->addWidget(Label1, 1, 1);
  grid->addWidget(PasswordEdit, 1, 2);
  grid->addWidget(pnl2, 1, 3);
  auto* buttons = new QHBoxLayout();
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  grid->addLayout(buttons, 2, 0, 1, 4);
  grid->setColumnStretch(2, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  // The keyboard layout is polled, five times a second, so the indicator follows a switch made
  // while the prompt is open.
  Timer1->setInterval(200);
  connect(Timer1, &QTimer::timeout, this, &TNctxLoadPaswordPrompt::Timer1Timer);
  connect(PasswordEdit, &QLineEdit::textChanged, this, &TNctxLoadPaswordPrompt::PasswordEditChange);
  // Edits of the name and of the password share one slot, because it looks at both together.
  connect(frame_->historyEdit(), &QComboBox::editTextChanged, this, &TNctxLoadPaswordPrompt::PasswordEditChange);
  connect(frame_->plainEdit(), &QLineEdit::textChanged, this, &TNctxLoadPaswordPrompt::PasswordEditChange);
  connect(Button1, &QPushButton::clicked, this, &TNctxLoadPaswordPrompt::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
  // The prompt sees Ctrl+Alt+2 before the edit that has the focus.
  for (QWidget* w : std::initializer_list<QWidget*>{PasswordEdit, frame_->historyEdit(),
                                                     frame_->historyEdit()->lineEdit(), frame_->plainEdit()})
    if (w != nullptr) w->installEventFilter(this);
  // The first call is made by hand so the indicator is right before the first tick.
  Timer1Timer();
  Timer1->start();

  // Called for the minimum length, which PasswordEditChange below compares with. The default
  // password it returns is not needed here and is wiped at once.
  TCSecret policyDefault = getPassMinMax(&minPasswordLength_, nullptr);
  policyDefault.wipe();
  translateComponentProperties(this);
  PasswordEditChange();
  resize(463, 159);
}

TNctxLoadPaswordPrompt::~TNctxLoadPaswordPrompt() {
  // The child widgets are deleted only after this body has run, so the edit, and the slot its text
  // changes call, still work here.
  Timer1->stop();
  // Overwrite the edit's text before it is released.
  PasswordEdit->setText(QString(PasswordEdit->text().size(), QChar('\0')));
  PasswordEdit->clear();
}

TCSecret TNctxLoadPaswordPrompt::passwordUtf8() const {
  QByteArray bytes = PasswordEdit->text().toUtf8();
  // Must be built before the wipe, which clears the bytes it is made from. The explicit size saves
  // a search for the terminating zero.
  TCSecret out(bytes.constData(), static_cast<size_t>(bytes.size()));
  wipeBytes(bytes);
  return out;
}

void TNctxLoadPaswordPrompt::showPasswordEdit(bool show) {
  // isVisibleTo tells whether the edit would show along with the prompt, so this works before
  // exec. The window shrinks only when the edit was still shown, so a second call with false does
  // not shrink it again.
  if (!show && PasswordEdit->isVisibleTo(this)) {
    // A minimum height left in force could stop the resize below.
    setMinimumHeight(0);
    resize(width(), height() - PasswordEdit->height() - 10);
    Button1->setEnabled(true);
  }
  PasswordEdit->setVisible(show);
  Label1->setVisible(show);
  pnl2->setVisible(show);
  Label1->setEnabled(show);
}

void TNctxLoadPaswordPrompt::PasswordEditChange() {
  frame_->historyEdit()->setToolTip(frame_->historyEdit()->currentText());
  frame_->plainEdit()->setToolTip(frame_->plainEdit()->text());
  // Without a password edit there is no length to test, and the name is checked by confirmName on
  // the click.
  if (!PasswordEdit->isVisibleTo(this)) {
    Button1->setEnabled(true);
    return;
  }
  // The length is counted in UTF-16 units without spaces at the ends: "  ab " counts as 2. The
  // password itself is later taken with its spaces.
  Button1->setEnabled(PasswordEdit->text().trimmed().size() >= minPasswordLength_ &&
                      !frame_->getPathText().isEmpty());
}

void TNctxLoadPaswordPrompt::Timer1Timer() {
  const TCString layout = getKBLayoutNameSN3();
  pnl2->setText(qs(layout).toUpper());
  QPalette palette = pnl2->palette();
  // The comparison uses the name as delivered, and only the display is in upper case. A layout
  // other than "eng" is shown in dark red, as the hidden characters cannot reveal it.
  palette.setColor(QPalette::WindowText, layout == "eng" ? QColor(Qt::black) : QColor(0x80, 0, 0));
  pnl2->setPalette(palette);
  Button1->setEnabled(!frame_->getPathText().isEmpty());
}

// Accepts both events that Qt sends for one key press, the shortcut override and the press itself.
// Further modifiers, such as the keypad's, do not prevent a match.
bool TNctxLoadPaswordPrompt::isToggleKey(QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  auto* key = static_cast<QKeyEvent*>(event);
  const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::AltModifier;
  return (key->modifiers() & both) == both && key->key() == Qt::Key_2;
}

bool TNctxLoadPaswordPrompt::eventFilter(QObject* watched, QEvent* event) {
  if (isToggleKey(event)) {
    // Only the press toggles. The override before it is swallowed as well, but toggling on both
    // would switch the path there and back.
    if (event->type() == QEvent::KeyPress) togglePathHistory();
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TNctxLoadPaswordPrompt::showEvent(QShowEvent* event) {
  // The base class goes first; the screen and frame sizes are read after it.
  QDialog::showEvent(event);
  // The panel fits the screen it shows on, whatever width was kept for it.
  if (const QScreen* shown = screen()) {
    const QRect room = shown->availableGeometry();
    if (frameGeometry().width() > room.width() || frameGeometry().height() > room.height()) {
      // The window frame's own extent is taken off, since resize() sets the inner size. With a
      // room of 800 and a frame adding 8, the width is limited to 792.
      const QSize frame = frameGeometry().size() - size();
      resize(std::min(width(), room.width() - frame.width()), std::min(height(), room.height() - frame.height()));
      // Centres the window; the lower bound of 0 keeps its top left corner on the screen if it is
      // still larger than the room.
      move(room.left() + std::max(0, (room.width() - frameGeometry().width()) / 2),
           room.top() + std::max(0, (room.height() - frameGeometry().height()) / 2));
    }
  }
  // runPrompt asks for this when the command line has named the container.
  if (focusPasswordOnShow_ && PasswordEdit->isVisible()) PasswordEdit->setFocus(Qt::OtherFocusReason);
}

// Catches the key when the focus is on a widget without the event filter, such as a button.
void TNctxLoadPaswordPrompt::keyPressEvent(QKeyEvent* e) {
  if (isToggleKey(e)) {
    togglePathHistory();
    return;
  }
  QDialog::keyPressEvent(e);
}

void TNctxLoadPaswordPrompt::togglePathHistory() {
  // Toggles between the two most recent paths of the history.
  THistoryEdit* history = frame_->historyEdit();
  history->Load();
  const QStringList& entries = history->historyList();
  // With fewer than two entries there is nothing to switch between.
  if (entries.size() < 2) return;
  const QString current = frame_->getPathText().trimmed();
  // With a history of A, B, C, the path A becomes B and B becomes A; C or a path typed by hand is
  // left alone.
  if (current == entries[0]) frame_->setPathText(entries[1]);
  else if (current == entries[1]) frame_->setPathText(entries[0]);
  else return;
  frame_->Edit1Exit();
}

void TNctxLoadPaswordPrompt::Button1Click() {
  // For a hidden edit the array is empty, and constData() then still points to an empty string,
  // not to null.
  QByteArray pin = PasswordEdit->isVisibleTo(this) ? PasswordEdit->text().toUtf8() : QByteArray();
  const int result = frame_->confirmName(QDialog::Accepted, pin.constData());
  wipeBytes(pin);
  // A zero from confirmName keeps the prompt open; in both cases the password bytes are wiped
  // first.
  if (result != 0) accept();
}

// On a cancelled prompt it returns false and leaves nameOut and the password as they were. A null
// password asks for the name only.
bool runPrompt(const QString& title, TCString& nameOut, TCSecret* password, uint32_t mode, const char* historyText,
               void* deviceData) {
  TNctxLoadPaswordPrompt prompt(title);
  prompt.setHistoryText(historyText ? historyText : "");
  uint32_t ownMode = mode;
  if (password == nullptr) {
    ownMode |= kPromptNoPassword;
  } else if ((ownMode & kPromptSave) != 0) {
    // In save mode the caller's password is offered in the edit.
    prompt.passwordEdit()->setText(QString::fromUtf8(password->c_str()));
  }
  prompt.setMode(ownMode);
  prompt.showPasswordEdit((ownMode & kPromptNoPassword) == 0);
  TCtxPtromptFrame* frame = prompt.frame();
  frame->setDeviceData(deviceData);
  frame->setMode(ownMode);
  frame->fillKinds();
  frame->setHistoryName(prompt.historyText());
  const bool namedOnCommandLine = !commandLineContainerName.empty();
  if (namedOnCommandLine) {
    frame->setContainerName(commandLineContainerName);
    // The name from the command line serves one prompt only; the next one starts without it.
    commandLineContainerName.clear();
  }
  // The frame was filled after the edit was shown or hidden, so the tooltips and the button are
  // worked out again.
  prompt.PasswordEditChange();
  // With the container already named, the password is what is left to type.
  if (namedOnCommandLine && prompt.passwordEdit()->isVisibleTo(&prompt)) prompt.focusPasswordOnShow();
  if (prompt.exec() != QDialog::Accepted) return false;
  // Both results are read while the prompt exists; its destructor blanks the edit.
  nameOut = frame->containerName();
  if (password != nullptr) *password = prompt.passwordUtf8();
  return true;
}

bool runPrompt(const QString& title, TCString& nameOut, char* passwordBuffer, int bufferSize, uint32_t mode,
               const char* historyText, void* deviceData) {
  // A null buffer or a size below 1 means that no password is asked for, and the buffer is then
  // never touched.
  const bool asked = passwordBuffer != nullptr && bufferSize > 0;
  TCSecret password;
  if (asked && (mode & kPromptSave) != 0) password.assign(passwordBuffer);
  if (!runPrompt(title, nameOut, asked ? &password : nullptr, mode, historyText, deviceData)) return false;
  // A buffer too small for the whole password gets whole characters only.
  if (asked) copyWholeCharacters(password, passwordBuffer, bufferSize);
  return true;
}

// The name argument appears only in the prompt's title; what is loaded is the name chosen there. A
// cancelled prompt returns kCancelled with no message and leaves passwordOut alone.
uint32_t loadContainer(const char* name, TVyX509Csp* csp, uint32_t mode, TCSecret* passwordOut,
                       const char* historyText) {
  initP11Lib();
  const QString title = trText("Загрузка контейнера %1").arg(qs(name ? name : ""));
  TCSecret password;
  TCString chosen;
  if (!runPrompt(title, chosen, &password, mode, historyText, nullptr)) return vyrc::kCancelled;
  // The key derivation of a container and the token calls cannot stop half-way: no Cancel.
  uint32_t rc = vyrc::kParameterMissing;  // no context to load into
  // The work refers to rc, chosen and password of this call, and rc is read right after it, so
  // runLongWork must not return before the work is finished.
  if (csp != nullptr)
    runLongWork(trText("Загрузка контейнера %1").arg(qs(chosen.c_str())), false,
                [&rc, csp, &chosen, &password] { rc = loadKeepingTheOpen(*csp, chosen.c_str(), password.c_str()); });
  // The password is passed on even when the load failed, and is moved only now because the load
  // needed it.
  if (passwordOut != nullptr) *passwordOut = std::move(password);
  if (vyIsError(rc)) {
    // The context line already names the code's text: shown and logged once.
    TCString text;
    text.printf(vlmTranslateString("Загрузка контейнера %s. %s!"), chosen.c_str(), vyMessageByCode(rc));
    VY_HLogFmtText(rc, "%s", text.c_str());
    // The user who cancelled a question of the load is not told of it again.
    if (rc != vyrc::kCancelled)
      rtlShowMessageEx(nullptr, rc, RTL_MB_OK | RTL_MB_ICONERROR, VRTL_GetFacilityCaption(rc).c_str(), text.c_str());
  }
  return rc;
}

uint32_t loadContainer(const char* name, TVyX509Csp* csp, uint32_t mode, char* passwordBuffer,
                       const char* historyText, int bufferSize) {
  // Emptied first, so the caller's old content does not remain after a cancelled prompt.
  if (passwordBuffer != nullptr && bufferSize > 0) passwordBuffer[0] = '\0';
  TCSecret password;
  const uint32_t rc = loadContainer(name, csp, mode, &password, historyText);
  if (passwordBuffer != nullptr && bufferSize > 0) copyWholeCharacters(password, passwordBuffer, bufferSize);
  return rc;
}

// Answers with the policy's default password, shortened to fit: a capacity of 8 takes at most 7
// bytes and the zero. It returns true on every path, so the result does not tell whether the
// buffer was filled.
bool defaultPasswordCallback(void*, char* buffer, int capacity) {
  if (buffer == nullptr || capacity <= 0) return true;
  TCSecret password = getPassMinMax(nullptr, nullptr);
  const size_t n = std::min<size_t>(std::strlen(password.c_str()), static_cast<size_t>(capacity - 1));
  std::memcpy(buffer, password.c_str(), n);
  buffer[n] = '\0';
  return true;
}

void showDeviceProgress(const char* text, void* user) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() != app->thread()) {
    // Called from long work: its own window shows the text; without one the
    // GUI thread shows it.
    if (TCProgressForm* running = runningProgressForm()) {
      running->showProgress((std::string("\n") + (text ? text : "")).c_str(), 0, 0, pfShowText);
    } else {
      // The queued call runs after this function has returned, when the caller's text may be gone,
      // so it carries its own copy.
      const std::string copy(text ? text : "");
      QMetaObject::invokeMethod(app, [copy, user] { showDeviceProgress(copy.c_str(), user); }, Qt::QueuedConnection);
    }
    return;
  }
  if (gDeviceProgress.isNull()) {
    gDeviceProgress = new TCProgressForm(nullptr);
    gDeviceProgress->setObjectName("DeviceProgress");
  }
  gDeviceProgress->showText((std::string("\n") + (text ? text : "")).c_str());
  gDeviceProgress->show();
  // Paints the window now, as the caller may keep the GUI thread busy next. Other waiting events
  // are handled here too, so code run from this call must expect them.
  QApplication::processEvents();
}

// A hide queued from another thread runs after a show queued earlier from that thread, as the
// queue keeps their order.
void hideDeviceProgress(void* user) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return;
  if (QThread::currentThread() != app->thread()) {
    // The window of the long work goes with the work.
    if (runningProgressForm() == nullptr)
      QMetaObject::invokeMethod(app, [user] { hideDeviceProgress(user); }, Qt::QueuedConnection);
    return;
  }
  // Deletes the window instead of hiding it; this also clears gDeviceProgress, and the next text
  // gets a new window.
  if (!gDeviceProgress.isNull()) delete gDeviceProgress.data();
}

// Null before the first text and again after hideDeviceProgress has removed the window.
QWidget* deviceProgressWindow() { return gDeviceProgress.data(); }
