// A group box with one check box per line of Items, read and written as one
// 32-bit mask. A line "caption|flag" gives its box the flag as its own mask
// (its tag); a box without one stands for bit <line>. BitsOffset moves the
// whole mask left.
#pragma once

#include <cstdint>

#include <QGroupBox>
#include <QStringList>

class QCheckBox;

class TCheckBoxes : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ items WRITE SetStrings)
  Q_PROPERTY(QStringList Hints READ hints WRITE SetHints)
  Q_PROPERTY(bool AjustHeight MEMBER ajustHeight_)
  Q_PROPERTY(uint BitsOffset MEMBER bitsOffset_)
  Q_PROPERTY(uint Checked READ GetChecked WRITE SetChecked)

 public:
  static constexpr int kMaxBoxes = 32;
  explicit TCheckBoxes(QWidget* parent = nullptr);

  QStringList items() const { return items_; }
  void SetStrings(const QStringList& lines);
  QStringList hints() const { return hints_; }
  void SetHints(const QStringList& lines) { hints_ = lines; }
  uint32_t GetChecked() const;
  void SetChecked(uint32_t mask);

  QCheckBox* GetButtons(int index) const { return index >= 0 && index < boxes_.size() ? boxes_[index] : nullptr; }
  int GetButtonCount() const { return static_cast<int>(boxes_.size()); }
  void SetIsEnabled(int index, bool on);
  bool GetIsEnabled(int index) const;
  void SetIsChecked(int index, bool on);
  bool GetIsChecked(int index) const;
  void ShowButtons(bool on);
  void SetEnabledFlag(uint32_t mask);
  uint32_t GetEnabledFlag() const;
  int indexOf(const QCheckBox* box) const;
  uint32_t flagOf(const QCheckBox* box) const;
  // The tag of a box: its own mask, 0 for a plain bit.
  static uint32_t tagOf(const QCheckBox* box);
  void ArrangeButtons();

 signals:
  void OnClick(QObject* sender);
  void OnChekBoxClick(QObject* sender, quint32 flag);

 protected:
  void resizeEvent(QResizeEvent* e) override;

 private:
  void createCheckBoxes();
  void AjustSize();
  QStringList items_;
  QStringList hints_;
  QList<QCheckBox*> boxes_;
  bool ajustHeight_ = false;
  uint bitsOffset_ = 0;
  bool creating_ = false;
};
