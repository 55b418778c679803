/*
 * Shows the progress of work that runs on another thread while the GUI thread keeps handling
 * events. runLongWork makes a form and hands it to runWithProgress, which starts the worker, runs
 * a local loop until the worker posts its end, joins it and passes on its exception. The worker
 * reports through showProgress, which queues apply on the GUI thread. In the other direction
 * Cancel just sets the atomic cancelled_ flag, and the work has to notice it and return.
 */
#include "ctxviewer/framework/ProgressForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QThread>
#include <QVBoxLayout>
#include <exception>
#include <thread>

#include "ctxviewer/framework/qtext.h"
#include "ctxviewer/framework/work_cancel.h"

namespace {
// Set by runWithProgress on the GUI thread and readable from the worker through
// runningProgressForm, hence atomic.
std::atomic<TCProgressForm*> gRunningForm{nullptr};
}

TCProgressForm::TCProgressForm(QWidget* owner) : QDialog(owner) {
  setObjectName("ProgressForm");
  setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
  setMinimumSize(402, 73);
  Panel1 = new QFrame(this);
  Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
  Panel1->setMinimumSize(402, 73);
  img1 = new QLabel(Panel1);
  img1->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(48, 48));
  img1->move(2, 0);
  img1->resize(80, 64);
  img1->setAlignment(Qt::AlignCenter);
  CAnimText = new QLabel(Panel1);
  CAnimText->setObjectName("CAnimText");
  CAnimText->setTextFormat(Qt::PlainText);  // texts name files and tokens
  CAnimText->setAlignment(Qt::AlignCenter);
  CAnimText->setWordWrap(true);
  CAnimText->setGeometry(92, 10, 293, 45);
  CancelButton = new QPushButton(trText("Отменить"), this);
  CancelButton->setObjectName("CancelButton");
  connect(CancelButton, &QPushButton::clicked, this, &TCProgressForm::reject);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setFixedHeight(9);
  ProgressBar1->setTextVisible(false);
  ProgressBar1->hide();
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(0, 0, 0, 0);
  v->setSpacing(2);
  v->addWidget(Panel1, 1);
  v->addWidget(CancelButton, 0, Qt::AlignRight);
  v->addWidget(ProgressBar1);
  v->setSizeConstraint(QLayout::SetMinimumSize);
}

void TCProgressForm::fitText(const QString& text) {
  const QRect r = CAnimText->fontMetrics().boundingRect(QRect(0, 0, CAnimText->width(), 10000),
                                                        Qt::TextWordWrap | Qt::AlignCenter, text);
  const int h = r.height() + 2;
  // The label's top offset of 10 is kept below it as well: a text 60 pixels high gives h = 62 and
  // a panel of 82, while anything up to h = 53 stays at 73.
  Panel1->setMinimumHeight(std::max(73, 2 * CAnimText->y() + h));
  CAnimText->resize(CAnimText->width(), h);
}

void TCProgressForm::setText(const QString& text) {
  fitText(text);
  CAnimText->setText(text);
  update();
}

void TCProgressForm::showText(const char* text) {
  if (isHidden()) show();
  setText(qs(text));
}

void TCProgressForm::reject() {
  // Does not close the form: runWithProgress hides it once the worker has ended, and the flag
  // stays set until resetCancel.
  if (cancellable_) cancelled_ = true;
}

void TCProgressForm::setCancellable(bool on) {
  cancellable_ = on;
  CancelButton->setVisible(on);
}

bool TCProgressForm::showProgress(const char* text, int position, int maximum, int flags) {
  if (cancelled_) return false;
  const QString t = qs(text);
  if (QThread::currentThread() == thread()) {
    apply(t, position, maximum, flags);
  } else {
    // The lambda holds the text as a QString copy because the caller's buffer may be gone when the
    // queued call runs.
    QPointer<TCProgressForm> self(this);
    QMetaObject::invokeMethod(
        this, [self, t, position, maximum, flags] { if (self) self->apply(t, position, maximum, flags); },
        Qt::QueuedConnection);
  }
  return !cancelled_;
}

void TCProgressForm::apply(const QString& text, int position, int maximum, int flags) {
  if (flags == 0) {
    hide();
    return;
  }
  if (isHidden()) show();
  // Saving comes before showing, so one call with both flags keeps the old text and displays the
  // new one.
  if (flags & pfSaveText) saved_.append(CAnimText->text());
  if (flags & pfShowText)
    setText(text);
  else if ((flags & pfRestoreText) && !saved_.isEmpty())
    setText(saved_.takeFirst());   // saved texts come back in the order they were saved
  if (flags & pfHideBar) {
    ProgressBar1->hide();
  } else if (flags & (pfPosition | pfMaximum)) {
    ProgressBar1->show();
    // The maximum goes first because QProgressBar ignores a value outside its range: going from a
    // maximum of 100 to 500 with position 300, the 300 would otherwise be dropped.
    if (flags & pfMaximum) ProgressBar1->setMaximum(maximum);
    if (flags & pfPosition) ProgressBar1->setValue(position);
  }
}

bool runWithProgress(TCProgressForm* form, const std::function<void()>& work) {
  form->resetCancel();
  // Nothing else of the program takes input while the work uses its objects.
  // Modality takes effect when a window is shown: one already up (its first
  // text shown) is shown again.
  if (form->windowModality() != Qt::ApplicationModal) {
    form->hide();
    form->setWindowModality(Qt::ApplicationModal);
  }
  form->show();
  TCProgressForm* outer = gRunningForm.exchange(form);
  QEventLoop loop;
  std::exception_ptr failure;
  std::thread worker([&] {
    {
      const TWorkCancelScope scope(form->cancelFlag());
      // The loop below must end whatever the work did; an exception reaches
      // the caller on this thread, as it would had the work run here.
      try {
        work();
      } catch (...) {
        failure = std::current_exception();
      }
    }
    // Queued and not called directly: a quit made before exec has started would be lost, while a
    // posted one waits until the loop runs.
    QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
  });
  loop.exec();
  worker.join();
  gRunningForm = outer;
  form->hide();
  if (failure) std::rethrow_exception(failure);
  // False says that Cancel was pressed, even if the work still ran to its end.
  return !form->cancelled();
}

TCProgressForm* runningProgressForm() { return gRunningForm.load(); }

bool runLongWork(const QString& text, bool cancellable, const std::function<void()>& work) {
  QCoreApplication* app = QCoreApplication::instance();
  // Without an application the cast yields null and the test stops before app->thread() is
  // reached.
  if (qobject_cast<QApplication*>(app) == nullptr || QThread::currentThread() != app->thread()) {
    work();
    return !workCancelRequested();
  }
  TCProgressForm form(QApplication::activeWindow());
  form.setObjectName("WorkProgress");
  form.setCancellable(cancellable);
  // The form lives on this thread, so the text is applied at once; without the position flags the
  // bar stays hidden.
  form.showProgress(text.toUtf8().constData(), 0, 0, pfShowText);
  return runWithProgress(&form, work);
}
