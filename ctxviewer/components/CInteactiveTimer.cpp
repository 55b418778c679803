/*
 * Counts down whole seconds on the timer's own tick. SetPeriod loads remaining_ and starts or
 * stops the ticking; Timer takes one off per tick and reports the rest through onShowRemain_,
 * until at zero onExecute_ runs and the count reloads. With a period of 3 the ticks report 2, then
 * 1, then execute. Pause and Resume keep the count reached.
 */
#include "ctxviewer/components/CInteactiveTimer.h"

#include <QApplication>

#include "ctxviewer/framework/qtext.h"

namespace {
constexpr int kTickMs = 1000;
}  // namespace

TCInteactiveTimer::TCInteactiveTimer(QObject* parent) : QTimer(parent) {
  setInterval(kTickMs);
  connect(this, &QTimer::timeout, this, &TCInteactiveTimer::Timer);
}

void TCInteactiveTimer::SetPeriod(int seconds) {
  remaining_ = period_ = seconds;
  if (seconds != 0) start();
  else stop();
}

void TCInteactiveTimer::Timer() {
  if (onlyIfIdle_ && QApplication::activeModalWidget()) return;
  if (--remaining_ > 0) {
    showRemain(remaining_);
    return;
  }
  remaining_ = period_;
  if (onExecute_) onExecute_(this);
  // Reloaded again because a handler that runs its own event loop lets further ticks lower the
  // count meanwhile.
  remaining_ = period_;
}

QString TCInteactiveTimer::remainText(int seconds) {
  const int h = seconds / 3600, m = seconds % 3600 / 60, s = seconds % 60;
  QString text;
  if (h > 0) text += QString::number(h) + trText(" ч.");
  if (m > 0) text += QString::number(m) + trText(" мин.");
  // The seconds unit starts with a Latin "c": the text is a translation key.
  return text + QString::number(s) + trText(" cек.");
}

void TCInteactiveTimer::showRemain(int seconds) {
  if (onShowRemain_) onShowRemain_(this, remainText(seconds), seconds);
}

void TCInteactiveTimer::Pause() {
  savedEnabled_ = isActive();
  stop();
}

void TCInteactiveTimer::Resume() {
  if (savedEnabled_) start();
}
