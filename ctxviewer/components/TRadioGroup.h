// A group box with one radio button per line of Items; ItemIndex is the
// chosen line (-1 none). Replacing the items clears the choice.
#pragma once

#include <QGroupBox>
#include <QStringList>

class QButtonGroup;
class QRadioButton;

class TRadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList Items READ items WRITE setItems)
  Q_PROPERTY(int ItemIndex READ itemIndex WRITE setItemIndex)

 public:
  explicit TRadioGroup(const QString& caption = QString(), QWidget* parent = nullptr);
  QStringList items() const { return items_; }
  void setItems(const QStringList& items);
  int itemIndex() const;
  void setItemIndex(int index);
  QRadioButton* button(int index) const;

 signals:
  // The user chose a line.
  void clicked(int index);

 private:
  QStringList items_;
  QButtonGroup* group_;
};
