/*
 * Keeps list rows in a vector and serves them to Qt views as a table model, taking headers,
 * alignment and column count from the TListColumns object. Single edits announce themselves to the
 * views unless updating_ is above zero; then the outermost beginUpdate and endUpdate wrap them all
 * in one reset. shownColumns_ is the column count the views were last told of, kept apart from the
 * live count so that a change can be announced properly. Roles other than text, icon and alignment
 * go to the optional style_ callback.
 */
#include "ctxviewer/components/TCListRows.h"

#include "ctxviewer/components/TListColumns.h"

const QString* TListRow::text(int column) const {
  if (column == 0) return &caption;
  return column > 0 && column <= subItems.size() ? &subItems[column - 1] : nullptr;
}

TCListRows::TCListRows(TListColumns* columns, QObject* parent) : QAbstractTableModel(parent), columns_(columns) {
  shownColumns_ = columns_->Count();
  connect(columns_, &TListColumns::columnsChanged, this, &TCListRows::columnsChanged);
}

int TCListRows::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : count(); }

int TCListRows::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : shownColumns_; }

QIcon TCListRows::image(int index) const { return index >= 0 && index < images_.size() ? images_[index] : QIcon(); }

namespace {
Qt::Alignment alignmentOf(const TListColumn* column) {
  const int a = column ? column->alignment() : 0;
  return (a == 1 ? Qt::AlignRight : a == 2 ? Qt::AlignHCenter : Qt::AlignLeft) | Qt::AlignVCenter;
}
}  // namespace

QVariant TCListRows::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= count()) return {};
  const TListRow& r = rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole: {
      const QString* text = r.text(index.column());
      return text ? *text : QString();
    }
    case Qt::DecorationRole:
      if (index.column() == 0) return image(r.imageIndex);
      // Column 2 reads subItemImages[1], so the list needs two entries; a shorter list gives no
      // icon, and a stored -1 becomes an empty icon in image().
      return index.column() <= r.subItemImages.size() ? QVariant(image(r.subItemImages[index.column() - 1]))
                                                      : QVariant();
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(alignmentOf(columns_->Items(index.column())));
    default:
      return style_ ? style_(index.row(), role) : QVariant();
  }
}

QVariant TCListRows::headerData(int section, Qt::Orientation orientation, int role) const {
  const TListColumn* column = orientation == Qt::Horizontal ? columns_->Items(section) : nullptr;
  if (!column) return {};
  switch (role) {
    case Qt::DisplayRole:
      return column->caption();
    case Qt::DecorationRole:
      return image(column->imageIndex());
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(alignmentOf(column));
    default:
      return {};
  }
}

void TCListRows::columnsChanged() {
  // The live count has already changed here, so columnCount keeps answering with the old
  // shownColumns_ until the reset has begun. With an equal count only headers and cells are
  // repainted, which a reset would pay for with the view's selection.
  if (columns_->Count() != shownColumns_) {
    beginResetModel();
    shownColumns_ = columns_->Count();
    endResetModel();
  } else if (shownColumns_ > 0) {
    emit headerDataChanged(Qt::Horizontal, 0, shownColumns_ - 1);
    if (count() > 0) emit dataChanged(index(0, 0), index(count() - 1, shownColumns_ - 1));
  }
}

int TCListRows::insert(int index, TListRow row) {
  // A position out of range is moved, not refused: with 3 rows, 10 becomes 3 and appends. Callers
  // need the returned index to know where the row went.
  index = std::clamp(index, 0, count());
  if (!updating_) beginInsertRows(QModelIndex(), index, index);
  rows_.insert(rows_.begin() + index, std::move(row));
  if (!updating_) endInsertRows();
  return index;
}

void TCListRows::append(std::vector<TListRow> rows) {
  // An empty batch would announce a last row before the first, which Qt does not accept. Adding 3
  // rows to 5 announces 5 to 7.
  if (rows.empty()) return;
  if (!updating_) beginInsertRows(QModelIndex(), count(), count() + static_cast<int>(rows.size()) - 1);
  rows_.reserve(rows_.size() + rows.size());
  for (TListRow& r : rows) rows_.push_back(std::move(r));
  if (!updating_) endInsertRows();
}

void TCListRows::remove(int index) {
  if (index < 0 || index >= count()) return;
  if (!updating_) beginRemoveRows(QModelIndex(), index, index);
  rows_.erase(rows_.begin() + index);
  if (!updating_) endRemoveRows();
}

void TCListRows::clear() {
  if (!updating_) beginResetModel();
  rows_.clear();
  if (!updating_) endResetModel();
}

void TCListRows::set(int index, TListRow row) {
  if (index < 0 || index >= count()) return;
  rows_[static_cast<size_t>(index)] = std::move(row);
  // The parameter hides the model's index() method, hence this->.
  if (!updating_ && shownColumns_ > 0) emit dataChanged(this->index(index, 0), this->index(index, shownColumns_ - 1));
}

void TCListRows::rowLooksChanged(int row) {
  if (row >= 0 && row < count() && shownColumns_ > 0 && !updating_)
    emit dataChanged(index(row, 0), index(row, shownColumns_ - 1));
}

void TCListRows::beginUpdate() {
  // Calls nest: two begins and two ends take updating_ through 1, 2, 1, 0, and only the first and
  // last step touch the views.
  if (updating_++ == 0) beginResetModel();
}

void TCListRows::endUpdate() {
  if (updating_ > 0 && --updating_ == 0) endResetModel();
}

void TCListRows::permute(const std::vector<int>& order) {
  // order must hold each old index exactly once; only its length is checked here.
  if (order.size() != rows_.size()) return;
  emit layoutAboutToBeChanged();
  std::vector<TListRow> sorted;
  sorted.reserve(rows_.size());
  std::vector<int> newIndexOf(rows_.size());
  for (size_t i = 0; i < order.size(); ++i) {
    sorted.push_back(std::move(rows_[static_cast<size_t>(order[i])]));
    // The inverse map: for order {2, 0, 1} old row 2 becomes row 0, so newIndexOf is {1, 2, 0}.
    newIndexOf[static_cast<size_t>(order[i])] = static_cast<int>(i);
  }
  rows_ = std::move(sorted);
  // Read after layoutAboutToBeChanged, because views may create persistent indexes in answer to
  // that signal.
  const QModelIndexList old = persistentIndexList();
  QModelIndexList moved;
  moved.reserve(old.size());
  for (const QModelIndex& i : old) moved << index(newIndexOf[static_cast<size_t>(i.row())], i.column());
  changePersistentIndexList(old, moved);
  emit layoutChanged();
}
