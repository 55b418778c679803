/*
 * Keeps the columns of a report list and passes their widths to a header view once one is
 * attached. Caption, alignment and image setters store the value and emit the owner's
 * columnsChanged, while widths go through applyWidth, which does nothing until the header has a
 * section with the column's index.
 */
#include "ctxviewer/components/TListColumns.h"

#include <QHeaderView>

#include <algorithm>

TListColumn::TListColumn(TListColumns* owner, int index) : QObject(owner), owner_(owner), index_(index) {}

void TListColumn::setCaption(const QString& caption) {
  caption_ = caption;
  emit owner_->columnsChanged();
}

int TListColumn::width() const {
  QHeaderView* header = owner_->header();
  // A hidden section counts as width 0. The stored width_ answers only until the header has this
  // section.
  if (header && index_ < header->count()) return header->isSectionHidden(index_) ? 0 : header->sectionSize(index_);
  return width_;
}

void TListColumn::setWidth(int pixels) {
  width_ = maxWidth_ > 0 ? std::min(pixels, maxWidth_) : pixels;
  owner_->applyWidth(this);
}

void TListColumn::setMaxWidth(int pixels) {
  maxWidth_ = pixels;
  if (maxWidth_ > 0 && width_ > maxWidth_) setWidth(maxWidth_);
}

void TListColumn::setAlignment(int alignment) {
  alignment_ = alignment;
  emit owner_->columnsChanged();
}

void TListColumn::setImageIndex(int index) {
  imageIndex_ = index;
  emit owner_->columnsChanged();
}

TListColumn* TListColumns::Add(const QString& caption, int width, int alignment) {
  auto* column = new TListColumn(this, Count());
  column->setObjectName(QString("Column%1").arg(Count()));
  columns_ << column;
  column->caption_ = caption;
  column->width_ = width;
  column->alignment_ = alignment;
  // The signal goes out first, so a directly connected listener that adds the header section has
  // done so by the time applyWidth looks for it.
  emit columnsChanged();
  applyWidth(column);
  return column;
}

void TListColumns::Clear() {
  qDeleteAll(columns_);
  columns_.clear();
  emit columnsChanged();
}

void TListColumns::attach(QHeaderView* header) {
  header_ = header;
  for (TListColumn* column : columns_) applyWidth(column);
}

void TListColumns::applyWidth(const TListColumn* column) {
  if (!header_ || column->index_ >= header_->count()) return;
  header_->setSectionHidden(column->index_, column->width_ <= 0);
  if (column->width_ > 0) header_->resizeSection(column->index_, column->width_);
}
