// A countdown ticking once a second: every Period seconds it raises
// OnExecute, on the other ticks it reports the remaining time as text
// ("1 мин.29 cек."). With OnlyIfIdle it stands still while a modal dialog is
// open.
#pragma once

#include <QString>
#include <QTimer>

#include <functional>

class TCInteactiveTimer : public QTimer {
  Q_OBJECT
  Q_PROPERTY(int Period READ period WRITE SetPeriod)
  Q_PROPERTY(bool OnlyIfIdle MEMBER onlyIfIdle_)

 public:
  using TNotifyEvent = std::function<void(QObject* sender)>;
  using TShowRemainEvent = std::function<void(QObject* sender, const QString& remainStr, int remainCount)>;

  explicit TCInteactiveTimer(QObject* parent = nullptr);

  int period() const { return period_; }
  // Restarts the countdown; 0 stops the timer.
  void SetPeriod(int seconds);
  int remaining() const { return remaining_; }
  // One tick of the countdown.
  void Timer();
  void showRemain(int seconds);
  void Pause();
  void Resume();
  void SetOnExecute(TNotifyEvent handler) { onExecute_ = std::move(handler); }
  void SetOnShowRemain(TShowRemainEvent handler) { onShowRemain_ = std::move(handler); }
  // The remaining time as the countdown reports it.
  static QString remainText(int seconds);

 private:
  int period_ = 0;
  int remaining_ = 0;
  bool onlyIfIdle_ = false;
  bool savedEnabled_ = false;
  TNotifyEvent onExecute_;
  TShowRemainEvent onShowRemain_;
};
