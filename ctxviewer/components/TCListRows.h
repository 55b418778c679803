// The rows of a report list view: caption, sub-items, data and image index
// per row (and optional images of the sub-items), shown column by column (column 0 the caption, column k sub-item
// k-1). Bulk changes between beginUpdate and endUpdate reach the view as one
// reset, so that lists of 10^5 rows fill and sort quickly.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QStringList>

#include <functional>
#include <vector>

class TListColumns;

struct TListRow {
  QString caption;
  QStringList subItems;
  qintptr data = 0;
  int imageIndex = -1;
  // Image of sub-item k at index k (-1 or missing: none).
  QList<int> subItemImages;
  // Column 0: the caption; column k: sub-item k-1 (null when the row has none).
  const QString* text(int column) const;
};

class TCListRows : public QAbstractTableModel {
  Q_OBJECT
 public:
  // Extra looks of a row (found-row highlight, colours by kind): the role's
  // value or an invalid variant.
  using RowStyle = std::function<QVariant(int row, int role)>;

  TCListRows(TListColumns* columns, QObject* parent);

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  int count() const { return static_cast<int>(rows_.size()); }
  const TListRow& row(int index) const { return rows_[static_cast<size_t>(index)]; }
  int insert(int index, TListRow row);
  void append(std::vector<TListRow> rows);
  void remove(int index);
  void clear();
  void set(int index, TListRow row);
  void beginUpdate();
  void endUpdate();
  // Reorders the rows: order[i] is the old index of the new row i. Selection
  // and focus move with their rows.
  void permute(const std::vector<int>& order);
  void setImages(const QList<QIcon>& images) { images_ = images; }
  const QList<QIcon>& images() const { return images_; }
  void setRowStyle(RowStyle style) { style_ = std::move(style); }
  void rowLooksChanged(int row);

 private:
  QIcon image(int index) const;
  void columnsChanged();
  TListColumns* columns_;
  std::vector<TListRow> rows_;
  QList<QIcon> images_;
  RowStyle style_;
  int shownColumns_ = 0;
  int updating_ = 0;
};
