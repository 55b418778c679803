// The columns of a report list view: caption, width, alignment, header image
// and tag, published by name so that stored state and translation reach them
// ("Columns:[Width]").
#pragma once

#include <QObject>
#include <QString>

#include "ctxviewer/framework/TCItemCollection.h"

class QHeaderView;
class TListColumns;

class TListColumn : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString Caption READ caption WRITE setCaption)
  Q_PROPERTY(int Width READ width WRITE setWidth)
  Q_PROPERTY(int MaxWidth READ maxWidth WRITE setMaxWidth)
  Q_PROPERTY(int Alignment READ alignment WRITE setAlignment)
  Q_PROPERTY(int ImageIndex READ imageIndex WRITE setImageIndex)
  Q_PROPERTY(int Tag MEMBER tag_)
  Q_PROPERTY(bool AutoSize MEMBER autoSize_)

 public:
  TListColumn(TListColumns* owner, int index);
  int index() const { return index_; }
  QString caption() const { return caption_; }
  void setCaption(const QString& caption);
  int width() const;
  void setWidth(int pixels);
  int maxWidth() const { return maxWidth_; }
  void setMaxWidth(int pixels);
  // 0 left, 1 right, 2 centre.
  int alignment() const { return alignment_; }
  void setAlignment(int alignment);
  int imageIndex() const { return imageIndex_; }
  void setImageIndex(int index);
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }

 private:
  friend class TListColumns;
  TListColumns* owner_;
  int index_;
  QString caption_;
  int width_ = 50;
  int maxWidth_ = 0;  // 0: no limit
  int alignment_ = 0;
  int imageIndex_ = -1;
  int tag_ = 0;
  bool autoSize_ = false;
};

class TListColumns : public QObject, public TCItemCollection {
  Q_OBJECT
  Q_INTERFACES(TCItemCollection)

 public:
  explicit TListColumns(QObject* parent = nullptr) : QObject(parent) {}
  int itemCount() const override { return Count(); }
  QObject* itemAt(int index) const override { return Items(index); }

  int Count() const { return static_cast<int>(columns_.size()); }
  TListColumn* Items(int index) const { return index >= 0 && index < Count() ? columns_[index] : nullptr; }
  TListColumn* Add(const QString& caption = QString(), int width = 50, int alignment = 0);
  void Clear();
  // The header that shows the columns (null: none yet).
  void attach(QHeaderView* header);
  QHeaderView* header() const { return header_; }

 signals:
  // A column was added or removed, or its caption, alignment or image changed.
  void columnsChanged();

 private:
  friend class TListColumn;
  void applyWidth(const TListColumn* column);
  QList<TListColumn*> columns_;
  QHeaderView* header_ = nullptr;
};
